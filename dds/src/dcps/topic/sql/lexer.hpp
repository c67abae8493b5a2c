#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "infrastructure/sql_value.hpp"

namespace zorvane::dcps::topic::sql {

using infrastructure::SqlValue;

// The result of the filter language's steps: a value, or the error text that the caller turns
// into its own error.
template <class T>
using SqlResult = tl::expected<T, std::string>;

// The kinds of lexed units, in declaration order. `EnumeratedValue` is never produced; the
// words ORDER and BY each give an `OrderBy`.
enum class TokenKind : std::uint8_t {
  Identifier,
  IntegerValue,
  CharValue,
  FloatValue,
  String,
  EnumeratedValue,
  Parameter,
  Equal,
  Greater,
  GreaterEqual,
  Less,
  LessEqual,
  NotEqual,
  Like,
  And,
  Or,
  Not,
  LeftParen,
  RightParen,
  Select,
  From,
  Where,
  OrderBy,
  As,
  Between,
  Natural,
  Join,
  Inner,
  Comma,
  Semicolon,
  Asterisk,
  Dot,
  Eof,
};

// The kind's name as declared ("Identifier", "RightParen", "Eof", ...), as error texts show it.
std::string_view token_kind_name(TokenKind kind);

// One lexed unit. `value` is the word, quoted text or operator as written, the number, the
// character of a one-byte quoted text or the parameter index; `position` counts characters (not
// bytes) from the start of the text to the token's first one (for `Eof`, the text's length).
struct Token {
  TokenKind kind = TokenKind::Eof;
  SqlValue value;
  std::size_t position = 0;
};

// Turns the text of one filter or query expression into tokens. Keywords are case-insensitive;
// a word is a letter or "_" followed by letters, digits, "_", "-" and "."; quoted text has no
// escapes (a doubled quote ends one text and begins the next); numbers are decimal or
// hexadecimal ("0x") integers and decimal floats, with a sign when one is written right before
// them. Holds nothing beyond one call.
class Lexer {
 public:
  // The tokens of `text`, ending with exactly one `Eof`, or the first error: "Unknown char: "
  // and the character, "Invalid char: " and a sign not followed by a digit, "Invalid number: "
  // and a number's text that does not read (1e, 0x, an integer beyond 128 bits), the
  // parameter-conversion error for "%" without digits (or beyond 64 bits), "A parameter is of
  // the form %n, where n represents a natural number (zero included) smaller than 100." for
  // larger indexes, and "Expression is not valid UTF-8" for text that is not.
  static SqlResult<std::vector<Token>> tokenize(std::string_view text);

 private:
  explicit Lexer(std::string_view text) : text_(text) {}

  SqlResult<Token> next_token();
  // The number starting at the current character (a sign, a digit or a "."), as an
  // `IntegerValue` or `FloatValue` token; the position is left after it.
  SqlResult<Token> read_number();
  SqlResult<Token> read_parameter();
  Token read_quoted();
  Token read_word();

  bool at_end() const { return at_ >= text_.size(); }
  char byte(std::size_t ahead = 0) const {
    return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0';
  }
  // Steps over `count` ASCII characters.
  void step_ascii(std::size_t count = 1) {
    at_ += count;
    position_ += count;
  }

  std::string_view text_;
  std::size_t at_ = 0;        // in bytes
  std::size_t position_ = 0;  // in characters
};

}  // namespace zorvane::dcps::topic::sql
