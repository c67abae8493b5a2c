/*
 * Converts between UTF-8, UTF-16 and code points. Multi-byte UTF-8 is read through decode, which
 * checks one sequence and answers 0xFFFFFFFF when it is malformed. is_valid_utf8 turns that answer
 * into a refusal, while next_code_point turns it into U+FFFD and moves on one byte. lossy_utf8 and
 * utf16_length both step with next_code_point, so they agree on how malformed input counts.
 */
#include "common/utf.hpp"

#include <cstdint>
#include <cstring>

namespace zorvane::common {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Length of the sequence that starts with `lead`, 0 for a byte that cannot start one.
int sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Decodes one well-formed sequence at `i`; 0xFFFFFFFF when malformed.
char32_t decode(std::string_view s, std::size_t i, int& length) {
  auto lead = static_cast<unsigned char>(s[i]);
  length = sequence_length(lead);
  // Checked before a continuation byte is read, so a sequence cut off by the end of the text is
  // malformed, not read past it.
  if (length == 0 || i + static_cast<std::size_t>(length) > s.size()) return 0xFFFFFFFF;
  if (length == 1) return lead;
  // The shift keeps the payload bits of the lead: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E2 82
  // AC gives 0x2, then 0x82, then 0x20AC.
  char32_t c = lead & (0x7F >> length);
  for (int k = 1; k < length; ++k) {
    auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0xFFFFFFFF;
    c = (c << 6) | (b & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  // The lead byte alone cannot rule these out: E0 80 80 has the right shape but decodes to 0,
  // below the minimum of 0x800 for three bytes.
  if (c < kMin[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0xFFFFFFFF;
  return c;
}

}  // namespace

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    // ASCII runs are the common case, and a sample's text may be long: eight bytes at a time.
    while (i + sizeof(std::uint64_t) <= bytes.size()) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + i, sizeof word);
      // The mask tests the top bit of each of the eight bytes and is the same in every byte, so
      // byte order does not matter.
      if ((word & 0x8080'8080'8080'8080u) != 0) break;
      i += sizeof word;
    }
    // What is left of the run (under a word, or up to the word's first non-ASCII byte).
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
    if (i == bytes.size()) break;
    int length = 0;
    if (decode(bytes, i, length) == 0xFFFFFFFF) return false;
    i += static_cast<std::size_t>(length);
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  for (std::size_t i = 0; i < bytes.size();) append_utf8(out, next_code_point(bytes, i));
  return out;
}

char32_t next_code_point(std::string_view utf8, std::size_t& i) {
  int length = 0;
  char32_t c = decode(utf8, i, length);
  if (c == 0xFFFFFFFF) {
    // Moving one byte lets decoding resume at the next possible lead. A text ending in E2 82 gives
    // two U+FFFD, one for each byte.
    ++i;
    return kReplacement;
  }
  i += static_cast<std::size_t>(length);
  return c;
}

std::size_t utf16_length(std::string_view utf8) {
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < utf8.size()) count += next_code_point(utf8, i) > 0xFFFF ? 2 : 1;
  return count;
}

std::optional<std::string> utf16_to_utf8(std::span<const std::uint16_t> units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) {
        return std::nullopt;
      }
      // The increment consumes the low surrogate, so the loop does not meet it as an unpaired one.
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      u = 0x10000 + ((u - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return std::nullopt;
    }
    append_utf8(out, u);
  }
  return out;
}

}  // namespace zorvane::common
