/*
 * Decodes strings, sequences and object framing from a borrowed slice. A length or count is read
 * first, with alignment, and the raw bytes behind it are then taken through a bounds check, so a
 * shortage comes back as an error. For a framed object, read_dheader notes the size and start, the
 * caller reads the members, and finish_dheader, given the same pair, settles the position at the
 * declared end.
 */
#include "serialize/cdr/xcdr2_reader.hpp"

#include <fmt/format.h>

#include "serialize/cdr/cdr_text_internal.hpp"

namespace zorvane::serialize::cdr {

SerializeResult<std::uint64_t> Xcdr2Reader::read_uint_of_width(std::size_t width) {
  return read_uint_of_width_from(*this, width);
}

// Copies the view into an owned string, so the result does not depend on the input bytes staying
// alive.
SerializeResult<std::string> Xcdr2Reader::read_string() {
  auto text = read_string_view();
  if (!text) return tl::unexpected(text.error());
  return SerializeResult<std::string>(tl::in_place, *text);
}

SerializeResult<std::string_view> Xcdr2Reader::read_string_view() {
  std::uint32_t length = 0;
  if (!read_to(length)) return insufficient_data();
  // A zero length, with no room even for a terminator, reads as empty text.
  if (length == 0) return std::string_view();
  auto taken = take(length);
  if (!taken) return tl::unexpected(taken.error());
  return string_text(taken->data(), length);
}

bool Xcdr2Reader::text_of(const std::uint8_t* bytes, std::size_t length, std::string_view& out) {
  return string_text_to(bytes, length, out);
}

SerializeResult<std::string> Xcdr2Reader::read_wstring() {
  return read_wstring_from(*this, swap(), [this](std::uint8_t* dest, std::size_t bytes) {
    // The count was checked against what remains, so the bytes are there.
    std::memcpy(dest, cursor_.take(bytes)->data(), bytes);
  });
}

SerializeResult<void> Xcdr2Reader::read_array(std::span<std::uint8_t> out, std::size_t width) {
  if (out.empty()) return {};
  // With origin 4 and pos 6, an 8-byte value is aligned from 10: XCDR2 rounds to 12 (pos 8), plain
  // CDR to 16 (pos 12).
  if (width > 1) cursor_.align(width == 8 && xcdr2_ ? 4 : width);
  auto taken = cursor_.take(out.size());
  if (!taken) return tl::unexpected(taken.error());
  std::memcpy(out.data(), taken->data(), out.size());
  // The reversal works on the copy in out, since the input is read-only.
  if (cursor_.swap()) reverse_each(out, width);
  return {};
}

SerializeResult<std::vector<std::uint8_t>> Xcdr2Reader::read_octet_sequence() {
  auto count = read_u32();
  if (!count) return tl::unexpected(count.error());
  if (*count == 0) return std::vector<std::uint8_t>();
  // The bounds check comes before the vector is built, so an oversized count fails without
  // allocating for it.
  auto taken = take(*count);
  if (!taken) return tl::unexpected(taken.error());
  return std::vector<std::uint8_t>(taken->begin(), taken->end());
}

SerializeResult<std::vector<std::string>> Xcdr2Reader::read_string_sequence() {
  return read_string_sequence_from(*this);
}

SerializeResult<std::vector<std::int32_t>> Xcdr2Reader::read_i32_sequence() {
  auto count = read_u32();
  if (!count) return tl::unexpected(count.error());
  // One byte per announced element is the guard before reserving.
  if (!fits(*count, 1)) return insufficient_data();
  std::vector<std::int32_t> ids;
  // The guard limits this to four bytes per remaining input byte. A count of 100 with 100 bytes
  // left passes it, and the 26th read_i32 then fails.
  ids.reserve(*count);
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto value = read_i32();
    if (!value) return tl::unexpected(value.error());
    auto id = checked_representation_id(*value);
    // One refused id fails the whole sequence, and the ids read so far are dropped.
    if (!id) return tl::unexpected(id.error());
    ids.push_back(*id);
  }
  return ids;
}

SerializeResult<DHeader> Xcdr2Reader::read_dheader() {
  auto size = read_u32();
  if (!size) return tl::unexpected(size.error());
  return DHeader{*size, pos()};
}

SerializeResult<void> Xcdr2Reader::finish_dheader(std::uint32_t size, std::size_t start) {
  // A position before the start (moved back by the caller) counts as nothing consumed.
  const std::size_t at = pos();
  std::uint64_t consumed = at > start ? at - start : 0;
  if (consumed == size) return {};
  if (consumed < size) {
    // The 64-bit sum cannot wrap where size_t is 32 bits. With start 8 and size 12, members that
    // stopped at 16 are followed by a skip to 20; if the data ends at 18 the call fails and pos
    // stays at 16.
    std::uint64_t end = std::uint64_t{start} + size;
    if (end > data().size()) return insufficient_data();
    set_pos(static_cast<std::size_t>(end));
    return {};
  }
  return tl::unexpected(SerializeError::deserialization(fmt::format(
      "Object size mismatch: read {} bytes but DHEADER indicates {} bytes", consumed, size)));
}

// Only builds the error; check_member_present has already compared the position with the object's
// end.
tl::unexpected<SerializeError> Xcdr2Reader::missing_member(std::uint32_t size,
                                                           std::string_view name) {
  return tl::unexpected(SerializeError::deserialization(
      fmt::format("Missing field `{}`: DHEADER ({} bytes) exhausted", name, size)));
}

SerializeResult<EmHeaderMember> Xcdr2Reader::read_emheader() {
  cursor_.align(4);
  auto header = parse_emheader(data().data(), data().size(), pos(), swap());
  if (!header) return tl::unexpected(header.error());
  // The parse worked on the whole slice at an absolute position, so this step is what consumes the
  // header.
  set_pos(pos() + header->header_length);
  return EmHeaderMember{header->member_id, header->member_size};
}

}  // namespace zorvane::serialize::cdr
