/*
 * Pins down UTF-8 validation, lossy repair and conversion to and from UTF-16 units with byte
 * sequences at the edges of the encoding. Malformed input is treated in two ways: the lossy
 * functions put U+FFFD in place of each bad byte and carry on, while utf16_to_utf8 gives no value
 * at all for an unpaired surrogate. The round trip ties the functions together, since the units
 * made from a text must convert back to it and their count must equal utf16_length.
 */
#include "common/utf.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zorvane::common {
namespace {

TEST(Utf8, WellFormedAndMalformedForms) {
  struct Case {
    const char* name;
    // A plain literal would end at its first NUL, so the case with an embedded one passes its
    // length, 3, to the constructor.
    std::string bytes;
    bool valid;
  } cases[] = {
      {"empty", "", true},
      {"ASCII with NUL", std::string("a\0b", 3), true},
      {"two bytes", "\xc2\x80\xdf\xbf", true},
      {"three bytes", "\xe0\xa0\x80\xef\xbf\xbf", true},
      {"four bytes", "\xf0\x90\x80\x80", true},
      {"U+10FFFF", "\xf4\x8f\xbf\xbf", true},
      {"U+D7FF and U+E000", "\xed\x9f\xbf\xee\x80\x80", true},
      {"overlong NUL", "\xc0\x80", false},
      {"overlong C1", "\xc1\xbf", false},
      {"overlong three bytes", "\xe0\x9f\xbf", false},
      {"overlong four bytes", "\xf0\x8f\xbf\xbf", false},
      {"high surrogate", "\xed\xa0\x80", false},
      {"low surrogate", "\xed\xbf\xbf", false},
      {"encoded pair", "\xed\xa0\xbd\xed\xb8\x80", false},
      {"above U+10FFFF", "\xf4\x90\x80\x80", false},
      {"F5 lead", "\xf5\x80\x80\x80", false},
      {"FF", "\xff", false},
      {"truncated two", "a\xc3", false},
      {"truncated three", "\xe2\x82", false},
      {"truncated four", "\xf0\x9f\x98", false},
      {"lone continuation", "\x80", false},
      {"bad continuation", "\xe2\x28\xa1", false},
      {"ASCII where a continuation belongs",
       "\xc3"
       "a",
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.name;
}

// Long ASCII runs are checked a word at a time: a malformed or multi-byte sequence is found at
// every offset within and across those words, and at the very end.
TEST(Utf8, SequencesAtEveryOffsetOfALongAsciiRun) {
  struct Case {
    const char* name;
    std::string sequence;
    bool valid;
  } cases[] = {
      {"two bytes", "\xc3\xa9", true},      {"four bytes", "\xf0\x9f\x98\x80", true},
      {"lone continuation", "\x80", false}, {"FF", "\xff", false},
      {"surrogate", "\xed\xa0\x80", false},
  };
  for (const auto& c : cases) {
    // Offsets 0 to 24 start the sequence at each position of an eight-byte word and let longer
    // ones straddle two: four bytes placed at 6 fill 6 to 9.
    for (std::size_t at = 0; at <= 24; ++at) {
      // With 0 the sequence ends the text, with 1 a short tail follows, and with 9 more than eight
      // bytes do.
      for (std::size_t after : {std::size_t{0}, std::size_t{1}, std::size_t{9}}) {
        const std::string text = std::string(at, 'x') + c.sequence + std::string(after, 'y');
        EXPECT_EQ(is_valid_utf8(text), c.valid) << c.name << " at " << at << " before " << after;
      }
    }
    // Cut short at the end of a run.
    if (c.sequence.size() > 1) {
      // Only the lead byte is kept, so the text ends while continuation bytes are still due.
      EXPECT_FALSE(is_valid_utf8(std::string(16, 'x') + c.sequence.substr(0, 1))) << c.name;
    }
  }
  EXPECT_TRUE(is_valid_utf8(std::string(16384, 'x')));
}

TEST(Utf8, LossyReplacesEachMalformedByte) {
  EXPECT_EQ(lossy_utf8("caf\xc3\xa9"), "caf\xc3\xa9");
  EXPECT_EQ(lossy_utf8(std::string("a\0b", 3)), std::string("a\0b", 3));
  // The literals are split because a hex escape takes in every hex digit that follows, and b is
  // one.
  EXPECT_EQ(lossy_utf8("a\xff"
                       "b"),
            "a\xef\xbf\xbd"
            "b");
  // A truncated sequence is replaced byte by byte, so these two bytes give two U+FFFD, not one.
  EXPECT_EQ(lossy_utf8("\xe2\x82"), "\xef\xbf\xbd\xef\xbf\xbd");
}

TEST(Utf16, PairsAndUnpairedSurrogates) {
  struct Case {
    const char* name;
    std::vector<std::uint16_t> units;
    // Empty input converts to an empty string, which is distinct from nullopt, the result for
    // unpaired surrogates.
    std::optional<std::string> utf8;
  } cases[] = {
      {"empty", {}, ""},
      {"ASCII and NUL", {'a', 0}, std::string("a\0", 2)},
      {"BMP edges",
       {0x7f, 0x80, 0x7ff, 0x800, 0xd7ff, 0xe000, 0xffff},
       "\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf"},
      {"lowest pair", {0xd800, 0xdc00}, "\xf0\x90\x80\x80"},
      {"highest pair", {0xdbff, 0xdfff}, "\xf4\x8f\xbf\xbf"},
      {"emoji", {0xd83d, 0xde00}, "\xf0\x9f\x98\x80"},
      {"high at end", {'a', 0xd83d}, std::nullopt},
      {"high then ASCII", {0xd83d, 'a'}, std::nullopt},
      {"two highs", {0xd83d, 0xd83d, 0xde00}, std::nullopt},
      {"lone low", {0xde00}, std::nullopt},
      {"low then high", {0xde00, 0xd83d}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(utf16_to_utf8(c.units), c.utf8) << c.name;
}

TEST(Utf16, UnitsOfUtf8RoundTrip) {
  const std::string text = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf";
  std::vector<std::uint16_t> units;
  for_each_utf16_unit(text, [&](std::uint16_t u) { units.push_back(u); });
  // Five characters give seven units, as the last two lie above U+FFFF and take a pair each.
  EXPECT_EQ(units, (std::vector<std::uint16_t>{'a', 0xe9, 0x20ac, 0xd83d, 0xde00, 0xdbff, 0xdfff}));
  EXPECT_EQ(utf16_length(text), units.size());
  EXPECT_EQ(utf16_to_utf8(units), text);

  // Each malformed byte becomes one U+FFFD.
  units.clear();
  for_each_utf16_unit(
      "\xe2\x82"
      "a\xff",
      [&](std::uint16_t u) { units.push_back(u); });
  // The 'a' that interrupts the three-byte sequence is kept as itself.
  EXPECT_EQ(units, (std::vector<std::uint16_t>{0xfffd, 0xfffd, 'a', 0xfffd}));
  EXPECT_EQ(utf16_length("\xe2\x82"
                         "a\xff"),
            4u);
}

}  // namespace
}  // namespace zorvane::common
