#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "rtps/messages/submessages/data_frag.hpp"
#include "serialize/shared_bytes.hpp"
#include "types/sequence_number.hpp"

namespace zorvane::rtps::messages::submessages {

// Rebuilds one sample from the fragments of received DATA_FRAG submessages, in any arrival
// order. Sized from the first DATA_FRAG of the sample, which the reader has already checked
// against the size and count limits, so one buffer holds at most 32 MiB. Storage is taken in
// pages of `kPageSize` bytes as fragments land in them: a DATA_FRAG that claims a large sample
// costs only the pages its own bytes touch. Not thread-safe; the protocol logic keeps one per
// sample being reassembled.
class FragmentAssemblyBuffer {
 public:
  static constexpr std::size_t kPageSize = std::size_t{64} << 10;

  // `fragment_size` is not 0 (DATA_FRAG validation refuses it first).
  FragmentAssemblyBuffer(types::SequenceNumber writer_sn, std::uint32_t sample_size,
                         std::uint16_t fragment_size);

  // Copies fragment `fragment_number` (1-based) into place. Refused, leaving the buffer as it
  // was, when the number is 0 or past the last fragment, or the bytes are not exactly the
  // fragment's length. A repeated fragment is copied again but counted once.
  bool insert_fragment(std::uint32_t fragment_number, std::span<const std::uint8_t> bytes);
  // Splits the submessage's bytes into its fragments and inserts each; answers how many were
  // accepted.
  std::size_t insert_data_frag(const DataFrag& frag);
  // The bytes of storage that inserting `length` bytes of fragment `fragment_number` would
  // newly take (0 for a refused fragment); lets the caller hold a byte budget.
  std::size_t storage_needed(std::uint32_t fragment_number, std::size_t length) const;
  // The bytes of storage taken so far.
  std::size_t storage_bytes() const { return storage_bytes_; }

  bool is_complete() const { return received_count_ == total_fragments_; }

  types::SequenceNumber writer_sn() const { return writer_sn_; }
  std::uint32_t sample_size() const { return sample_size_; }
  std::uint16_t fragment_size() const { return fragment_size_; }
  std::uint32_t total_fragments() const { return total_fragments_; }
  std::uint32_t received_count() const { return received_count_; }
  std::chrono::nanoseconds created_at() const { return created_at_; }
  std::chrono::nanoseconds last_updated_at() const { return last_updated_at_; }
  // The sample bytes, zero where no fragment landed; the buffer is left empty. A sample of one
  // page is handed over without a copy, a longer one is joined once.
  serialize::SharedBytes assemble();

  // Per-sample information (the inline QoS of the first fragment that carries one); filled
  // once by the protocol logic.
  std::optional<InlineQos> sample_info;

 private:
  types::SequenceNumber writer_sn_;
  std::uint32_t sample_size_;
  std::uint16_t fragment_size_;
  std::uint32_t total_fragments_;
  // The length of page k once whole.
  std::size_t page_length(std::size_t k) const;
  // Where fragment `number` (1-based) lies, and whether `length` is its exact length.
  bool fits(std::uint32_t fragment_number, std::size_t length, std::uint64_t& offset) const;

  // Page k holds bytes [k * kPageSize, ...) up to the furthest one written, with zeros in its
  // gaps; empty until a fragment lands in it, which reserves the whole page.
  std::vector<std::vector<std::uint8_t>> pages_;
  std::size_t storage_bytes_ = 0;
  std::vector<bool> received_;
  std::uint32_t received_count_ = 0;
  std::chrono::nanoseconds created_at_;
  std::chrono::nanoseconds last_updated_at_;
};

}  // namespace zorvane::rtps::messages::submessages
