/*
 * Builds the errors of configuration reading and their wording. The helpers for a wrong type or
 * value pass the offending head through describe, and all helpers end in read_error, which leaves
 * the position empty. A reader of JSON text fills the position in later, and text() then appends
 * it to the message.
 */
#include "config/types/read_error.hpp"

#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "config/types/value_source.hpp"

namespace zorvane::config::types {

std::string ReadError::text() const {
  if (!position) return message;
  return fmt::format("{} at line {} column {}", message, position->line, position->column);
}

tl::unexpected<ReadError> read_error(ReadErrorKind kind, std::string message) {
  return tl::unexpected(ReadError{kind, std::move(message), std::nullopt});
}

namespace {

// Sign and magnitude are held apart, so -5 is printed from a set negative flag and the magnitude
// 5.
std::string integer_text(const ValueHead& value) {
  return fmt::format("{}{}", value.negative ? "-" : "", value.magnitude);
}

// The shortest form that reads back, with ".0" when it would look like an integer.
std::string float_text(double number) {
  std::string text = fmt::format("{}", number);
  // A float 2 printed as "2" becomes "2.0", so the message does not look like an integer was
  // found; "1e+30" stays as it is. The finite check keeps infinity from turning into "inf.0".
  if (std::isfinite(number) && text.find_first_of(".eE") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

std::string describe(const ValueHead& value) {
  switch (value.kind) {
    case ValueKind::Null:
      return "null";
    case ValueKind::Bool:
      return value.boolean ? "boolean `true`" : "boolean `false`";
    case ValueKind::Integer:
      return "integer `" + integer_text(value) + "`";
    case ValueKind::Float:
      return "floating point `" + float_text(value.number) + "`";
    case ValueKind::String:
      return fmt::format("string \"{}\"", value.text);
    case ValueKind::Object:
      return "map";
    case ValueKind::Array:
      return "sequence";
  }
  return "value";
}

tl::unexpected<ReadError> invalid_type(const ValueHead& found, std::string_view expected) {
  return read_error(ReadErrorKind::InvalidType,
                    fmt::format("invalid type: {}, expected {}", describe(found), expected));
}

// For a value of the right type that is not acceptable: 3000000000 read as i32 gives "invalid
// value: integer `3000000000`, expected i32".
tl::unexpected<ReadError> invalid_value(const ValueHead& found, std::string_view expected) {
  return read_error(ReadErrorKind::InvalidValue,
                    fmt::format("invalid value: {}, expected {}", describe(found), expected));
}

tl::unexpected<ReadError> invalid_length(std::size_t length, std::string_view expected) {
  return read_error(ReadErrorKind::InvalidLength,
                    fmt::format("invalid length {}, expected {}", length, expected));
}

tl::unexpected<ReadError> duplicate_field(std::string_view key) {
  return read_error(ReadErrorKind::DuplicateField, fmt::format("duplicate field `{}`", key));
}

tl::unexpected<ReadError> missing_field(std::string_view key) {
  return read_error(ReadErrorKind::MissingField, fmt::format("missing field `{}`", key));
}

tl::unexpected<ReadError> unknown_variant(std::string_view given,
                                          std::span<const std::string_view> spellings) {
  std::string expected;
  // "BY_TIME" against the two lifespan spellings gives "unknown variant `BY_TIME`, expected
  // `BY_SOURCE` or `BY_RECEPTION`".
  if (spellings.size() == 2) {
    expected = fmt::format("`{}` or `{}`", spellings[0], spellings[1]);
  } else {
    expected = "one of ";
    for (std::size_t i = 0; i < spellings.size(); ++i) {
      if (i > 0) expected += ", ";
      expected += fmt::format("`{}`", spellings[i]);
    }
  }
  return read_error(ReadErrorKind::UnknownVariant,
                    fmt::format("unknown variant `{}`, expected {}", given, expected));
}

tl::unexpected<ReadError> no_variant_matched(std::string_view shape_set) {
  return read_error(ReadErrorKind::NoVariantMatched,
                    fmt::format("data did not match any variant of untagged enum {}", shape_set));
}

}  // namespace zorvane::config::types
