// LIKE patterns: only % and _ are wildcards, the shapes matched without the engine answer as the
// engine does, and the memory cap.
#include "dcps/topic/sql/like_pattern.hpp"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <string>
#include <vector>

namespace zorvane::dcps::topic::sql {
namespace {

LikePattern compiled(std::string_view pattern) {
  auto p = LikePattern::compile(pattern);
  EXPECT_TRUE(p) << pattern << ": " << p.error();
  return p ? *p : LikePattern();
}

TEST(SqlLike, OnlyPercentAndUnderscoreAreWildcards) {
  for (const char* special : {".", "*", "+", "?", "(", ")", "[", "]", "{", "}", "|", "^", "$", "\\",
                              "\\d", "(?i)", "a{2}", "[a-z]"}) {
    const std::string s(special);
    const LikePattern p = compiled("x" + s + "%");
    EXPECT_TRUE(p.matches("x" + s)) << s;
    EXPECT_TRUE(p.matches("x" + s + "tail")) << s;
    EXPECT_FALSE(p.matches("xQ")) << s;
    EXPECT_FALSE(p.matches("x")) << s;
    const LikePattern q = compiled("%" + s + "_");  // through the engine
    EXPECT_TRUE(q.matches("ab" + s + "c")) << s;
    EXPECT_FALSE(q.matches("abQc")) << s;
  }
  EXPECT_FALSE(compiled("a.b").matches("axb"));
  EXPECT_TRUE(compiled("a.b").matches("a.b"));
  EXPECT_TRUE(compiled("a_b").matches("axb"));
  EXPECT_TRUE(compiled("f(x").matches("f(x"));
  EXPECT_TRUE(compiled("%(x%").matches("f(x)"));
  // "_" is one character, of any length in bytes; nothing matches a line feed.
  EXPECT_TRUE(
      compiled("_b").matches("\xc3\xa9"
                             "b"));
  EXPECT_FALSE(
      compiled("__b").matches("\xc3\xa9"
                              "b"));
  EXPECT_FALSE(compiled("a_b").matches("a\nb"));
  EXPECT_TRUE(compiled("a\n%").matches("a\nb"));
  EXPECT_EQ(compiled("a\n%").regex(), "^a\\\n.*$");
  EXPECT_EQ(LikePattern().regex(), "");
  EXPECT_FALSE(LikePattern().matches(""));
}

TEST(SqlLike, PatternsBeyondTheMemoryCapAreRefused) {
  auto wide = LikePattern::compile(std::string(100'000, '_'));
  ASSERT_FALSE(wide);
  EXPECT_EQ(wide.error().rfind("Invalid LIKE pattern: ", 0), 0u) << wide.error();
  // A long literal needs no program, whatever its length.
  const std::string literal(100'000, 'a');
  EXPECT_TRUE(compiled(literal + "%").matches(literal + "b"));
  // Patterns of ordinary length compile, however many wildcards they have.
  EXPECT_TRUE(compiled(std::string(2000, '_')).matches(std::string(2000, 'z')));
}

// The shapes matched without the engine give the engine's answers, byte strings that are no
// UTF-8 included (the engine takes lead bytes C2-F4 with their continuation bytes, encoded
// surrogates among them, and refuses the rest).
TEST(SqlLike, ShapesWithoutTheEngineAnswerAsTheEngine) {
  const std::vector<std::string> patterns = {
      "", "a", "ab", "a%", "%a", "%", "%%", "a%%", "%%a", "\xc3\xa9%", "%\xc3\xa9", "a\n%",
  };
  // Every byte alone, and after each byte of interest (line feed, ASCII and the edges of the
  // lead and continuation ranges) every byte.
  std::vector<std::string> cores;
  for (int b = 0; b < 256; ++b) cores.push_back({static_cast<char>(b)});
  for (int b1 : {0x00, 0x0A, 0x41, 0x7F, 0x80, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0,
                 0xF4, 0xF5, 0xFF}) {
    for (int b2 = 0; b2 < 256; ++b2) {
      cores.push_back({static_cast<char>(b1), static_cast<char>(b2)});
    }
  }
  for (int lead : {0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5}) {
    for (int second : {0x80, 0x8F, 0x90, 0xA0, 0xBF, 0xC0}) {
      for (int third : {0x80, 0xBF, 0x41}) {
        const std::string three = {static_cast<char>(lead), static_cast<char>(second),
                                   static_cast<char>(third)};
        cores.push_back(three);
        cores.push_back(three + "\x80");
        cores.push_back(three + "A");
      }
    }
  }
  RE2::Options options;
  options.set_log_errors(false);
  for (const std::string& pattern : patterns) {
    const LikePattern like = compiled(pattern);
    const RE2 engine(like.regex(), options);
    ASSERT_TRUE(engine.ok()) << like.regex();
    int mismatches = 0;
    for (const std::string& core : cores) {
      for (const std::string& text :
           {core, "a" + core, core + "a", "\xc3\xa9" + core, core + "\xc3\xa9", "a\n" + core}) {
        const bool expected = RE2::FullMatch(text, engine);
        if (like.matches(text) != expected && ++mismatches <= 5) {
          ADD_FAILURE() << "pattern \"" << pattern << "\" on text of " << text.size()
                        << " bytes: engine says " << expected;
        }
      }
    }
    EXPECT_EQ(mismatches, 0) << pattern;
  }
}

}  // namespace
}  // namespace zorvane::dcps::topic::sql
