/*
 * Builds an XCDR1 payload in one buffer, starting with the encapsulation header that both
 * constructors put in first. A member takes two steps: begin_member reserves a zeroed parameter
 * header, and end_member measures what was appended since and patches that header in place. Both
 * work out the reserved space from the member id, so they need the same id, and nested members
 * must be ended innermost first.
 */
#include "serialize/cdr/xcdr1_writer.hpp"

#include <vector>

#include "serialize/cdr/xcdr1_reader.hpp"

namespace zorvane::serialize::cdr {

namespace {

constexpr std::uint16_t kPidMustUnderstand = 0x4000;
constexpr std::uint32_t kLargestShortId = 0x3f00;
constexpr std::size_t kLargestShortLength = 0xffff;
constexpr std::size_t kShortHeader = 4;
constexpr std::size_t kExtendedHeader = 12;

// The id alone decides the space reserved; a short header can still grow to 12 bytes in end_member
// when the value proves too long.
std::size_t reserved_header(std::uint32_t member_id) {
  return member_id > kLargestShortId ? kExtendedHeader : kShortHeader;
}

void write_header(Xcdr1Writer& w, std::uint16_t representation_id) {
  w.write_u8(static_cast<std::uint8_t>(representation_id >> 8));
  w.write_u8(static_cast<std::uint8_t>(representation_id));
  w.write_u8(0);
  w.write_u8(0);
}

std::vector<std::uint8_t> emptied(std::vector<std::uint8_t>&& buf) {
  buf.clear();
  return std::move(buf);
}

}  // namespace

Xcdr1Writer::Xcdr1Writer(std::uint16_t representation_id, bool big_endian, std::size_t capacity)
    : CdrWriter(std::vector<std::uint8_t>(), big_endian, kOrigin, 8) {
  reserve(capacity < kOrigin ? kOrigin : capacity);
  write_header(*this, representation_id);
}

Xcdr1Writer::Xcdr1Writer(std::vector<std::uint8_t>&& buf, std::uint16_t representation_id,
                         bool big_endian)
    : CdrWriter(emptied(std::move(buf)), big_endian, kOrigin, 8) {
  write_header(*this, representation_id);
}

std::size_t Xcdr1Writer::begin_member(std::uint32_t member_id) {
  // Headers align on the buffer itself; with the origin at 4 that is align(4).
  align(4);
  const std::size_t header = size();
  const std::uint8_t zeros[kExtendedHeader] = {};
  write_bytes({zeros, reserved_header(member_id)});
  return header;
}

void Xcdr1Writer::end_member(std::size_t header, std::uint32_t member_id, bool must_understand) {
  const std::size_t reserved = reserved_header(member_id);
  // With the header at 4, a short id and a 4-byte value, size() is 12 and the length 12 - 4 - 4 =
  // 4.
  const std::size_t length = size() - header - reserved;
  const std::uint16_t flag = must_understand ? kPidMustUnderstand : 0;
  if (reserved == kShortHeader && length <= kLargestShortLength) {
    patch_u16(header, static_cast<std::uint16_t>(member_id | flag));
    patch_u16(header + 2, static_cast<std::uint16_t>(length));
    return;
  }
  // Moving the value by 8 keeps it aligned from the origin: 8 is the largest alignment.
  if (reserved == kShortHeader) insert_zeros(header + kShortHeader, kExtendedHeader - kShortHeader);
  // The 16-bit length of 8 covers only the id and size words that follow; the value's own length,
  // measured before any insertion, goes in the last word.
  patch_u16(header, static_cast<std::uint16_t>(kPidExtended | flag));
  patch_u16(header + 2, 8);
  patch_u32(header + 4, member_id);
  patch_u32(header + 8, static_cast<std::uint32_t>(length));
}

void Xcdr1Writer::write_sentinel() {
  align(4);
  write_u16(kPidListEnd);
  write_u16(0);
}

}  // namespace zorvane::serialize::cdr
