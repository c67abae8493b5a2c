#pragma once

// Rules shared by the two read cursors (Xcdr2Reader and Xcdr1Reader): how a string's bytes become
// text, how wide-string units become text and which data representation ids are accepted.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf.hpp"
#include "serialize/error.hpp"

namespace zorvane::serialize::cdr {

// The text of the `length` bytes of a string as read: one trailing NUL is dropped, the rest
// must be UTF-8. The text is a view of the bytes.
SerializeResult<std::string_view> string_text(const std::uint8_t* bytes, std::size_t length);
// The same into `out`, answering whether the bytes are such a text; inline for the readers
// that give up at the first failure.
inline bool string_text_to(const std::uint8_t* bytes, std::size_t length, std::string_view& out) {
  std::string_view text(reinterpret_cast<const char*>(bytes), length);
  // Only one terminator is removed; an inner NUL or a string without one stays as it is.
  if (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  if (!common::is_valid_utf8(text)) return false;
  out = text;
  return true;
}

// UTF-16 units as copied from the stream (reversed in place first when `swap`).
SerializeResult<std::string> text_from_utf16_units(std::vector<std::uint16_t>& units, bool swap);

// A data representation id: 0 (XCDR1), 1 (XML) or 2 (XCDR2); anything above 2 as unsigned is
// refused.
SerializeResult<std::int32_t> checked_representation_id(std::int32_t value);

// An unsigned integer of 1, 2, 4 or 8 bytes (any other width reads 8), from either cursor.
template <class Cursor>
SerializeResult<std::uint64_t> read_uint_of_width_from(Cursor& cursor, std::size_t width) {
  switch (width) {
    case 1:
      return cursor.read_u8();
    case 2:
      return cursor.read_u16();
    case 4:
      return cursor.read_u32();
    default:
      return cursor.read_u64();
  }
}

// Reads a string sequence from either cursor: count K, at least 4 bytes per announced string
// before anything is reserved, then the strings; the first failing string's error is answered.
template <class Cursor>
SerializeResult<std::vector<std::string>> read_string_sequence_from(Cursor& cursor) {
  auto count = cursor.read_u32();
  if (!count) return tl::unexpected(count.error());
  if (!cursor.fits(*count, 4)) return insufficient_data();
  std::vector<std::string> strings;
  strings.reserve(*count);
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto s = cursor.read_string();
    if (!s) return tl::unexpected(s.error());
    strings.push_back(std::move(*s));
  }
  return strings;
}

// Reads a wide string from either cursor; `copy(dest, bytes)` copies the next `bytes` bytes at
// the cursor's position and moves past them. The count is aligned 4, so the units that follow
// it are contiguous 2-aligned values.
template <class Cursor, class Copy>
SerializeResult<std::string> read_wstring_from(Cursor& cursor, bool swap, Copy&& copy) {
  auto count = cursor.read_u32();
  if (!count) return tl::unexpected(count.error());
  if (!cursor.fits(*count, 2)) return insufficient_data();
  std::vector<std::uint16_t> units(*count);
  if (!units.empty()) copy(reinterpret_cast<std::uint8_t*>(units.data()), units.size() * 2);
  return text_from_utf16_units(units, swap);
}

}  // namespace zorvane::serialize::cdr
