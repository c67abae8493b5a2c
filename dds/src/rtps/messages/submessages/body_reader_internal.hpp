#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "rtps/messages/submessages/submessage_header.hpp"
#include "rtps/rtps_error.hpp"
#include "serialize/byte_cursor.hpp"
#include "types/entity_id.hpp"
#include "types/guid_prefix.hpp"
#include "types/locator.hpp"
#include "types/number_set.hpp"
#include "types/sequence_number.hpp"

namespace zorvane::rtps::messages::submessages {

// The reading context of one submessage body: the bytes and the byte order of its E flag, over
// a sticky cursor: once a read runs past the end, it and every later one answer zero values and
// `failed()` stays true, so a reader reads a group of fields and checks once.
class BodyReader {
 public:
  BodyReader(std::span<const std::uint8_t> body, bool little_endian)
      : cursor_(serialize::ByteCursor(body, little_endian)) {}

  std::uint8_t u8() { return cursor_.read<std::uint8_t>(); }
  std::uint16_t u16() { return cursor_.read<std::uint16_t>(); }
  std::uint32_t u32() { return cursor_.read<std::uint32_t>(); }
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  types::EntityId entity_id();
  types::GuidPrefix guid_prefix();
  types::SequenceNumber sequence_number();
  // Base, count, then min(ceil(count / 32), 8) words; words not read stay zero.
  types::SequenceNumberSet sequence_number_set();
  types::FragmentNumberSet fragment_number_set();
  types::Locator locator();
  void skip(std::size_t n) { cursor_.take(n); }

  bool failed() const { return cursor_.failed(); }
  std::size_t position() const { return cursor_.pos(); }
  std::size_t remaining() const { return cursor_.remaining(); }
  bool little_endian() const { return cursor_.cursor().little_endian(); }

  // The `Io` error of a body that ended early.
  static RtpsError ended_error();

 private:
  // The next `n` bytes, or null (and failed) when fewer remain.
  const std::uint8_t* take(std::size_t n) {
    auto bytes = cursor_.take(n);
    return bytes ? bytes->data() : nullptr;
  }
  // num_bits after the base, then min(ceil(num_bits / 32), 8) words.
  template <class Set>
  Set number_set(decltype(Set::bitmap_base) base);

  serialize::StickyCursor cursor_;
};

// Fails with 106 "Unsupported RTPS submessage type" unless the header's id is a known kind.
RtpsResult<void> check_known_id(const SubmessageHeader& header);

// The 105 error with `text`.
inline tl::unexpected<RtpsError> invalid_body(const char* text) {
  return rtps_fail(RtpsErrorCode::InvalidSubmessageBody, text);
}

// Whether a sequence number is a usable change number (>= 1).
inline bool is_positive(const types::SequenceNumber& sn) { return sn.value() >= 1; }

}  // namespace zorvane::rtps::messages::submessages
