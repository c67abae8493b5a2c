#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "config/types/value_source.hpp"

namespace zorvane::config::types {

// One JSON value taken whole from a source, so that it can be read more than once (a member
// of several shapes is tried shape by shape). It keeps the source's order and every repeated
// key, and is flat: freeing it never recurses. Taken from text it owns its strings; taken from
// another buffered value it is a view of that value's part, which must outlive it.
class BufferedValue {
  enum class Mark : std::uint8_t { Value, Key, End };

 public:
  // Takes the next value of `source`, within the source's nesting limit.
  static ReadResult<BufferedValue> capture(ValueSource& source);

  // Writes a value in a source's order: each head (a map or a sequence opened), each key of a
  // map before its value, and each container's end. Strings are copied, or with `borrow` kept
  // as views: the producer's bytes must then outlive the value. A producer of its own (the XML
  // QoS reader) writes through it; nesting is checked when the value is read.
  class Writer final : public ValueSource::Sink {
   public:
    explicit Writer(BufferedValue& value, bool borrow = false) : out_(value), borrow_(borrow) {}
    void head(const ValueHead& value) override;
    void key(std::string_view key) override;
    void end() override;
    // Room for this many more heads, keys and ends, for a producer that can tell.
    void reserve(std::size_t tokens) { out_.tokens_.reserve(out_.tokens_.size() + tokens); }

   private:
    void text(Mark mark, std::string_view bytes);

    BufferedValue& out_;
    bool borrow_;
  };

 private:
  friend class BufferedSource;

  // Smaller than a head (24 bytes against 40): a value is mostly its tokens.
  struct Token {
    Mark mark;
    ValueKind kind;  // a Value's
    bool flag;       // Bool: the value; Integer: negative
    bool borrowed;   // String or Key: its bytes at `bytes`, else at `offset` in the strings
    std::size_t length;
    union {
      std::uint64_t magnitude;
      double number;
      std::size_t offset;
      const char* bytes;
    };
  };

  std::span<const Token> tokens() const { return view_ ? view_tokens_ : std::span(tokens_); }
  std::string_view strings() const { return view_ ? view_strings_ : std::string_view(strings_); }

  std::vector<Token> tokens_;
  std::string strings_;
  bool view_ = false;
  std::span<const Token> view_tokens_;
  std::string_view view_strings_;
};

// Reads a buffered value; the value must outlive the source.
class BufferedSource final : public ValueSource {
 public:
  explicit BufferedSource(const BufferedValue& value)
      : tokens_(value.tokens()), strings_(value.strings()) {}

 protected:
  ReadResult<ValueHead> read_head() override;
  ReadResult<std::optional<std::string_view>> read_key() override;
  ReadResult<bool> read_element() override;

 private:
  friend class BufferedValue;

  std::string_view bytes(const BufferedValue::Token& token) const {
    return token.borrowed ? std::string_view(token.bytes, token.length)
                          : strings_.substr(token.offset, token.length);
  }
  // The next value as a view of its tokens.
  ReadResult<BufferedValue> capture_next();

  std::span<const BufferedValue::Token> tokens_;
  std::string_view strings_;
  std::size_t at_ = 0;
  std::size_t head_at_ = 0;  // the token of the last head read
};

}  // namespace zorvane::config::types
