#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "rtps/messages/receiver_state.hpp"
#include "rtps/messages/submessages/data_frag.hpp"
#include "rtps/messages/submessages/fragment_assembly_buffer.hpp"
#include "serialize/shared_bytes.hpp"
#include "types/guid.hpp"
#include "types/rtps_time.hpp"
#include "types/sequence_number.hpp"

namespace zorvane::rtps::logic {

// One sample of one remote writer as one local reader reassembles it: each reader keeps its
// own copy.
struct FragmentKey {
  types::Guid writer;
  types::EntityId reader;
  types::SequenceNumber sn;

  friend auto operator<=>(const FragmentKey&, const FragmentKey&) = default;
};

// The bounds of a participant's reassembly. Storage is counted in the pages the buffers have
// taken, so a sample that is claimed but never sent costs nothing. 64 MiB lets two samples of
// the largest fragmented size (32 MiB) be rebuilt at once; one writer gets half of it, so no
// single writer can starve the others.
struct FragmentLimits {
  std::size_t max_buffers = 128;
  std::size_t participant_bytes = std::size_t{64} << 20;
  std::size_t writer_bytes = std::size_t{32} << 20;
};

// A reassembled sample, taken out of the store.
struct CompletedSample {
  serialize::SharedBytes payload;
  // From the first DATA_FRAG of the sample whose message had an INFO_TS.
  std::optional<types::RtpsTime> source_timestamp;
  // The first inline QoS a DATA_FRAG of the sample carried, and the byte order it is in.
  std::optional<messages::submessages::InlineQos> inline_qos;
  bool little_endian = true;
  std::uint32_t total_fragments = 0;
};

// What one DATA_FRAG did to one reader's buffer.
struct FragmentOffer {
  // False when no buffer holds the sample (refused, or taken out complete).
  bool buffered = false;
  std::uint32_t total_fragments = 0;
  // The fragment numbers taken in, increasing.
  std::vector<std::uint32_t> accepted;
  std::optional<CompletedSample> completed;
  // Buffers dropped to make room; their partial fragment records are to be forgotten.
  std::vector<FragmentKey> evicted;
};

// The reassembly buffers of one participant's user readers, shared by its receiving threads.
// Bounded by `FragmentLimits`: a new sample past `max_buffers` evicts the buffer idle the
// longest; a fragment that would pass a byte budget first evicts what the budget allows
// (later samples of the same writer, then the buffers idle the longest) and is refused when
// that is not enough. Thread-safe: one mutex, held while fragments are copied in and never
// while calling out.
class FragmentStore {
 public:
  explicit FragmentStore(FragmentLimits limits = {}) : limits_(limits) {}

  // Offers the fragments of `frag` to the buffer of `key`, made when there is none. A sample
  // larger than `max_sample_size`, or whose sizes differ from those of the buffer already
  // held, is refused. Keys in `protect` (this DATA_FRAG's other readers) are never evicted.
  // `timestamp` is the INFO_TS in force at the DATA_FRAG, when there is one.
  FragmentOffer offer(const FragmentKey& key, const messages::submessages::DataFrag& frag,
                      bool little_endian, const std::optional<types::RtpsTime>& timestamp,
                      std::optional<std::uint32_t> max_sample_size,
                      std::span<const FragmentKey> protect);

  std::size_t size() const;
  // The storage all buffers have taken.
  std::size_t storage_bytes() const;

 private:
  struct Entry {
    messages::submessages::FragmentAssemblyBuffer buffer;
    std::optional<types::RtpsTime> source_timestamp;
    std::optional<messages::submessages::InlineQos> inline_qos;
    bool little_endian = true;
  };
  using Entries = std::map<FragmentKey, Entry>;

  // Evicts the buffer idle the longest other than `own` and the protected ones; false when
  // there is none.
  bool evict_idlest(const FragmentKey& own, std::span<const FragmentKey> protect,
                    std::vector<FragmentKey>& evicted);
  // Makes room for `needed` more bytes of `key`'s buffer within both budgets.
  bool make_budget_room(const FragmentKey& key, std::size_t needed,
                        std::span<const FragmentKey> protect, std::vector<FragmentKey>& evicted);
  void erase(Entries::iterator it);
  // Moves `key`'s budget and the total by the storage a buffer took or gave back.
  void account(const FragmentKey& key, std::size_t added, std::size_t removed);

  const FragmentLimits limits_;
  mutable std::mutex mutex_;
  Entries entries_;
  std::size_t storage_bytes_ = 0;
  // Per writer and reader.
  std::map<std::pair<types::Guid, types::EntityId>, std::size_t> writer_bytes_;
};

}  // namespace zorvane::rtps::logic
