#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

#include <tl/expected.hpp>

namespace zorvane::common {

// Why a decimal integer text was refused.
enum class IntParseError : std::uint8_t { Empty, InvalidDigit, PosOverflow, NegOverflow };

// The description shown in log lines: "cannot parse integer from empty string", "invalid digit
// found in string", "number too large to fit in target type", "number too small to fit in
// target type".
std::string_view describe(IntParseError error);

// A decimal integer: digits with an optional leading "+" (and "-" for signed types), nothing
// else, no white space. The first fault met from the left decides the error, so "99999x" is
// too large for 16 bits rather than badly formed.
template <class T>
tl::expected<T, IntParseError> parse_decimal(std::string_view text) {
  static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
  if (text.empty()) return tl::unexpected(IntParseError::Empty);
  bool negative = false;
  if (text[0] == '+' || (std::is_signed_v<T> && text[0] == '-')) {
    if (text.size() == 1) return tl::unexpected(IntParseError::InvalidDigit);
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  T value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return tl::unexpected(IntParseError::InvalidDigit);
    const T digit = static_cast<T>(c - '0');
    if (__builtin_mul_overflow(value, T{10}, &value)) {
      return tl::unexpected(negative ? IntParseError::NegOverflow : IntParseError::PosOverflow);
    }
    const bool overflow = negative ? __builtin_sub_overflow(value, digit, &value)
                                   : __builtin_add_overflow(value, digit, &value);
    if (overflow) {
      return tl::unexpected(negative ? IntParseError::NegOverflow : IntParseError::PosOverflow);
    }
  }
  return value;
}

// True for the characters of the Unicode White_Space property (the C0 spaces, space, next line,
// no-break space and the other space separators, line and paragraph separators).
bool is_unicode_whitespace(char32_t c);

// The text without Unicode white space at either end; the text must be valid UTF-8.
std::string_view trim_whitespace(std::string_view utf8);

// The text with ASCII capitals lowered; other bytes unchanged.
std::string ascii_lower(std::string_view text);

}  // namespace zorvane::common
