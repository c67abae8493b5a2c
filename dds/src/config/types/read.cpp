/*
 * Captures a whole JSON text as one buffered value, and stamps read errors with the place where
 * the source stopped.
 */
#include "config/types/read.hpp"

namespace zorvane::config::types {

ReadError at_text_position(ReadError error, const JsonTextSource& source) {
  error.position = source.position();
  return error;
}

ReadResult<BufferedValue> buffer_json_text(std::string_view text) {
  JsonTextSource source(text);
  auto value = BufferedValue::capture(source);
  if (value) {
    // Content after the value turns success into an error, which gets its position below.
    if (auto end = source.end_of_document(); !end) value = tl::unexpected(std::move(end.error()));
  }
  if (!value) return tl::unexpected(at_text_position(std::move(value.error()), source));
  return value;
}

}  // namespace zorvane::config::types
