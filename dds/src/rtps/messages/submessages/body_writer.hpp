#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "rtps/types/entity_id.hpp"
#include "rtps/types/guid_prefix.hpp"
#include "rtps/types/locator.hpp"
#include "rtps/types/number_set.hpp"
#include "rtps/types/sequence_number.hpp"

namespace zorvane::rtps::messages::submessages {

// Appends message bytes to a buffer, every multi-byte field little-endian (the system sets E in
// every submessage it builds). A write that would take the buffer past `limit` bytes writes
// nothing and makes `failed()` true for good; the message writers turn that into their error.
class BodyWriter {
 public:
  explicit BodyWriter(std::vector<std::uint8_t>& out,
                      std::size_t limit = std::numeric_limits<std::size_t>::max())
      : out_(out), limit_(limit) {}

  void u8(std::uint8_t value) { bytes({&value, 1}); }
  void u16(std::uint16_t value);
  void u32(std::uint32_t value);
  void i32(std::int32_t value) { u32(static_cast<std::uint32_t>(value)); }
  void bytes(std::span<const std::uint8_t> value);
  void zeros(std::size_t n);
  void entity_id(const types::EntityId& id);
  void guid_prefix(const types::GuidPrefix& prefix) { bytes(prefix); }
  void sequence_number(const types::SequenceNumber& sn);
  // Base, num_bits as stored, then at most eight words.
  void sequence_number_set(const types::SequenceNumberSet& set);
  void fragment_number_set(const types::FragmentNumberSet& set);
  void locator(const types::Locator& locator);

  // Marks the write as failed (a field that cannot be encoded).
  void fail() { failed_ = true; }
  bool failed() const { return failed_; }

 private:
  // Room for `n` more bytes; false (and failed) when the limit would be passed.
  bool room(std::size_t n);
  void words(std::uint32_t num_bits, const types::NumberSetBitmap& bitmap);

  std::vector<std::uint8_t>& out_;
  std::size_t limit_;
  bool failed_ = false;
};

}  // namespace zorvane::rtps::messages::submessages
