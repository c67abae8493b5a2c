#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zorvane::common {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Decodes UTF-16 code units into UTF-8; nothing when a surrogate is unpaired.
std::optional<std::string> utf16_to_utf8(std::span<const std::uint16_t> units);

// The number of UTF-16 code units of a UTF-8 text (one per code point up to U+FFFF, two
// above). The text is assumed valid; a malformed byte counts as one unit.
std::size_t utf16_length(std::string_view utf8);

// Calls `emit(unit)` for each UTF-16 code unit of a UTF-8 text, in order, with the same
// treatment of malformed bytes as `utf16_length` (each becomes U+FFFD).
template <class Emit>
void for_each_utf16_unit(std::string_view utf8, Emit&& emit);

// Appends the UTF-8 form of a code point, which must be a Unicode scalar value.
void append_utf8(std::string& out, char32_t c);

// The bytes as UTF-8 with each byte of a malformed sequence replaced by U+FFFD, as
// `next_code_point` reads them.
std::string lossy_utf8(std::string_view bytes);

// Decodes the code point starting at `i` and advances `i` past it; U+FFFD for a malformed
// sequence (advancing one byte).
char32_t next_code_point(std::string_view utf8, std::size_t& i);

template <class Emit>
void for_each_utf16_unit(std::string_view utf8, Emit&& emit) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t c = next_code_point(utf8, i);
    if (c > 0xFFFF) {
      emit(static_cast<std::uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
      emit(static_cast<std::uint16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      emit(static_cast<std::uint16_t>(c));
    }
  }
}

}  // namespace zorvane::common
