/*
 * Reads JSON as a sequence of steps over a text view, with one cursor, `pos_`, that moves only
 * forward. `read_head` returns a scalar whole but of a container just its opening; `read_key` or
 * `read_element` then steps through the members until the closing bracket. The value of each
 * member must be read between two such steps, as `pos_` and `first_` are all that tells where the
 * reader stands. Failures return at once, and `position` turns the cursor into a line and column.
 */
#include "config/types/json_text_source.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include "common/utf.hpp"

namespace zorvane::config::types {

namespace {

// A plain range test, so a byte above 0x7F, negative where char is signed, is simply no digit.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Leaves `pos_` alone: a caller that wants the offending byte reported must step over it first.
tl::unexpected<ReadError> JsonTextSource::syntax(std::string_view message) {
  return read_error(ReadErrorKind::Syntax, std::string(message));
}

TextPosition JsonTextSource::position() const {
  if (pos_ == 0) return {1, 0};
  const std::size_t last = std::min(pos_, text_.size()) - 1;
  const std::string_view before = text_.substr(0, last);
  const std::size_t line_start = before.rfind('\n');
  return {static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')) + 1,
          line_start == std::string_view::npos ? last + 1 : last - line_start};
}

void JsonTextSource::skip_space() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
    ++pos_;
  }
}

ReadStatus JsonTextSource::end_of_document() {
  skip_space();
  if (pos_ == text_.size()) return {};
  // Takes the stray byte so that `position` points at it.
  ++pos_;
  return syntax("trailing characters");
}

ReadResult<ValueHead> JsonTextSource::open(ValueKind container) {
  ++pos_;
  if (auto entered = enter(container); !entered) return tl::unexpected(entered.error());
  // One flag serves every depth, because the first step inside a container clears it, even in an
  // empty one. Back in the outer container it is therefore false, as it should be after a member.
  first_ = true;
  return ValueHead::of(container);
}

ReadResult<ValueHead> JsonTextSource::read_head() {
  skip_space();
  if (pos_ == text_.size()) return syntax("EOF while parsing a value");
  switch (text_[pos_]) {
    case '{':
      return open(ValueKind::Object);
    case '[':
      return open(ValueKind::Array);
    case '"': {
      ++pos_;
      auto text = read_string();
      if (!text) return tl::unexpected(std::move(text.error()));
      return ValueHead::of_string(*text);
    }
    case 't':
      return read_literal("true", ValueHead::of_bool(true));
    case 'f':
      return read_literal("false", ValueHead::of_bool(false));
    case 'n':
      return read_literal("null", ValueHead::of(ValueKind::Null));
    default:
      // The number reader needs its first character still unread, unlike `read_string`, which
      // starts after the quote.
      if (text_[pos_] == '-' || is_digit(text_[pos_])) return read_number();
      ++pos_;
      return syntax("expected value");
  }
}

ReadResult<ValueHead> JsonTextSource::read_literal(std::string_view word, ValueHead value) {
  for (char expected : word) {
    if (pos_ == text_.size()) return syntax("EOF while parsing a value");
    // What follows the word is not checked here: in "[truex]" the literal is accepted and the "x"
    // fails at the next `read_element`.
    if (text_[pos_++] != expected) return syntax("expected value");
  }
  return value;
}

ReadResult<ValueHead> JsonTextSource::read_number() {
  const std::size_t start = pos_;
  bool negative = false;
  std::uint64_t magnitude = 0;
  if (text_[pos_] == '-') {
    negative = true;
    ++pos_;
  }
  if (pos_ == text_.size()) return syntax("EOF while parsing a value");
  bool fits = true;
  // A leading zero must stand alone: "0" and "0.5" pass, "01" does not.
  if (text_[pos_] == '0') {
    ++pos_;
    if (pos_ < text_.size() && is_digit(text_[pos_])) return syntax("invalid number");
  } else if (is_digit(text_[pos_])) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    for (; pos_ < text_.size() && is_digit(text_[pos_]); ++pos_) {
      const auto digit = static_cast<std::uint64_t>(text_[pos_] - '0');
      // Tests before multiplying, so nothing wraps. With 1844674407370955161 so far, a digit 5
      // just reaches the 64-bit maximum and a 6 does not fit. Once false, `fits` stays false while
      // the loop goes on to the end of the digits.
      if (magnitude > (kMax - digit) / 10) fits = false;
      if (fits) magnitude = magnitude * 10 + digit;
    }
  } else {
    ++pos_;
    return syntax("invalid number");
  }
  bool fraction_or_exponent = false;
  if (pos_ < text_.size() && text_[pos_] == '.') {
    ++pos_;
    if (pos_ == text_.size() || !is_digit(text_[pos_])) return syntax("invalid number");
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    fraction_or_exponent = true;
  }
  if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    ++pos_;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    if (pos_ == text_.size() || !is_digit(text_[pos_])) return syntax("invalid number");
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    fraction_or_exponent = true;
  }
  constexpr std::uint64_t kNegativeLimit = std::uint64_t{1} << 63;
  // The negative side reaches one further than a signed maximum: -9223372036854775808 stays an
  // integer, one less becomes floating-point. "1.0" and "1e3" are floating-point though whole, and
  // "-0" is a negative integer of magnitude 0.
  if (!fraction_or_exponent && fits && (!negative || magnitude <= kNegativeLimit)) {
    return ValueHead::of_integer(negative, magnitude);
  }
  // Like a value tree, an integer beyond 64 bits becomes a floating-point number.
  double number = 0;
  const char* first = text_.data() + start;
  const auto [end, error] = std::from_chars(first, text_.data() + pos_, number);
  // A number too large for a double, such as 1e400, is refused rather than turned into infinity.
  if (error != std::errc() || end != text_.data() + pos_) return syntax("number out of range");
  return ValueHead::of_float(number);
}

// Appends the decoded character to `scratch_`, which `read_string` must already have filled with
// the text before the first escape.
ReadStatus JsonTextSource::read_escape() {
  // pos_ is on the backslash.
  if (++pos_ == text_.size()) return syntax("EOF while parsing a string");
  const char c = text_[pos_++];
  switch (c) {
    case '"':
    case '\\':
    case '/':
      scratch_ += c;
      return {};
    case 'b':
      scratch_ += '\b';
      return {};
    case 'f':
      scratch_ += '\f';
      return {};
    case 'n':
      scratch_ += '\n';
      return {};
    case 'r':
      scratch_ += '\r';
      return {};
    case 't':
      scratch_ += '\t';
      return {};
    case 'u':
      break;
    default:
      return syntax("invalid escape");
  }
  auto unit = [this]() -> ReadResult<char32_t> {
    if (text_.size() - pos_ < 4) return syntax("EOF while parsing a string");
    char32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hex_value(text_[pos_++]);
      if (digit < 0) return syntax("invalid escape");
      value = value * 16 + static_cast<char32_t>(digit);
    }
    return value;
  };
  auto first = unit();
  if (!first) return tl::unexpected(std::move(first.error()));
  char32_t code = *first;
  if (code >= 0xDC00 && code <= 0xDFFF) return syntax("lone surrogate in string");
  if (code >= 0xD800 && code <= 0xDBFF) {
    // A high surrogate counts only with a second escape right behind it. `pos_` is at most the
    // text's size, so `substr` is valid even at the end.
    if (text_.substr(pos_, 2) != "\\u") return syntax("lone surrogate in string");
    pos_ += 2;
    auto second = unit();
    if (!second) return tl::unexpected(std::move(second.error()));
    if (*second < 0xDC00 || *second > 0xDFFF) return syntax("lone surrogate in string");
    code = 0x10000 + ((code - 0xD800) << 10) + (*second - 0xDC00);
  }
  common::append_utf8(scratch_, code);
  return {};
}

ReadResult<std::string_view> JsonTextSource::read_string() {
  const std::size_t start = pos_;
  bool escaped = false;
  bool ascii = true;
  while (true) {
    if (pos_ == text_.size()) return syntax("EOF while parsing a string");
    const auto c = static_cast<unsigned char>(text_[pos_]);
    if (c == '"') break;
    if (c < 0x20) {
      ++pos_;
      return syntax("control character (\\u0000-\\u001F) found while parsing a string");
    }
    if (c == '\\') {
      // Only the first escape copies the raw text before it; from then on each byte is appended.
      // This overwrites the previous escaped string, so a view of that one ends here.
      if (!escaped) scratch_.assign(text_.substr(start, pos_ - start));
      escaped = true;
      if (auto step = read_escape(); !step) return tl::unexpected(std::move(step.error()));
      continue;
    }
    if (c >= 0x80) ascii = false;
    if (escaped) scratch_ += static_cast<char>(c);
    ++pos_;
  }
  ++pos_;
  const std::string_view bytes =
      escaped ? std::string_view(scratch_) : text_.substr(start, pos_ - 1 - start);
  // Checked once over the whole string, and skipped when no raw byte was above 0x7F.
  if (!ascii && !common::is_valid_utf8(bytes)) return syntax("invalid UTF-8 in string");
  return bytes;
}

ReadResult<std::optional<std::string_view>> JsonTextSource::read_key() {
  skip_space();
  if (pos_ == text_.size()) return syntax("EOF while parsing an object");
  const bool first = std::exchange(first_, false);
  if (text_[pos_] == '}') {
    ++pos_;
    leave();
    return std::optional<std::string_view>();
  }
  if (!first) {
    if (text_[pos_++] != ',') return syntax("expected `,` or `}`");
    skip_space();
    if (pos_ == text_.size()) return syntax("EOF while parsing an object");
    if (text_[pos_] == '}') {
      ++pos_;
      return syntax("trailing comma");
    }
  }
  if (text_[pos_++] != '"') return syntax("key must be a string");
  auto key = read_string();
  if (!key) return tl::unexpected(std::move(key.error()));
  skip_space();
  if (pos_ == text_.size()) return syntax("EOF while parsing an object");
  if (text_[pos_++] != ':') return syntax("expected `:`");
  // The cursor is now past the colon, ready for `read_head`. The key may be a view of `scratch_`,
  // so use it before reading a value that could contain escapes.
  return std::optional<std::string_view>(*key);
}

ReadResult<bool> JsonTextSource::read_element() {
  skip_space();
  if (pos_ == text_.size()) return syntax("EOF while parsing a list");
  const bool first = std::exchange(first_, false);
  if (text_[pos_] == ']') {
    ++pos_;
    leave();
    return false;
  }
  // In "[,1]" this still announces an element; `read_head` then refuses the comma.
  if (first) return true;
  if (text_[pos_++] != ',') return syntax("expected `,` or `]`");
  skip_space();
  // Text that ends after the comma passes here and is reported by `read_head`.
  if (pos_ < text_.size() && text_[pos_] == ']') {
    ++pos_;
    return syntax("trailing comma");
  }
  return true;
}

}  // namespace zorvane::config::types
