#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "config/types/value_source.hpp"

namespace zorvane::config::types {

// One JSON value taken whole from a source, so that it can be read more than once (a member
// of several shapes is tried shape by shape). It keeps the source's order and every repeated
// key, owns its strings, and is flat: freeing it never recurses.
class BufferedValue {
 public:
  // Takes the next value of `source`, within the source's nesting limit.
  static ReadResult<BufferedValue> capture(ValueSource& source);

  // Writes a value in a source's order: each head (a map or a sequence opened), each key of a
  // map before its value, and each container's end. Strings are copied. A producer of its own
  // (the XML QoS reader) writes through it; nesting is checked when the value is read.
  class Writer final : public ValueSource::Sink {
   public:
    explicit Writer(BufferedValue& value) : out_(value) {}
    void head(const ValueHead& value) override;
    void key(std::string_view key) override;
    void end() override;

   private:
    BufferedValue& out_;
  };

 private:
  friend class BufferedSource;

  enum class Mark : std::uint8_t { Value, Key, End };
  struct Token {
    Mark mark;
    ValueHead head;  // a Value's head; for String and Key, its bytes at `offset` in `strings_`
    std::size_t offset;
    std::size_t length;
  };

  std::vector<Token> tokens_;
  std::string strings_;
};

// Reads a buffered value; the value must outlive the source.
class BufferedSource final : public ValueSource {
 public:
  explicit BufferedSource(const BufferedValue& value) : value_(value) {}

 protected:
  ReadResult<ValueHead> read_head() override;
  ReadResult<std::optional<std::string_view>> read_key() override;
  ReadResult<bool> read_element() override;

 private:
  std::string_view bytes(const BufferedValue::Token& token) const;

  const BufferedValue& value_;
  std::size_t at_ = 0;
};

}  // namespace zorvane::config::types
