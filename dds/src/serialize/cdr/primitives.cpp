/*
 * Writes strings and sequences as a 32-bit count followed by the contents, leaving padding and
 * byte order to the writer passed in. The sequence writers test the count first, so a refused one
 * leaves the output unchanged.
 */
#include "serialize/cdr/primitives.hpp"

#include <limits>

#include "common/utf.hpp"

namespace zorvane::serialize::cdr {

namespace {

constexpr std::string_view kSequenceTooLong = "Sequence length exceeds u32::MAX";

bool fits_u32(std::size_t n) { return n <= std::numeric_limits<std::uint32_t>::max(); }

}  // namespace

SerializeResult<void> check_sequence_length(std::size_t count) {
  if (fits_u32(count)) return {};
  return tl::unexpected(SerializeError::serialization(std::string(kSequenceTooLong)));
}

void write_string(CdrWriter& w, std::string_view text) {
  // The count includes the NUL: "abc" gives 4 and an empty text gives 1.
  w.write_u32(static_cast<std::uint32_t>(text.size() + 1));
  w.write_bytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  w.write_u8(0);
}

void write_wstring(CdrWriter& w, std::string_view utf8) {
  // The units are counted in a pass of their own because the count precedes them; a character
  // outside the 16-bit range counts as two.
  w.write_u32(static_cast<std::uint32_t>(common::utf16_length(utf8)));
  common::for_each_utf16_unit(utf8, [&w](std::uint16_t unit) { w.write_u16(unit); });
}

SerializeResult<void> write_octet_sequence(CdrWriter& w, std::span<const std::uint8_t> bytes) {
  if (auto fits = check_sequence_length(bytes.size()); !fits) return fits;
  w.write_u32(static_cast<std::uint32_t>(bytes.size()));
  w.write_bytes(bytes);
  return {};
}

SerializeResult<void> write_string_sequence(CdrWriter& w, std::span<const std::string> texts) {
  if (auto fits = check_sequence_length(texts.size()); !fits) return fits;
  w.write_u32(static_cast<std::uint32_t>(texts.size()));
  for (const std::string& text : texts) write_string(w, text);
  return {};
}

}  // namespace zorvane::serialize::cdr
