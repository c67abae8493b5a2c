#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "config/types/value_source.hpp"

namespace zorvane::config::types {

// JSON text (RFC 8259: no comments, no trailing commas, UTF-8) read in document order, every
// repeated key handed out. Reading stops at the first error, syntax or not; `position` then
// tells where. Strings without escapes are views into the text, which must outlive the source.
class JsonTextSource final : public ValueSource {
 public:
  explicit JsonTextSource(std::string_view text) : text_(text) {}

  // After the top value only white space may follow.
  ReadStatus end_of_document();
  // The line and column of the last byte taken.
  TextPosition position() const;

 protected:
  ReadResult<ValueHead> read_head() override;
  ReadResult<std::optional<std::string_view>> read_key() override;
  ReadResult<bool> read_element() override;

 private:
  void skip_space();
  // With the opening quote taken.
  ReadResult<std::string_view> read_string();
  ReadStatus read_escape();
  ReadResult<ValueHead> read_number();
  ReadResult<ValueHead> read_literal(std::string_view word, ValueHead value);
  ReadResult<ValueHead> open(ValueKind container);
  tl::unexpected<ReadError> syntax(std::string_view message);

  std::string_view text_;
  std::size_t pos_ = 0;
  // Just inside a map or a sequence, before its first member.
  bool first_ = false;
  // The decoded bytes of the last string with escapes.
  std::string scratch_;
};

}  // namespace zorvane::config::types
