// The filter language's lexer: tokens, values and character positions of the edge cases, and
// its errors.
#include "dcps/topic/sql/lexer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvane::dcps::topic::sql {
namespace {

// Each token as "<kind> <value>@<position>", or the error text.
std::vector<std::string> lexed(std::string_view text) {
  auto tokens = Lexer::tokenize(text);
  // The error becomes a one-element list, so token lists and errors are compared through the same
  // type.
  if (!tokens) return {"error: " + tokens.error()};
  std::vector<std::string> out;
  for (const Token& t : *tokens) {
    // The kind and the value are both shown because they can differ in what they tell: a name and
    // a quoted text both hold a String, and a one-character quoted text holds a CharValue.
    out.push_back(std::string(token_kind_name(t.kind)) + " " + t.value.debug_string() + "@" +
                  std::to_string(t.position));
  }
  return out;
}

using Lines = std::vector<std::string>;

TEST(SqlLexer, TokensOfTheEdgeCases) {
  struct Case {
    std::string text;
    Lines tokens;
  };
  // A sign belongs to a number that starts there, as in `x=-5`, but inside a name it is part of
  // the name, as in `x-5`. There is no escape for a quote: `'it''s'` is the text "it" followed by
  // the character 's'. A missing closing quote lets the text run to the end. The hexadecimal
  // prefix needs a small x, so `0X1F` is 0 and then a name. A second dot starts a new number:
  // `1.5.5` is 1.5 and 0.5. ORDER and BY give one OrderBy token apiece, and keywords keep their
  // spelling but must fill the whole word, so `and.x` is a name.
  const std::vector<Case> cases = {
      {"", {"Eof String(\"\")@0"}},
      {" \t\r\n\v\f", {"Eof String(\"\")@6"}},
      // Unicode spaces: next line, no-break space, ideographic space, line separator.
      {"\xc2\x85\xc2\xa0\xe3\x80\x80\xe2\x80\xa8x",
       {"Identifier String(\"x\")@4", "Eof String(\"\")@5"}},
      {"a>=%0",
       {"Identifier String(\"a\")@0", "GreaterEqual String(\">=\")@1", "Parameter Parameter(0)@3",
        "Eof String(\"\")@5"}},
      {"%99 %007", {"Parameter Parameter(99)@0", "Parameter Parameter(7)@4", "Eof String(\"\")@8"}},
      {"x=-5",
       {"Identifier String(\"x\")@0", "Equal String(\"=\")@1", "IntegerValue IntegerValue(-5)@2",
        "Eof String(\"\")@4"}},
      {"x-5", {"Identifier String(\"x-5\")@0", "Eof String(\"\")@3"}},
      {"'a'", {"CharValue CharValue('a')@0", "Eof String(\"\")@3"}},
      {"''", {"String String(\"\")@0", "Eof String(\"\")@2"}},
      {"'ab", {"String String(\"ab\")@0", "Eof String(\"\")@3"}},
      {"'it''s'", {"String String(\"it\")@0", "CharValue CharValue('s')@4", "Eof String(\"\")@7"}},
      // One character of two bytes is a text, and positions after it count characters.
      {"'\xc3\xa9' '\xc3\xa9t\xc3\xa9' x",
       {"String String(\"\xc3\xa9\")@0", "String String(\"\xc3\xa9t\xc3\xa9\")@4",
        "Identifier String(\"x\")@10", "Eof String(\"\")@11"}},
      {"0x1F 0x1f -0x1F",
       {"IntegerValue IntegerValue(31)@0", "IntegerValue IntegerValue(31)@5",
        "IntegerValue IntegerValue(-31)@10", "Eof String(\"\")@15"}},
      {"0X1F",
       {"IntegerValue IntegerValue(0)@0", "Identifier String(\"X1F\")@1", "Eof String(\"\")@4"}},
      {"1.5e3 .25 1. 2E-2",
       {"FloatValue FloatValue(1500.0)@0", "FloatValue FloatValue(0.25)@6",
        "FloatValue FloatValue(1.0)@10", "FloatValue FloatValue(0.02)@13", "Eof String(\"\")@17"}},
      {"1.5.5",
       {"FloatValue FloatValue(1.5)@0", "FloatValue FloatValue(0.5)@3", "Eof String(\"\")@5"}},
      {"12abc",
       {"IntegerValue IntegerValue(12)@0", "Identifier String(\"abc\")@2", "Eof String(\"\")@5"}},
      {"170141183460469231731687303715884105727",
       {"IntegerValue IntegerValue(170141183460469231731687303715884105727)@0",
        "Eof String(\"\")@39"}},
      {"order BY Order bY",
       {"OrderBy String(\"order\")@0", "OrderBy String(\"BY\")@6", "OrderBy String(\"Order\")@9",
        "OrderBy String(\"bY\")@15", "Eof String(\"\")@17"}},
      {"name.first and.x",
       {"Identifier String(\"name.first\")@0", "Identifier String(\"and.x\")@11",
        "Eof String(\"\")@16"}},
      {"a<>b<=c<d>e",
       {"Identifier String(\"a\")@0", "NotEqual String(\"<>\")@1", "Identifier String(\"b\")@3",
        "LessEqual String(\"<=\")@4", "Identifier String(\"c\")@6", "Less String(\"<\")@7",
        "Identifier String(\"d\")@8", "Greater String(\">\")@9", "Identifier String(\"e\")@10",
        "Eof String(\"\")@11"}},
      {"(,;*).",
       {"LeftParen String(\"(\")@0", "Comma String(\",\")@1", "Semicolon String(\";\")@2",
        "Asterisk String(\"*\")@3", "RightParen String(\")\")@4", "Dot String(\".\")@5",
        "Eof String(\"\")@6"}},
      {"Select FROM where AS between NATURAL join Inner LIKE Not oR aNd",
       {"Select String(\"Select\")@0", "From String(\"FROM\")@7", "Where String(\"where\")@12",
        "As String(\"AS\")@18", "Between String(\"between\")@21", "Natural String(\"NATURAL\")@29",
        "Join String(\"join\")@37", "Inner String(\"Inner\")@42", "Like String(\"LIKE\")@48",
        "Not String(\"Not\")@53", "Or String(\"oR\")@57", "And String(\"aNd\")@60",
        "Eof String(\"\")@63"}},
      {"_x TRUE",
       {"Identifier String(\"_x\")@0", "Identifier String(\"TRUE\")@3", "Eof String(\"\")@7"}},
  };
  // The whole list is compared, so a surplus token fails as well, and so does a missing Eof at the
  // end.
  for (const Case& c : cases) EXPECT_EQ(lexed(c.text), c.tokens) << c.text;
}

TEST(SqlLexer, Errors) {
  // The digits read after the percent sign are appended to this text. In `% 0` the space ends them
  // at once, so nothing is appended. Twenty nines do not fit 64 bits and fail here, before the
  // range is looked at.
  const std::string conversion = "error: Parameter value could not be converted to an index: %";
  // The limit applies to the value and not to the number of digits: `%0100` is refused as 100,
  // while `%007` reads as 7 in the test above.
  const std::string range =
      "error: A parameter is of the form %n, where n represents a natural number (zero "
      "included) smaller than 100.";
  struct Case {
    std::string text;
    std::string error;
  };
  // A lone sign has to be followed directly by the number, so `- 5` and the first dash of `--` are
  // both refused. `1e5e2` is taken as one malformed number and not split into two tokens. The two
  // largest inputs are both 2^127, one above the highest signed 128-bit integer, written in
  // decimal and in hexadecimal.
  const std::vector<Case> cases = {
      {"a >= % 0", conversion},
      {"%", conversion},
      {"%99999999999999999999", conversion + "99999999999999999999"},
      {"%100", range},
      {"%0100", range},
      {"x = - 5", "error: Invalid char: -"},
      {"+x", "error: Invalid char: +"},
      {"a != 1", "error: Unknown char: !"},
      {"caf\xc3\xa9 = 1", "error: Unknown char: \xc3\xa9"},
      {"\"a\" = 1", "error: Unknown char: \""},
      {"a = 1 -- comment", "error: Invalid char: -"},
      // Numbers that do not read are refused, not taken as 0.
      {"x = 1e", "error: Invalid number: 1e"},
      {"x = 1e5e2", "error: Invalid number: 1e5e2"},
      {"x = 0x", "error: Invalid number: 0x"},
      {"x = -0x", "error: Invalid number: -0x"},
      {"x = 170141183460469231731687303715884105728",
       "error: Invalid number: 170141183460469231731687303715884105728"},
      {"x = 0x80000000000000000000000000000000",
       "error: Invalid number: 0x80000000000000000000000000000000"},
      // Not UTF-8: a stray continuation byte, a lead byte cut off at the end, a surrogate.
      {"'\x80'", "error: Expression is not valid UTF-8"},
      {"x = 'a\xc3", "error: Expression is not valid UTF-8"},
      {"'\xed\xa0\x80'", "error: Expression is not valid UTF-8"},
  };
  // The expected list has the error as its single element: tokens read before the faulty place,
  // such as `x` and `=`, are not returned.
  for (const Case& c : cases) EXPECT_EQ(lexed(c.text), Lines{c.error}) << c.text;
  // The lowest integer still reads.
  EXPECT_EQ(lexed("-170141183460469231731687303715884105728")[0],
            "IntegerValue IntegerValue(-170141183460469231731687303715884105728)@0");
}

TEST(SqlLexer, TextWithANulByteIsNotCutThere) {
  // The length 7 is given because a std::string made from the bare literal would end at the NUL.
  // Position 6 for `x` shows that the NUL is counted as a character like the others.
  EXPECT_EQ(
      lexed(std::string("'a\0b' x", 7)),
      (Lines{"String String(\"a\\0b\")@0", "Identifier String(\"x\")@6", "Eof String(\"\")@7"}));
  // Outside quotes a NUL is an unknown character and not the end of the text. The expected message
  // needs the counted constructor for the same reason as the input.
  EXPECT_EQ(lexed(std::string("x \0", 3)), Lines{"error: Unknown char: " + std::string(1, '\0')});
}

}  // namespace
}  // namespace zorvane::dcps::topic::sql
