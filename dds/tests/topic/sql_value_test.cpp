// The filter language's value type: its order, the reading of parameter texts and the text
// forms that error messages show.
#include "infrastructure/sql_value.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace zorvane::infrastructure {
namespace {

// These helpers keep the tables short and fix the kind of each value: the __int128 parameter
// widens a plain int literal before the SqlValue is built.
SqlValue integer(__int128 v) { return SqlValue(v); }
SqlValue text(std::string v) { return SqlValue(std::move(v)); }
SqlValue character(char32_t c) { return SqlValue(CharValue{c}); }
// A type of std::nullopt stands for an enumerated value written without its type name.
SqlValue enumerated(std::optional<std::string> type, std::string value) {
  return SqlValue(EnumeratedValue{std::move(type), std::move(value)});
}
SqlValue parameter(std::uint32_t i) { return SqlValue(Parameter{i}); }
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Names the result so that a failed case prints a word. A weak ordering has no unordered state, so
// whatever is neither less nor greater is equivalent.
const char* order_name(std::weak_ordering o) {
  if (o == std::weak_ordering::less) return "Less";
  if (o == std::weak_ordering::greater) return "Greater";
  return "Equal";
}

TEST(SqlValueCmp, RankOfKindsAndOrderWithinThem) {
  struct Case {
    SqlValue a;
    SqlValue b;
    const char* expected;
  };
  // The rank runs integer, float, string, character, and then parameters and enumerated values
  // together at the top. Integer 2 is therefore less than 1.5, and -1e300 is greater than 5. Two
  // parameters are equal whatever their index, and so are a parameter and an enumerated value.
  // Enumerated values compare by value alone, the type name being ignored: X with B is above Y
  // with A.
  const std::vector<Case> cases = {
      // Across kinds: the rank, never a numeric promotion.
      {integer(2), SqlValue(1.5), "Less"},
      {SqlValue(1.0), text("a"), "Less"},
      {text("z"), character(U'a'), "Less"},
      {character(U'a'), parameter(0), "Less"},
      {character(U'a'), enumerated(std::nullopt, "A"), "Less"},
      {parameter(3), parameter(7), "Equal"},
      {parameter(3), enumerated("T", "X"), "Equal"},
      {enumerated(std::nullopt, "X"), parameter(0), "Equal"},
      {SqlValue(-1e300), integer(5), "Greater"},
      // Within a kind.
      {text("ab"), text("abc"), "Less"},
      {text("B"), text("a"), "Less"},
      {text("\xc3\xa9"), text("z"), "Greater"},  // bytewise: 0xC3 above 'z'
      {SqlValue(kNaN), SqlValue(1.0), "Equal"},
      {SqlValue(1.0), SqlValue(kNaN), "Equal"},
      {SqlValue(-0.0), SqlValue(0.0), "Equal"},
      {enumerated("X", "B"), enumerated("Y", "A"), "Greater"},
      {enumerated(std::nullopt, "A"), enumerated("T", "A"), "Equal"},
      {character(U'\u00e9'), character(U'z'), "Greater"},
      {integer(std::numeric_limits<__int128>::min()), integer(-1), "Less"},
  };
  for (const Case& c : cases) {
    // Both sides are C strings, so this has to compare characters; a plain equality check would
    // compare addresses. Only a.cmp(b) is tried, so a case that matters in both directions is
    // listed twice.
    EXPECT_STREQ(order_name(c.a.cmp(c.b)), c.expected)
        << c.a.debug_string() << " vs " << c.b.debug_string();
  }
}

TEST(SqlValueResolve, ParameterTexts) {
  const std::vector<std::string> params = {"42", "-7", "3.25", "x", "abc", "", "'q'"};
  struct Case {
    std::uint32_t index;
    SqlValue expected;
  };
  // The text alone decides the kind: a number, a single character or else a string. The empty text
  // is an empty string, and quotes are not stripped, so 'q' stays a string of three characters.
  const std::vector<Case> cases = {
      {0, integer(42)}, {1, integer(-7)}, {2, SqlValue(3.25)}, {3, character(U'x')},
      {4, text("abc")}, {5, text("")},    {6, text("'q'")},
  };
  for (const Case& c : cases) {
    auto value = parameter(c.index).resolve(params);
    ASSERT_TRUE(value) << c.index;
    EXPECT_TRUE(*value == c.expected) << c.index << ": " << value->debug_string();
  }
  // With 7 parameters, index 7 is the first one past the end.
  auto missing = parameter(7).resolve(params);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), DdsError::Kind::Error);
  EXPECT_EQ(missing.error().message(), "Parameter at index 7 not found");
  // Values other than parameters are their own value.
  auto same = text("field").resolve({});
  ASSERT_TRUE(same);
  EXPECT_TRUE(*same == text("field"));
}

TEST(SqlValueResolve, WhatEachTextReadsAs) {
  struct Case {
    std::string text;
    SqlValue expected;
  };
  // Numbers come before characters: "5" is an integer although it is one character long, while "+"
  // is no number and becomes a character. An integer too large for __int128 falls back to a float,
  // as the 40-digit text does, yet both ends of the range stay exact. Length counts in characters
  // and not bytes, so the two bytes of U+00E9 make one character. Blanks, hexadecimal and an
  // unfinished exponent leave the text a string.
  const std::vector<Case> cases = {
      {"+5", integer(5)},
      {"5", integer(5)},
      {"5.0", SqlValue(5.0)},
      {".5", SqlValue(0.5)},
      {"5.", SqlValue(5.0)},
      {"2e10", SqlValue(2e10)},
      {"-Infinity", SqlValue(-std::numeric_limits<double>::infinity())},
      {"INF", SqlValue(std::numeric_limits<double>::infinity())},
      {"\xc3\xa9", character(U'\u00e9')},
      {"1234567890123456789012345678901234567890",
       SqlValue(1234567890123456789012345678901234567890.0)},
      {"170141183460469231731687303715884105727", integer(std::numeric_limits<__int128>::max())},
      {"-170141183460469231731687303715884105728", integer(std::numeric_limits<__int128>::min())},
      {"0x1F", text("0x1F")},
      {" 5", text(" 5")},
      {"5 ", text("5 ")},
      {"+", character(U'+')},
      {"1e", text("1e")},
      {"--5", text("--5")},
      {"\xff", text("\xff")},  // one byte, but no character
  };
  for (const Case& c : cases) {
    auto value = parameter(0).resolve(std::vector<std::string>{c.text});
    ASSERT_TRUE(value) << c.text;
    EXPECT_TRUE(*value == c.expected) << c.text << ": " << value->debug_string();
  }
  // Kept out of the table because a NaN is not equal to itself; kind and value are checked
  // separately instead.
  auto nan = parameter(0).resolve(std::vector<std::string>{"nan"});
  ASSERT_TRUE(nan && std::holds_alternative<double>(*nan));
  EXPECT_TRUE(std::isnan(std::get<double>(*nan)));
}

TEST(SqlValueText, DiagnosticForms) {
  struct Case {
    SqlValue value;
    const char* text;
  };
  // Escaping depends on the quotes around the value: a character escapes ' but not ", a string
  // escapes " but not '. Backslashes and control characters are escaped, while a printable
  // character beyond ASCII appears as itself. A whole float keeps its ".0", which sets 1.0 apart
  // from the integer 1.
  const std::vector<Case> cases = {
      {integer(-5), "IntegerValue(-5)"},
      {integer(std::numeric_limits<__int128>::min()),
       "IntegerValue(-170141183460469231731687303715884105728)"},
      {SqlValue(1.0), "FloatValue(1.0)"},
      {SqlValue(0.1), "FloatValue(0.1)"},
      {SqlValue(-2.5), "FloatValue(-2.5)"},
      {SqlValue(1e100), "FloatValue(1e+100)"},
      {SqlValue(kNaN), "FloatValue(NaN)"},
      {SqlValue(std::numeric_limits<double>::infinity()), "FloatValue(inf)"},
      {SqlValue(-std::numeric_limits<double>::infinity()), "FloatValue(-inf)"},
      {character(U'a'), "CharValue('a')"},
      {character(U'\''), "CharValue('\\'')"},
      {character(U'"'), "CharValue('\"')"},
      {character(U'\n'), "CharValue('\\n')"},
      {character(U'\u00e9'), "CharValue('\xc3\xa9')"},
      {text("abc"), "String(\"abc\")"},
      {text("a\"b"), "String(\"a\\\"b\")"},
      {text("it's\\\t"), "String(\"it's\\\\\\t\")"},
      {text(""), "String(\"\")"},
      {enumerated(std::nullopt, "RED"), "EnumeratedValue { type_name: None, value: \"RED\" }"},
      {enumerated("T", "RED"), "EnumeratedValue { type_name: Some(\"T\"), value: \"RED\" }"},
      {parameter(0), "Parameter(0)"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value.debug_string(), c.text);
}

TEST(SqlValueText, FloatFormReadsBack) {
  // The shortest digits: they read back to the very same float.
  for (double d : {0.1 + 0.2, 1.0 / 3.0, 5e-324, 1.7976931348623157e308, 123456789.0, 1e16}) {
    const std::string form = SqlValue(d).debug_string();
    // Strips the wrapper: "FloatValue(" is 11 characters, and the closing parenthesis makes 12.
    const std::string digits = form.substr(11, form.size() - 12);
    // Exact equality is meant here. The inputs include the smallest subnormal and the largest
    // finite double, and 0.1 + 0.2, which needs 17 digits to read back as itself.
    EXPECT_EQ(std::strtod(digits.c_str(), nullptr), d) << form;
    // A float must not look like an integer: 123456789.0 needs a point or an exponent in its text.
    EXPECT_NE(digits.find_first_of(".e"), std::string::npos) << form;
  }
}

}  // namespace
}  // namespace zorvane::infrastructure
