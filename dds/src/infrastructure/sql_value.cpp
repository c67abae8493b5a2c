/*
 * Reads numbers from text, orders filter values, replaces parameters by what they stand for, and
 * builds the diagnostic and error texts of field access. `resolve` tries the integer reader, then
 * the float reader, then a one-character test, and otherwise keeps the text. `cmp` ranks the kinds
 * first and compares contents only within one kind. The switches here go by an alternative's
 * position in the variant, so reordering or inserting one means revising them all.
 */
#include "infrastructure/sql_value.hpp"

#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "common/debug_format.hpp"
#include "common/utf.hpp"

namespace zorvane::infrastructure {

using infrastructure::DdsError;
using infrastructure::fail;
using infrastructure::fail_with;

namespace {

// The rank of a value's kind in `SqlValue::cmp`, lowest first.
int kind_rank(const SqlValue& v) {
  // The rank differs from the variant index: characters are alternative 1 but sort after strings,
  // which are alternative 3.
  switch (v.index()) {
    case 0:  // IntegerValue
      return 0;
    case 2:  // FloatValue
      return 1;
    case 3:  // String
      return 2;
    case 1:  // CharValue
      return 3;
    default:  // EnumeratedValue, Parameter
      return 4;
  }
}

// Built on "<" alone so that doubles fit too: their "<=>" gives a partial ordering, which does not
// convert to a weak one.
template <class T>
std::weak_ordering order_of(const T& a, const T& b) {
  if (a < b) return std::weak_ordering::less;
  if (b < a) return std::weak_ordering::greater;
  return std::weak_ordering::equivalent;
}

std::string int128_text(__int128 v) {
  // The magnitude as unsigned, so that the lowest value has one too.
  unsigned __int128 magnitude = v < 0 ? -static_cast<unsigned __int128>(v) : v;
  // Filled from the end, as the digits come out lowest first. The longest text is 40 characters:
  // 39 digits and a sign.
  char digits[48];
  char* at = digits + sizeof digits;
  // The body runs once even for zero, which gives "0" and not an empty text.
  do {
    *--at = static_cast<char>('0' + static_cast<int>(magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  if (v < 0) *--at = '-';
  return std::string(at, digits + sizeof digits);
}

std::string float_text(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  // 32 characters hold the shortest form of any double, which takes at most 24, so the conversion
  // result needs no error check.
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, d).ptr;
  std::string text(buffer, end);
  // Keeps a whole number recognisable as a float: 1.0 comes out of `to_chars` as "1" and becomes
  // "1.0", while 100000.0 comes out as "1e+05" and stays so.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

// Only `a` is folded to lower case, so `b` must be given in lower case already.
bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Digits, an optional fraction and an optional exponent, with at least one mantissa digit.
bool is_decimal_float(std::string_view t) {
  std::size_t i = 0;
  std::size_t digits = 0;
  while (i < t.size() && is_digit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && is_digit(t[i])) ++i, ++digits;
  }
  // Digits on both sides of the point count together, so "5." and ".5" pass while "." and "e5" do
  // not.
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const std::size_t exponent_start = i;
    while (i < t.size() && is_digit(t[i])) ++i;
    // An exponent mark needs at least one digit after it: "1e" and "1e+" are refused.
    if (i == exponent_start) return false;
  }
  return i == t.size();
}

}  // namespace

std::optional<__int128> read_sql_integer(std::string_view text, int base) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // Refuses both the empty text and a lone sign.
  if (text.empty()) return std::nullopt;
  using U = unsigned __int128;
  // The largest magnitude allowed: 2^127 for a negative number, one less for a positive one. The
  // overflow checks below catch only what exceeds 128 unsigned bits, so this limit is what stops
  // values from 2^127 up to there.
  const U limit = (U{1} << 127) - (negative ? 0 : 1);
  // Short decimal texts, the common parameter, fit 64 bits and need no 128-bit arithmetic.
  if (base == 10 && text.size() <= 18) {
    // The sign is already gone, so 18 characters mean at most 10^18 - 1, which also fits the
    // signed range.
    std::uint64_t small = 0;
    for (char c : text) {
      if (!is_digit(c)) return std::nullopt;
      small = small * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return negative ? -static_cast<__int128>(small) : static_cast<__int128>(small);
  }
  U magnitude = 0;
  for (char c : text) {
    int digit = 0;
    if (is_digit(c)) {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    if (digit >= base) return std::nullopt;
    // Checked without a 128-bit division, which costs more than the rest of the reading.
    if (__builtin_mul_overflow(magnitude, static_cast<U>(base), &magnitude) ||
        __builtin_add_overflow(magnitude, static_cast<U>(digit), &magnitude) || magnitude > limit) {
      return std::nullopt;
    }
  }
  if (!negative) return static_cast<__int128>(magnitude);
  // Two's complement of the magnitude; the lowest value has no positive twin.
  return static_cast<__int128>(~magnitude + 1);
}

std::optional<double> read_sql_float(std::string_view text) {
  std::string_view body = text;
  const bool negative = !body.empty() && body[0] == '-';
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) body.remove_prefix(1);
  if (ascii_iequal(body, "inf") || ascii_iequal(body, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  if (ascii_iequal(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
  // `strtod` alone would also accept leading blanks, hexadecimal floats and a number followed by
  // other text, so the form is checked first.
  if (!is_decimal_float(body)) return std::nullopt;
  // strtod rounds correctly and gives infinity or zero beyond the range; in the "C" locale,
  // whatever locale the application set, so that "." is the decimal point.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  // The copy supplies the terminating null that `strtod_l` needs and a view need not have. It is
  // taken from the whole `text`, so the sign that was cut from `body` still counts.
  const std::string copy(text);
  return strtod_l(copy.c_str(), nullptr, c_locale);
}

std::weak_ordering SqlValue::cmp(const SqlValue& other) const {
  const int a = kind_rank(*this);
  const int b = kind_rank(other);
  // Decided by kind alone: integer 5 sorts before float 1.0.
  if (a != b) return a < b ? std::weak_ordering::less : std::weak_ordering::greater;
  if (index() != other.index()) return std::weak_ordering::equivalent;  // enum beside parameter
  switch (index()) {
    case 0:
      return order_of(std::get<__int128>(*this), std::get<__int128>(other));
    case 1:
      return order_of(std::get<CharValue>(*this).value, std::get<CharValue>(other).value);
    case 2:
      return order_of(std::get<double>(*this), std::get<double>(other));
    case 3:
      return order_of(std::get<std::string>(*this), std::get<std::string>(other));
    case 4:
      return order_of(std::get<EnumeratedValue>(*this).value,
                      std::get<EnumeratedValue>(other).value);
    default:
      return std::weak_ordering::equivalent;
  }
}

DdsResult<SqlValue> SqlValue::resolve(std::span<const std::string> parameters) const {
  const auto* parameter = std::get_if<Parameter>(this);
  if (parameter == nullptr) return *this;
  if (parameter->index >= parameters.size()) {
    return fail_with("Parameter at index " + std::to_string(parameter->index) + " not found");
  }
  const std::string& text = parameters[parameter->index];
  // Integers go first because the float reader would accept "12" as well. Digits too large for 128
  // bits fall through to it and become a float. Both come before the character test, so "7" is an
  // integer and not a character.
  if (const auto integer = read_sql_integer(text)) return SqlValue(*integer);
  if (const auto number = read_sql_float(text)) return SqlValue(*number);
  // Decoding needs at least one character and valid UTF-8; an empty or malformed text goes on to
  // the plain string below.
  if (!text.empty() && common::is_valid_utf8(text)) {
    std::size_t end = 0;
    const char32_t c = common::next_code_point(text, end);
    // The first code point must use up the whole text. This counts characters and not bytes, so a
    // two-byte "é" is a character while "ab" stays a string.
    if (end == text.size()) return SqlValue(CharValue{c});
  }
  return SqlValue(text);
}

std::string SqlValue::debug_string() const {
  switch (index()) {
    case 0:
      return "IntegerValue(" + int128_text(std::get<__int128>(*this)) + ")";
    case 1:
      return "CharValue(" + common::quoted_char_literal(std::get<CharValue>(*this).value) + ")";
    case 2:
      return "FloatValue(" + float_text(std::get<double>(*this)) + ")";
    case 3:
      return "String(" + common::quoted_literal(std::get<std::string>(*this)) + ")";
    case 4: {
      const auto& e = std::get<EnumeratedValue>(*this);
      const std::string type_name =
          e.type_name ? "Some(" + common::quoted_literal(*e.type_name) + ")" : "None";
      return "EnumeratedValue { type_name: " + type_name +
             ", value: " + common::quoted_literal(e.value) + " }";
    }
    default:
      return "Parameter(" + std::to_string(std::get<Parameter>(*this).index) + ")";
  }
}

// "a.b.c" gives head "a" and rest "b.c", which the next level splits again. "a." is nested with an
// empty rest, so it is not the same as "a". Both parts are views into `path` and must not outlive
// its text.
FieldPath split_field_path(std::string_view path) {
  const auto dot = path.find('.');
  if (dot == std::string_view::npos) return {path, {}, false};
  return {path.substr(0, dot), path.substr(dot + 1), true};
}

tl::unexpected<DdsError> sql_type_mismatch_error() { return fail(DdsError::Kind::BadParameter); }

tl::unexpected<DdsError> sql_field_not_found_error(std::string_view name) {
  return fail_with("Field '" + std::string(name) + "' not found");
}

tl::unexpected<DdsError> sql_not_nested_type_error(std::string_view head) {
  return fail_with("Field '" + std::string(head) + "' not found or not a nested type");
}

tl::unexpected<DdsError> sql_unsupported_field_type_error() {
  return fail_with("Unsupported field type for SQL queries");
}

tl::unexpected<DdsError> sql_octet_list_error() {
  return fail_with("Vec<u8> field type not supported in SQL queries");
}

tl::unexpected<DdsError> sql_no_nested_field_error(std::string_view name) {
  return fail_with("Type has no nested field '" + std::string(name) + "'");
}

tl::unexpected<DdsError> sql_enum_field_error() {
  return fail_with("Enum/Union types do not support field access");
}

}  // namespace zorvane::infrastructure
