#pragma once

// Reading one whole configuration value from each of the three sources.

#include <string_view>

#include "config/types/buffered_value.hpp"
#include "config/types/json_text_source.hpp"
#include "config/types/record_reader.hpp"
#include "config/types/value_tree_source.hpp"

namespace zorvane::config::types {

// The error of a read of JSON text, with the place where reading stopped.
ReadError at_text_position(ReadError error, const JsonTextSource& source);

// Reads a T from the whole of `text`: only white space may follow it. Every error carries its
// position (`ReadError::text` ends with " at line L column C").
template <class T>
ReadResult<T> read_json_text(std::string_view text) {
  JsonTextSource source(text);
  auto value = read_as<T>(source);
  if (value) {
    if (auto end = source.end_of_document(); !end) value = tl::unexpected(std::move(end.error()));
  }
  if (!value) return tl::unexpected(at_text_position(std::move(value.error()), source));
  return value;
}

template <class T>
ReadResult<T> read_value_tree(const nlohmann::json& tree) {
  ValueTreeSource source(tree);
  return read_as<T>(source);
}

template <class T>
ReadResult<T> read_buffered(const BufferedValue& value) {
  BufferedSource source(value);
  return read_as<T>(source);
}

// The whole of `text` as one buffered value.
ReadResult<BufferedValue> buffer_json_text(std::string_view text);

}  // namespace zorvane::config::types
