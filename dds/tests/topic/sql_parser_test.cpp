// The filter language's parser: the trees of both forms, every error text, the refusal of text
// after a complete expression, the nesting bound and the parameter check.
#include "dcps/topic/sql/parser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "topic/sql_tree_text.hpp"

namespace zorvane::dcps::topic::sql {
namespace {

using test::repeated;
using test::tree_text;

// Runs the parser and folds both outcomes into one string: the tree on success, the error text
// behind "error: " on failure. The tables below can then hold one expected text per case, and a
// parse that fails where a tree was due shows its reason in the mismatch.
std::string parsed(std::string_view text, bool query_form) {
  auto expression = parse_sql_expression(text, query_form);
  if (!expression) return "error: " + expression.error();
  return tree_text(*expression);
}

// One input and the full text that parsed() must give for it; the form is fixed by the test that
// owns the table.
struct Case {
  std::string text;
  std::string result;
};

// Carries the form along with the text, because the same text can be right in one form and wrong
// in the other: "ORDER BY x" parses as a query but is an error as a filter.
struct FormCase {
  std::string text;
  bool query_form;
  std::string error;
};

TEST(SqlParser, FilterForm) {
  // The parentheses in the expected texts show the grouping: AND binds tighter than OR, chains
  // lean to the left, and NOT covers just the predicate or parenthesis after it, so "NOT a = 1 AND
  // b = 2" negates only a = 1. Braces mark parentheses that were written in the input and stay as
  // nodes of the tree. A quoted text of one character becomes a CharValue, a longer one a string.
  // SELECT is accepted here too, though query_form is false.
  const std::vector<Case> cases = {
      {"a = 1 OR b = 2 AND NOT c = 3", "filter: (a = 1 OR (b = 2 AND NOT c = 3))"},
      {"a = 1 OR b = 2 OR c = 3", "filter: ((a = 1 OR b = 2) OR c = 3)"},
      {"a = 1 AND b = 2 AND c = 3", "filter: ((a = 1 AND b = 2) AND c = 3)"},
      {"NOT a = 1 AND b = 2", "filter: (NOT a = 1 AND b = 2)"},
      {"NOT (NOT a = 1)", "filter: NOT {NOT a = 1}"},
      {"(a = 1 OR b = 2) AND c <> 'xy'", "filter: ({(a = 1 OR b = 2)} AND c <> xy)"},
      {"5 < x", "filter: 5 < x"},
      {"a.b >= %3 and c <= 1.5", "filter: (a.b >= Parameter(3) AND c <= FloatValue(1.5))"},
      {"a = 'c'", "filter: a = CharValue('c')"},
      {"x BETWEEN 1 AND 5 AND b = 2", "filter: (x BETWEEN 1 AND 5 AND b = 2)"},
      {"x NOT BETWEEN %0 AND %1", "filter: x NOT BETWEEN Parameter(0) AND Parameter(1)"},
      {"'quoted' BETWEEN 1 AND 2", "filter: quoted BETWEEN 1 AND 2"},
      {"NOT x BETWEEN 1 AND 2", "filter: NOT x BETWEEN 1 AND 2"},
      {"name LIKE 'A%'", "filter: name LIKE A% /^A.*$/"},
      {"name like 'a_c%'", "filter: name LIKE a_c% /^a.c.*$/"},
      {"name LIKE ''", "filter: name LIKE  /^$/"},
      {"name LIKE other", "filter: name LIKE other /^other$/"},
      // Only % and _ are wildcards: every other character stands for itself.
      {"name LIKE 'a.b*'", "filter: name LIKE a.b* /^a\\.b\\*$/"},
      {"name LIKE 'f(x'", "filter: name LIKE f(x /^f\\(x$/"},
      {"name LIKE '(x'", "filter: name LIKE (x /^\\(x$/"},
      {"SELECT * FROM T WHERE a = 1;", "select * from T where a = 1"},
      {"SELECT a AS x, b y FROM T NATURAL JOIN U", "select [a AS x, b y] from T NATURAL JOIN U"},
      {"select a from 'My Topic' natural inner join U inner natural join V",
       "select [a] from My Topic NATURAL INNER JOIN U INNER NATURAL JOIN V"},
  };
  for (const Case& c : cases) EXPECT_EQ(parsed(c.text, false), c.result) << c.text;
}

TEST(SqlParser, QueryForm) {
  // In the query form both the condition and the ORDER BY are optional, so empty or blank text is
  // a valid query, printed with "-" for each absent part. A text that starts with SELECT gives the
  // same topic tree as in the filter form.
  const std::vector<Case> cases = {
      {"", "query: - order by -"},
      {"  ", "query: - order by -"},
      {"x > %0 ORDER BY x, y", "query: x > Parameter(0) order by [x, y]"},
      {"x > 0 order by y", "query: x > 0 order by [y]"},
      {"ORDER BY x", "query: - order by [x]"},
      {"a = 1", "query: a = 1 order by -"},
      {"SELECT * FROM T", "select * from T"},
  };
  for (const Case& c : cases) EXPECT_EQ(parsed(c.text, true), c.result) << c.text;
}

TEST(SqlParser, Errors) {
  // The error for input that ends where an operand is due. The Eof token carries an empty string
  // as its value, which is why the message ends in String("").
  const std::string eof_operand =
      "error: Expected parameter, but found token type: Eof, value: String(\"\")";
  // Some refusals follow from how tokens are read. In "a == 1" the second "=" stands where the
  // operand should be. NOT takes no bare NOT after it, while "NOT (NOT a = 1)" parses. LIKE 'A' is
  // refused because one quoted character is a CharValue and not a string, yet the empty pattern ''
  // is a string and passes in the FilterForm test.
  const std::vector<FormCase> cases = {
      {"", false, "error: Expected condition for filter expression"},
      {"ORDER BY x", false, "error: Expected condition for filter expression"},
      {"ORDER x", true, "error: Expected BY after ORDER"},
      {"ORDER BY", true, "error: Expected Identifier, got Eof"},
      {"ORDER BY x,", true, "error: Expected Identifier, got Eof"},
      {"ORDER BY 'x'", true, "error: Expected Identifier, got CharValue"},
      {"(a = 1", false, "error: Expected RightParen, got Eof"},
      {"a =", false, eof_operand},
      {"a == 1", false,
       "error: Expected parameter, but found token type: Equal, value: String(\"=\")"},
      {"a 1", false, "error: Expected comparison operator"},
      {"a", false, "error: Expected comparison operator"},
      {"NOT NOT a = 1", false,
       "error: Expected parameter, but found token type: Not, value: String(\"NOT\")"},
      {"a NOT LIKE 'x%'", false, "error: Expected Between, got Like"},
      {"5 BETWEEN 1 AND 9", false, "error: BETWEEN predicate requires field name on left side"},
      {"5 NOT BETWEEN 1 AND 9", false, "error: BETWEEN predicate requires field name on left side"},
      {"%0 BETWEEN 1 AND 9", false, "error: BETWEEN predicate requires field name on left side"},
      // The bounds are read, and their errors reported, before the left side is checked.
      {"5 BETWEEN 1 AND", false, eof_operand},
      {"x BETWEEN 1 OR 2", false, "error: Expected And, got Or"},
      {"name LIKE 'A'", false, "error: LIKE pattern must be a string"},
      {"name LIKE %0", false, "error: LIKE pattern must be a string"},
      {"name LIKE 5", false, "error: LIKE pattern must be a string"},
      {"SELECT * FROM T INNER JOIN U", false, "error: Expected Natural, got Join"},
      {"SELECT FROM T", false, "error: Expected Identifier, got From"},
      {"SELECT * FROM 5", false, "error: Expected topic name (Identifier or String)"},
      {"SELECT * FROM T NATURAL U", false, "error: Expected Join, got Identifier"},
      {"SELECT a AS FROM T", false, "error: Expected Identifier, got From"},
      {"SELECT * FROM T WHERE", false, eof_operand},
      // Lexer errors come through as they are.
      {"a != 1", false, "error: Unknown char: !"},
      {"%100", true,
       "error: A parameter is of the form %n, where n represents a natural number (zero "
       "included) smaller than 100."},
  };
  for (const FormCase& c : cases) EXPECT_EQ(parsed(c.text, c.query_form), c.error) << c.text;
}

TEST(SqlParser, TextAfterACompleteExpressionIsRefused) {
  // Each text starts with something complete, after which one token too many follows; the message
  // names that token. For ")" and "= 1" the complete part is the empty query, so these need the
  // query form: the filter form would ask for a condition instead. ORDER BY is refused after a
  // filter, and after a SELECT even when the query form is asked for.
  const std::vector<FormCase> cases = {
      {"a = 1 AMD b = 2", false, "error: Expected Eof, got Identifier"},
      {"a = 1 ) OR b = 2", false, "error: Expected Eof, got RightParen"},
      {"a = 1 ORDER BY a", false, "error: Expected Eof, got OrderBy"},
      {"a = 1 b = 2", false, "error: Expected Eof, got Identifier"},
      {")", true, "error: Expected Eof, got RightParen"},
      {"= 1", true, "error: Expected Eof, got Equal"},
      {"x > 0 ORDER BY y z", true, "error: Expected Eof, got Identifier"},
      {"SELECT * FROM T ORDER BY x", true, "error: Expected Eof, got OrderBy"},
      {"SELECT * FROM T; x", false, "error: Expected Eof, got Identifier"},
      {"SELECT * FROM T;;", false, "error: Expected Eof, got Semicolon"},
  };
  for (const FormCase& c : cases) EXPECT_EQ(parsed(c.text, c.query_form), c.error) << c.text;
  // The SELECT form may end with one ";" or without.
  EXPECT_EQ(parsed("SELECT * FROM T;", false), "select * from T");
}

TEST(SqlParser, NestingIsBounded) {
  // The message spells the bound as 256, while the inputs below are sized from kMaxSqlNesting; the
  // two have to agree.
  const std::string too_deep = "error: Expression nested too deeply: more than 256 levels";
  const std::size_t limit = kMaxSqlNesting;
  // Exactly at the limit the text still parses. Only the first 9 characters, "filter: {", are
  // compared, enough to tell a tree from an error without writing out all the braces.
  EXPECT_EQ(parsed(repeated("(", limit) + "a = 1" + repeated(")", limit), false).substr(0, 9),
            "filter: {");
  EXPECT_EQ(parsed(repeated("(", limit + 1) + "a = 1" + repeated(")", limit + 1), false), too_deep);
  // Each "NOT (" costs two levels, one for NOT and one for the parenthesis, so limit / 2 units
  // reach the bound exactly: 128 units make 256 levels.
  EXPECT_EQ(parsed(repeated("NOT (", limit / 2) + "a = 1" + repeated(")", limit / 2), false)
                .substr(0, 12),
            "filter: NOT ");
  // One unit more, 129 of them or 258 levels, goes over the bound.
  EXPECT_EQ(
      parsed(repeated("NOT (", limit / 2 + 1) + "a = 1" + repeated(")", limit / 2 + 1), false),
      too_deep);
  // Joins nest too.
  EXPECT_EQ(parsed("SELECT * FROM T" + repeated(" NATURAL JOIN T", limit + 1), false), too_deep);
  // Long AND/OR chains are no nesting.
  std::string chain = "a = 0";
  // Odd numbers append OR and even ones AND: a = 0 OR a = 1 AND a = 2 OR a = 3 and so on up to a =
  // 4999. Chains of both operators are thus far longer than the nesting limit, and the parser must
  // not count their links as levels.
  for (int i = 1; i < 5000; ++i) chain += (i % 2 ? " OR a = " : " AND a = ") + std::to_string(i);
  // The ORs group to the left, so the printed tree opens with a run of parentheses, of which two
  // are checked.
  EXPECT_EQ(parsed(chain, false).substr(0, 10), "filter: ((");
}

TEST(SqlParser, CheckExpressionParameters) {
  struct ParamCase {
    std::string text;
    std::size_t count;
    std::string result;
  };
  // An index is valid when it is below the count: with 2 parameters %1 passes and %2 fails. The
  // parameter reported is the first one met from left to right, not the smallest or largest: "a =
  // %5 OR b = %3" names %5, while "a = %0 OR b = %3 OR c = %4" skips the valid %0 and names %3.
  // BETWEEN looks at its low bound before its high one.
  const std::vector<ParamCase> cases = {
      {"a = %1", 2, "ok"},
      {"a = %2", 2, "Parameter %2 not found: only 2 parameters provided"},
      {"a = %5 OR b = %3", 1, "Parameter %5 not found: only 1 parameters provided"},
      {"a = %0 OR b = %3 OR c = %4", 1, "Parameter %3 not found: only 1 parameters provided"},
      {"x BETWEEN %0 AND %3", 2, "Parameter %3 not found: only 2 parameters provided"},
      {"x NOT BETWEEN %4 AND %3", 0, "Parameter %4 not found: only 0 parameters provided"},
      {"NOT (%4 = a)", 0, "Parameter %4 not found: only 0 parameters provided"},
      {"%9 = %8", 8, "Parameter %9 not found: only 8 parameters provided"},
      {"a = 1 AND b = 'x'", 0, "ok"},
  };
  for (const ParamCase& c : cases) {
    auto expression = parse_sql_expression(c.text, false);
    // Stops the test before the dereference below. A filter that parsed has a condition, so
    // condition() is not null there.
    ASSERT_TRUE(expression) << c.text;
    const auto checked = check_expression_parameters(*expression->condition(), c.count);
    EXPECT_EQ(checked ? std::string("ok") : checked.error(), c.result) << c.text;
  }
  // An expression without a condition has nothing to check.
  auto order_only = parse_sql_expression("ORDER BY x", true);
  // A query with only ORDER BY parses, but its condition() is null, so callers must test the
  // pointer before they hand the condition to check_expression_parameters.
  ASSERT_TRUE(order_only);
  EXPECT_EQ(order_only->condition(), nullptr);
}

}  // namespace
}  // namespace zorvane::dcps::topic::sql
