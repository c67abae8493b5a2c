#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "rtps/messages/submessages/submessage_header.hpp"
#include "serialize/byte_order.hpp"
#include "types/entity_id.hpp"
#include "types/guid_prefix.hpp"
#include "types/locator.hpp"
#include "types/number_set.hpp"
#include "types/sequence_number.hpp"

namespace zorvane::rtps::messages::submessages {

// Writes message bytes into a region sized beforehand (a message knows its wire size), every
// multi-byte field little-endian (the system sets E in every submessage it builds). A write
// that would pass the end of the region writes nothing and makes `failed()` true for good; the
// message writers turn that into their error. The fields are written in place, so that a
// message costs one sizing of its buffer instead of a growth per field.
class BodyWriter {
 public:
  explicit BodyWriter(std::span<std::uint8_t> region)
      : begin_(region.data()), at_(region.data()), end_(region.data() + region.size()) {}

  void u8(std::uint8_t value) {
    if (room(1)) *at_++ = value;
  }
  void u16(std::uint16_t value) { put(value); }
  void u32(std::uint32_t value) { put(value); }
  void i32(std::int32_t value) { u32(static_cast<std::uint32_t>(value)); }
  void bytes(std::span<const std::uint8_t> value) {
    if (!room(value.size()) || value.empty()) return;
    std::memcpy(at_, value.data(), value.size());
    at_ += value.size();
  }
  // Fixed-size fields (GUID prefixes, entity keys, addresses) copy without a length lookup.
  template <std::size_t N>
  void bytes(const std::array<std::uint8_t, N>& value) {
    if (!room(N)) return;
    std::memcpy(at_, value.data(), N);
    at_ += N;
  }
  void zeros(std::size_t n) {
    if (!room(n) || n == 0) return;
    std::memset(at_, 0, n);
    at_ += n;
  }
  void entity_id(const types::EntityId& id) {
    bytes(id.entity_key);
    u8(id.entity_kind.value);
  }
  void guid_prefix(const types::GuidPrefix& prefix) { bytes(prefix); }
  void sequence_number(const types::SequenceNumber& sn) {
    i32(sn.high);
    u32(sn.low);
  }
  // Base, num_bits as stored, then at most eight words.
  void sequence_number_set(const types::SequenceNumberSet& set);
  void fragment_number_set(const types::FragmentNumberSet& set);
  void locator(const types::Locator& locator);
  // The four header bytes as stored: the length in the byte order of the header's E flag.
  void submessage_header(const SubmessageHeader& header) {
    if (!room(4)) return;
    const std::uint16_t length = header.octets_to_next_header;
    const bool little = header.is_little_endian();
    at_[0] = header.submessage_id;
    at_[1] = header.flags;
    at_[2] = static_cast<std::uint8_t>(little ? length : length >> 8);
    at_[3] = static_cast<std::uint8_t>(little ? length >> 8 : length);
    at_ += 4;
  }

  // Marks the write as failed (a field that cannot be encoded).
  void fail() {
    failed_ = true;
    end_ = at_;
  }
  bool failed() const { return failed_; }
  // Bytes written from the start of the region.
  std::size_t written() const { return static_cast<std::size_t>(at_ - begin_); }

 private:
  // Room for `n` more bytes; false (and failed) when the region would be passed.
  bool room(std::size_t n) {
    if (n <= static_cast<std::size_t>(end_ - at_)) return true;
    fail();
    return false;
  }
  template <class U>
  void put(U value) {
    if (!room(sizeof value)) return;
    if constexpr (!serialize::kHostLittleEndian) value = serialize::byte_swap(value);
    std::memcpy(at_, &value, sizeof value);
    at_ += sizeof value;
  }
  void words(std::uint32_t num_bits, const types::NumberSetBitmap& bitmap);

  std::uint8_t* begin_;
  std::uint8_t* at_;
  // Moves back to `at_` on failure, so that nothing more is written.
  std::uint8_t* end_;
  bool failed_ = false;
};

}  // namespace zorvane::rtps::messages::submessages
