#include "dcps/topic/sql/like_pattern.hpp"

#include <re2/re2.h>

#include <cstdint>

namespace zorvane::dcps::topic::sql {

namespace {

// What one pattern's regular expression may use, program and matching state together. The
// programs of quoted patterns grow with the pattern's length; a pattern beyond this is refused.
constexpr std::int64_t kMaxRegexMemory = std::int64_t{2} << 20;

// True when RE2's "." in UTF-8 mode matches every character of `text` (the whole of it): no line
// feed, and each sequence an ASCII byte, or a lead byte C2-DF, E0-EF or F0-F4 followed by one,
// two or three continuation bytes. The engine checks no more than that beyond ASCII (it
// accepts encoded surrogates), and neither may this.
bool all_dot_characters(std::string_view text) {
  // Most texts are ASCII: one branch-free pass decides them.
  unsigned char bits = 0;
  bool line_feed = false;
  for (char c : text) {
    bits |= static_cast<unsigned char>(c);
    line_feed |= c == '\n';
  }
  if (line_feed) return false;
  if ((bits & 0x80) == 0) return true;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t continuation = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
      continuation = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      continuation = 2;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      continuation = 3;
    } else {
      return false;
    }
    if (text.size() - i - 1 < continuation) return false;
    for (std::size_t k = 1; k <= continuation; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += continuation + 1;
  }
  return true;
}

// The regular expression of a pattern: "%" and "_" become ".*" and ".", every run of other
// characters is quoted.
std::string regex_of(std::string_view pattern) {
  std::string regex;
  regex.reserve(pattern.size() * 2 + 2);
  regex.push_back('^');
  std::size_t literal_start = 0;
  for (std::size_t i = 0; i <= pattern.size(); ++i) {
    const bool wildcard = i < pattern.size() && (pattern[i] == '%' || pattern[i] == '_');
    if (!wildcard && i < pattern.size()) continue;
    if (i > literal_start) {
      regex.append(
          RE2::QuoteMeta(re2::StringPiece(pattern.data() + literal_start, i - literal_start)));
    }
    if (wildcard) regex.append(pattern[i] == '%' ? std::string_view(".*") : std::string_view("."));
    literal_start = i + 1;
  }
  regex.push_back('$');
  return regex;
}

}  // namespace

struct LikePattern::Compiled {
  // The shapes matched without the engine.
  enum class Shape : std::uint8_t { Exact, Prefix, Suffix, Any, Regex };

  std::string regex;
  Shape shape = Shape::Regex;
  std::string literal;               // Exact, Prefix, Suffix
  std::unique_ptr<re2::RE2> engine;  // Regex
};

SqlResult<LikePattern> LikePattern::compile(std::string_view pattern) {
  auto compiled = std::make_shared<Compiled>();
  compiled->regex = regex_of(pattern);

  // The shape: "_" anywhere, or "%" between literal characters, leaves it to the engine.
  const std::size_t first = pattern.find_first_not_of('%');
  const std::size_t last = pattern.find_last_not_of('%');
  const std::string_view core = first == std::string_view::npos
                                    ? std::string_view()
                                    : pattern.substr(first, last - first + 1);
  const bool leading = first != 0;
  const bool trailing = last == std::string_view::npos || last + 1 != pattern.size();
  if (core.find_first_of("%_") == std::string_view::npos) {
    if (core.empty()) {
      compiled->shape = pattern.empty() ? Compiled::Shape::Exact : Compiled::Shape::Any;
    } else if (!leading && !trailing) {
      compiled->shape = Compiled::Shape::Exact;
    } else if (!leading) {
      compiled->shape = Compiled::Shape::Prefix;
    } else if (!trailing) {
      compiled->shape = Compiled::Shape::Suffix;
    }
    compiled->literal = std::string(core);
  }
  if (compiled->shape == Compiled::Shape::Regex) {
    RE2::Options options;
    options.set_max_mem(kMaxRegexMemory);
    options.set_log_errors(false);
    compiled->engine = std::make_unique<re2::RE2>(compiled->regex, options);
    if (!compiled->engine->ok()) {
      return tl::unexpected("Invalid LIKE pattern: " + compiled->engine->error());
    }
  }
  return LikePattern(std::move(compiled));
}

bool LikePattern::matches(std::string_view text) const {
  if (compiled_ == nullptr) return false;
  const Compiled& c = *compiled_;
  switch (c.shape) {
    case Compiled::Shape::Exact:
      return text == c.literal;
    case Compiled::Shape::Prefix:
      return text.starts_with(c.literal) && all_dot_characters(text.substr(c.literal.size()));
    case Compiled::Shape::Suffix:
      return text.ends_with(c.literal) &&
             all_dot_characters(text.substr(0, text.size() - c.literal.size()));
    case Compiled::Shape::Any:
      return all_dot_characters(text);
    case Compiled::Shape::Regex:
      break;
  }
  return c.engine->Match(re2::StringPiece(text.data(), text.size()), 0, text.size(),
                         RE2::ANCHOR_BOTH, nullptr, 0);
}

const std::string& LikePattern::regex() const {
  static const std::string kNone;
  return compiled_ == nullptr ? kNone : compiled_->regex;
}

}  // namespace zorvane::dcps::topic::sql
