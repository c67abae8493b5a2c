/*
 * Turns expression text into a list of tokens, each with a kind, a value and a character position.
 * tokenize checks the encoding once, then calls next_token until it yields Eof or an error.
 * next_token skips white space and picks a reader by the first character, and the reader consumes
 * the token. Two cursors must stay in step: at_ counts bytes and position_ counts characters, so
 * they advance by different amounts over non-ASCII text.
 */
#include "dcps/topic/sql/lexer.hpp"

#include <array>
#include <utility>

#include "common/text_parse.hpp"
#include "common/utf.hpp"

namespace zorvane::dcps::topic::sql {

using infrastructure::CharValue;
using infrastructure::Parameter;

namespace {

constexpr std::size_t kMaxParameters = 100;

// Indexed by the numeric value of TokenKind, so the names must stand in the order of the
// enumerators, with Eof last. Surplus names do not compile, but missing ones would leave empty
// entries unnoticed.
constexpr std::array<std::string_view, static_cast<std::size_t>(TokenKind::Eof) + 1> kKindNames = {
    "Identifier", "IntegerValue", "CharValue", "FloatValue",   "String",  "EnumeratedValue",
    "Parameter",  "Equal",        "Greater",   "GreaterEqual", "Less",    "LessEqual",
    "NotEqual",   "Like",         "And",       "Or",           "Not",     "LeftParen",
    "RightParen", "Select",       "From",      "Where",        "OrderBy", "As",
    "Between",    "Natural",      "Join",      "Inner",        "Comma",   "Semicolon",
    "Asterisk",   "Dot",          "Eof",
};

struct Keyword {
  std::string_view word;
  TokenKind kind;
};
// Words are in upper case to match what word_kind builds. ORDER and BY are separate entries of one
// kind, so ORDER BY yields two OrderBy tokens.
constexpr std::array<Keyword, 14> kKeywords = {{
    {"AND", TokenKind::And},
    {"OR", TokenKind::Or},
    {"NOT", TokenKind::Not},
    {"LIKE", TokenKind::Like},
    {"BETWEEN", TokenKind::Between},
    {"SELECT", TokenKind::Select},
    {"FROM", TokenKind::From},
    {"WHERE", TokenKind::Where},
    {"ORDER", TokenKind::OrderBy},
    {"BY", TokenKind::OrderBy},
    {"AS", TokenKind::As},
    {"NATURAL", TokenKind::Natural},
    {"JOIN", TokenKind::Join},
    {"INNER", TokenKind::Inner},
}};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// A dot or hyphen continues a word, so a.b is one Identifier, and so is a-1.
bool is_word_char(char c) {
  return is_letter(c) || is_digit(c) || c == '_' || c == '-' || c == '.';
}

// A keyword's kind when the word, in any letter case, is one; words with "." or "-" never are.
TokenKind word_kind(std::string_view word) {
  // The longest keywords, BETWEEN and NATURAL, have 7 letters. This test also keeps the loop
  // inside the 8-byte buffer, so a longer keyword needs both numbers raised.
  if (word.size() > 7) return TokenKind::Identifier;
  char upper[8];
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  const std::string_view key(upper, word.size());
  for (const Keyword& k : kKeywords) {
    if (k.word == key) return k.kind;
  }
  return TokenKind::Identifier;
}

// The number of characters of UTF-8 text: its bytes that do not continue a character.
std::size_t char_count(std::string_view utf8) {
  std::size_t n = 0;
  // Continuation bytes have the form 10xxxxxx: é is C3 A9, of which only C3 is counted, giving 1.
  for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

Token text_token(TokenKind kind, std::string_view text, std::size_t position) {
  return Token{kind, SqlValue(std::string(text)), position};
}

}  // namespace

std::string_view token_kind_name(TokenKind kind) {
  return kKindNames[static_cast<std::size_t>(kind)];
}

SqlResult<std::vector<Token>> Lexer::tokenize(std::string_view text) {
  // Everything below steps by whole characters, which only well-formed text has.
  if (!common::is_valid_utf8(text))
    return tl::unexpected(std::string("Expression is not valid UTF-8"));
  Lexer lexer(text);
  std::vector<Token> tokens;
  tokens.reserve(text.size() / 3 + 2);
  for (;;) {
    auto token = lexer.next_token();
    if (!token) return tl::unexpected(std::move(token.error()));
    const bool end = token->kind == TokenKind::Eof;
    // Eof is stored before the return, so a successful list is never empty and ends with it.
    tokens.push_back(std::move(*token));
    if (end) return tokens;
  }
}

SqlResult<Token> Lexer::next_token() {
  while (!at_end()) {
    const auto c = static_cast<unsigned char>(byte());
    if (c < 0x80) {
      if (c != ' ' && (c < 0x09 || c > 0x0D)) break;
      step_ascii();
      continue;
    }
    // A whole code point is decoded with a copy of the cursor, so nothing is consumed unless it is
    // white space. U+3000 moves at_ by 3 bytes but position_ by 1.
    std::size_t next = at_;
    if (!common::is_unicode_whitespace(common::next_code_point(text_, next))) break;
    at_ = next;
    ++position_;
  }
  const std::size_t p = position_;
  if (at_end()) return text_token(TokenKind::Eof, "", p);

  const char c = byte();
  auto single = [&](TokenKind kind, std::size_t length) {
    // The text is cut before step_ascii moves at_, or it would start past the token.
    Token t = text_token(kind, text_.substr(at_, length), p);
    step_ascii(length);
    return t;
  };
  switch (c) {
    case '(':
      return single(TokenKind::LeftParen, 1);
    case ')':
      return single(TokenKind::RightParen, 1);
    case ',':
      return single(TokenKind::Comma, 1);
    case ';':
      return single(TokenKind::Semicolon, 1);
    case '*':
      return single(TokenKind::Asterisk, 1);
    case '=':
      return single(TokenKind::Equal, 1);
    case '<':
      if (byte(1) == '=') return single(TokenKind::LessEqual, 2);
      if (byte(1) == '>') return single(TokenKind::NotEqual, 2);
      return single(TokenKind::Less, 1);
    case '>':
      if (byte(1) == '=') return single(TokenKind::GreaterEqual, 2);
      return single(TokenKind::Greater, 1);
    case '.':
      if (is_digit(byte(1))) return read_number();
      return single(TokenKind::Dot, 1);
    case '\'':
      return read_quoted();
    case '%':
      return read_parameter();
    case '+':
    case '-':
      // A sign belongs to a number only when a digit follows directly; it has no token of its own,
      // so otherwise it is an error.
      if (is_digit(byte(1))) return read_number();
      return tl::unexpected("Invalid char: " + std::string(1, c));
    default:
      break;
  }
  if (is_digit(c)) return read_number();
  if (is_letter(c) || c == '_') return read_word();
  std::size_t next = at_;
  // Finds where the character ends, so the message shows it whole and not just its first byte.
  common::next_code_point(text_, next);
  return tl::unexpected("Unknown char: " + std::string(text_.substr(at_, next - at_)));
}

// Finds the extent of the number first and converts it afterwards. The scan is loose: 1.2.3 stops
// at the second dot, but 1e5e3 is taken whole and left for read_sql_float to judge.
SqlResult<Token> Lexer::read_number() {
  const std::size_t start = at_;
  const std::size_t p = position_;
  std::size_t i = at_;
  if (text_[i] == '+' || text_[i] == '-') ++i;
  bool hexadecimal = false;
  bool floating = false;
  if (i + 1 < text_.size() && text_[i] == '0' && text_[i + 1] == 'x') {
    hexadecimal = true;
    i += 2;
    while (i < text_.size() && is_hex_digit(text_[i])) ++i;
  } else {
    bool dot = false;
    bool exponent = false;
    while (i < text_.size()) {
      const char c = text_[i];
      if (is_digit(c)) {
        ++i;
      } else if (c == '.' && !dot && !exponent) {
        dot = true;
        ++i;
      } else if (c == 'e' || c == 'E') {
        exponent = true;
        ++i;
        if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) ++i;
      } else {
        break;
      }
    }
    floating = dot || exponent;
  }
  const std::string_view taken = text_.substr(start, i - start);
  step_ascii(i - start);
  auto invalid = [&] { return tl::unexpected("Invalid number: " + std::string(taken)); };
  if (hexadecimal) {
    // The sign stays with the digits: -0x1F is -31.
    const bool signed_text = taken[0] == '+' || taken[0] == '-';
    std::string digits = signed_text ? std::string(1, taken[0]) : std::string();
    // Skips 0x, and the sign before it when present: -0x1F leaves 1F, so digits becomes -1F.
    digits += taken.substr(signed_text ? 3 : 2);
    const auto value = infrastructure::read_sql_integer(digits, 16);
    if (!value) return invalid();
    return Token{TokenKind::IntegerValue, SqlValue(*value), p};
  }
  if (floating) {
    const auto value = infrastructure::read_sql_float(taken);
    if (!value) return invalid();
    return Token{TokenKind::FloatValue, SqlValue(*value), p};
  }
  const auto value = infrastructure::read_sql_integer(taken);
  if (!value) return invalid();
  return Token{TokenKind::IntegerValue, SqlValue(*value), p};
}

SqlResult<Token> Lexer::read_parameter() {
  const std::size_t p = position_;
  step_ascii();
  const std::size_t start = at_;
  while (is_digit(byte())) step_ascii();
  const std::string_view digits = text_.substr(start, at_ - start);
  std::uint64_t index = 0;
  bool fits = !digits.empty();
  for (char c : digits) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // For 42 the index goes 0, 4, 42. After an overflow fits stays false, and the short-circuit
    // leaves the index alone from then on.
    fits = fits && !__builtin_mul_overflow(index, 10, &index) &&
           !__builtin_add_overflow(index, digit, &index);
  }
  if (!fits) {
    return tl::unexpected("Parameter value could not be converted to an index: %" +
                          std::string(digits));
  }
  // Checked before the narrowing to 32 bits below; 99 is the highest index that gets through.
  if (index >= kMaxParameters) {
    return tl::unexpected(std::string(
        "A parameter is of the form %n, where n represents a natural number (zero included) "
        "smaller than 100."));
  }
  return Token{TokenKind::Parameter,
               SqlValue(infrastructure::Parameter{static_cast<std::uint32_t>(index)}), p};
}

Token Lexer::read_quoted() {
  const std::size_t p = position_;
  step_ascii();
  // There is no escape: the next quote ends the text. A byte search is enough, as no byte of a
  // multi-byte UTF-8 character can equal a quote.
  const std::size_t close = text_.find('\'', at_);
  const std::size_t end = close == std::string_view::npos ? text_.size() : close;
  const std::string_view body = text_.substr(at_, end - at_);
  position_ += char_count(body);
  at_ = end;
  if (close != std::string_view::npos) step_ascii();
  // One ASCII character becomes a CharValue, so 'a' is not a String; an empty body, or é with its
  // two bytes, stays a String.
  if (body.size() == 1 && static_cast<unsigned char>(body[0]) < 0x80) {
    return Token{TokenKind::CharValue, SqlValue(CharValue{static_cast<char32_t>(body[0])}), p};
  }
  return text_token(TokenKind::String, body, p);
}

Token Lexer::read_word() {
  const std::size_t start = at_;
  const std::size_t p = position_;
  step_ascii();
  while (is_word_char(byte())) step_ascii();
  const std::string_view word = text_.substr(start, at_ - start);
  // The kind is judged on the complete word, so android is an Identifier, while and gives And with
  // its text kept as written.
  return text_token(word_kind(word), word, p);
}

}  // namespace zorvane::dcps::topic::sql
