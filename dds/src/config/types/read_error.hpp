#pragma once

// The one error of configuration reading: a kind that the callers and the tests can tell apart
// whatever the source, the text the user sees and, for JSON text, where in the text reading
// stopped. Every text here is written by this layer, never by the JSON library.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace zorvane::config::types {

struct ValueHead;

enum class ReadErrorKind : std::uint8_t {
  Syntax,            // JSON text that is not JSON
  TooDeep,           // values nested beyond kMaxNesting
  InvalidType,       // "invalid type: <found>, expected <exp>"
  InvalidValue,      // "invalid value: <found>, expected <exp>"
  InvalidLength,     // "invalid length <n>, expected <exp>"
  DuplicateField,    // "duplicate field `k`"
  MissingField,      // "missing field `k`"
  UnknownVariant,    // "unknown variant `X`, expected ..."
  NoVariantMatched,  // "data did not match any variant of untagged enum <set>"
  Invalid,           // a record's own check ("invalid constant: 10")
};

// A line and a column of JSON text, both from 1; the column counts bytes.
struct TextPosition {
  std::size_t line = 1;
  std::size_t column = 1;

  friend bool operator==(const TextPosition&, const TextPosition&) = default;
};

struct ReadError {
  ReadErrorKind kind;
  std::string message;
  // Set only for errors found while reading JSON text.
  std::optional<TextPosition> position;

  // The message, and for JSON text " at line L column C" after it.
  std::string text() const;

  friend bool operator==(const ReadError&, const ReadError&) = default;
};

template <class T>
using ReadResult = tl::expected<T, ReadError>;
using ReadStatus = ReadResult<void>;

// The error texts, built once here so every reader words them alike.
tl::unexpected<ReadError> read_error(ReadErrorKind kind, std::string message);
tl::unexpected<ReadError> invalid_type(const ValueHead& found, std::string_view expected);
tl::unexpected<ReadError> invalid_value(const ValueHead& found, std::string_view expected);
tl::unexpected<ReadError> invalid_length(std::size_t length, std::string_view expected);
tl::unexpected<ReadError> duplicate_field(std::string_view key);
tl::unexpected<ReadError> missing_field(std::string_view key);
// "one of" for three spellings or more, "or" between two.
tl::unexpected<ReadError> unknown_variant(std::string_view given,
                                          std::span<const std::string_view> spellings);
tl::unexpected<ReadError> no_variant_matched(std::string_view shape_set);

// How a value is named in an error: "null", "boolean `true`", "integer `5`", "floating point
// `1.5`", "string \"abc\"", "map", "sequence".
std::string describe(const ValueHead& value);

}  // namespace zorvane::config::types
