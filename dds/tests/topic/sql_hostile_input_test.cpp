// Filter expressions from outside: deep nesting gives an error, long chains neither overflow
// the stack when parsed, checked, evaluated or freed, LIKE stays linear in the text, and one
// compiled pattern serves many threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "dcps/topic/sql/evaluator.hpp"
#include "dcps/topic/sql/like_pattern.hpp"
#include "dcps/topic/sql/parser.hpp"
#include "topic/sql_tree_text.hpp"

namespace zorvane::dcps::topic::sql {
namespace {

using infrastructure::Parameter;
using test::repeated;

TEST(SqlHostileInput, DeepNestingIsAnErrorNotACrash) {
  const std::string too_deep = "Expression nested too deeply: more than 256 levels";
  for (const std::string& unit : {std::string("("), std::string("NOT (")}) {
    const std::string text = repeated(unit, 100'000) + "a = 1" + repeated(")", 100'000);
    for (bool query_form : {false, true}) {
      auto parsed = parse_sql_expression(text, query_form);
      ASSERT_FALSE(parsed) << unit;
      EXPECT_EQ(parsed.error(), too_deep) << unit;
    }
  }
  auto nots = parse_sql_expression(repeated("NOT ", 100'000) + "a = 1", false);
  ASSERT_FALSE(nots);
  EXPECT_EQ(nots.error(), "Expected parameter, but found token type: Not, value: String(\"NOT\")");
  auto joins =
      parse_sql_expression("SELECT * FROM T" + repeated(" NATURAL JOIN T", 100'000), false);
  ASSERT_FALSE(joins);
  EXPECT_EQ(joins.error(), too_deep);
}

TEST(SqlHostileInput, LongChainsAreWalkedWithoutRecursion) {
  // 20,000 links in one left spine, with a parameter beyond the list at its far end.
  std::string text = "x = %5";
  for (int i = 0; i < 20'000; ++i) text += (i % 3 ? " OR x = " : " AND x = ") + std::to_string(i);
  {
    auto parsed = parse_sql_expression(text, false);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(check_expression_parameters(*parsed->condition(), 1).error(),
              "Parameter %5 not found: only 1 parameters provided");
    std::size_t asked = 0;
    auto value = [&](std::string_view) -> infrastructure::DdsResult<SqlValue> {
      return SqlValue(__int128{7});
    };
    auto has = [&](std::string_view) {
      ++asked;
      return true;
    };
    const std::vector<std::string> params = {"0", "1", "2", "3", "4", "7"};
    auto result = evaluate_filter(*parsed, FieldAccess(value, has), params);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(asked, 20'001u);  // every comparison, whatever the result so far
    // Copies share the tree; the last owner frees it link by link.
    const SqlExpression copy = *parsed;
    parsed = tl::unexpected(std::string("dropped"));
    EXPECT_TRUE(evaluate_filter(copy, FieldAccess(value, has), params));
  }
}

TEST(SqlHostileInput, LongChainsAreFreedWithoutRecursion) {
  // Built directly: a parse of this size costs more than the test should. Freed by one
  // recursion per link, it would take more stack than a thread has.
  constexpr int kLinks = 300'000;
  const SqlConditionPtr leaf = make_condition(SqlCondition{Predicate{Predicate::Comparison{
      SqlValue(std::string("x")), ComparisonOperator{}, SqlValue(__int128{7})}}});
  SqlCondition chain{Predicate{Predicate::Comparison{
      SqlValue(std::string("x")), ComparisonOperator{}, SqlValue(Parameter{1})}}};
  for (int i = 0; i < kLinks; ++i) {
    chain = SqlCondition{SqlCondition::Logical(make_condition(std::move(chain)),
                                               i % 2 ? LogicalOperator::Or : LogicalOperator::And,
                                               leaf)};
  }
  EXPECT_EQ(check_expression_parameters(chain, 1).error(),
            "Parameter %1 not found: only 1 parameters provided");
  auto value = [](std::string_view) -> infrastructure::DdsResult<SqlValue> {
    return SqlValue(__int128{7});
  };
  auto has = [](std::string_view) { return true; };
  const std::vector<std::string> params = {"0", "7"};
  auto result = evaluate_condition(chain, FieldAccess(value, has), params);
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_TRUE(*result);
}

TEST(SqlHostileInput, LikeIsLinearInTheText) {
  auto parsed = parse_sql_expression("name LIKE '%a%a%a%a%a%a%a%b'", false);
  ASSERT_TRUE(parsed) << parsed.error();
  const auto& predicate = std::get<Predicate>(parsed->condition()->node);
  const LikePattern& pattern = std::get<Predicate::Comparison>(predicate.node).op.pattern;
  auto time_of = [&](std::size_t bytes) {
    const std::string text(bytes, 'a');
    const auto start = std::chrono::steady_clock::now();
    const bool matched = pattern.matches(text);
    const auto spent = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(matched);
    return std::chrono::duration<double>(spent).count();
  };
  time_of(1000);  // the engine's state cache, made on first use
  const double small = time_of(10'000);
  const double large = time_of(100'000);
  // A backtracking matcher needs years for this; the bound is generous for sanitizer builds.
  EXPECT_LT(large, 5.0);
  EXPECT_LT(large, 40 * small + 0.05) << small << " s for 10 KB";
}

TEST(SqlHostileInput, OneCompiledPatternFromManyThreads) {
  auto parsed = parse_sql_expression("name LIKE '%ab_c%' OR name LIKE 'x%'", false);
  ASSERT_TRUE(parsed) << parsed.error();
  const SqlExpression& expression = *parsed;
  const std::vector<std::pair<std::string, bool>> texts = {
      {"zzabXczz", true},
      {"abc", false},
      {"xyz", true},
      {"ab\ncc", false},
      {"__ab\xc3\xa9"
       "c",
       true},
      {"", false},
      {"yab_c", true},
      {"ab", false},
  };
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        const auto& entry = texts[static_cast<std::size_t>(i + t) % texts.size()];
        const std::string& text = entry.first;
        const bool expected = entry.second;
        auto value = [&](std::string_view) -> infrastructure::DdsResult<SqlValue> {
          return SqlValue(text);
        };
        auto has = [](std::string_view path) { return path == "name"; };
        auto result = evaluate_filter(expression, FieldAccess(value, has), {});
        if (!result || *result != expected) ++wrong;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace zorvane::dcps::topic::sql
