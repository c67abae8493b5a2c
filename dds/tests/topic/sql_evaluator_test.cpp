// Filter evaluation: which operands are fields, no short-circuit, numbers across kinds and the
// float tolerance, BETWEEN by kinds, enumerated values, LIKE; then on dynamic data and builtin
// topic samples through their own field access.
#include "dcps/topic/sql/evaluator.hpp"
#include "dcps/topic/sql/prepared_filter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "builtin/topic/subscription_builtin_topic_data.hpp"
#include "dcps/topic/sql/parser.hpp"
#include "dcps/topic/zorvane_data.hpp"
#include "infrastructure/sql_value.hpp"
#include "xtypes/dynamic_type_fixtures.hpp"
#include "xtypes/dynamic_type_support.hpp"
#include "xtypes/type_object_xcdr2_writer.hpp"
#include "xtypes/type_registry.hpp"

namespace zorvane::dcps::topic::sql {
namespace {

using infrastructure::AnyValueRef;
using infrastructure::CharValue;
using infrastructure::DdsResult;
using infrastructure::EnumeratedValue;
using infrastructure::Parameter;
using Params = std::vector<std::string>;

// A sample as a table of fields, logging the names asked of `has_field`. A field in `broken`
// exists but cannot be read.
struct TableSample {
  // The transparent std::less<> lets `find` take a string_view as it is, without first building a
  // std::string.
  std::map<std::string, SqlValue, std::less<>> fields;
  std::vector<std::string> broken;
  // Mutable because `has` is const and still has to record what it was asked. The names stay in
  // the order of the questions, duplicates included.
  mutable std::vector<std::string> asked;

  DdsResult<SqlValue> value(std::string_view path) const {
    // Checked before the table, so a name listed in both places would fail to read rather than
    // return its value.
    for (const std::string& b : broken) {
      if (b == path) return infrastructure::fail_with("cannot read " + b);
    }
    auto it = fields.find(path);
    if (it == fields.end())
      return infrastructure::fail_with("Field not found: " + std::string(path));
    return it->second;
  }
  bool has(std::string_view path) const {
    // Logged before the answer is known, so names that are no field, such as "zz", show up in the
    // log too.
    asked.emplace_back(path);
    for (const std::string& b : broken) {
      // A broken field answers yes. The evaluator therefore goes on to read it and meets the error
      // of `value`, instead of taking the name for a plain text.
      if (b == path) return true;
    }
    return fields.find(path) != fields.end();
  }
};

// Folds the three outcomes true, false and error into one string, so a table of cases needs a
// single comparison and error texts are checked word for word.
std::string result_text(const DdsResult<bool>& r) {
  if (!r) return "error: " + r.error().message();
  return *r ? "true" : "false";
}

std::string evaluated(std::string_view text, const TableSample& sample, const Params& params = {}) {
  // A parse failure comes back with its own prefix, which keeps it apart from an evaluation error
  // in the expected results. The `ORDER BY x` case, which has no condition, goes through this form
  // as well.
  auto expression = parse_sql_expression(text, true);
  if (!expression) return "parse error: " + expression.error();
  auto value = [&](std::string_view path) { return sample.value(path); };
  auto has = [&](std::string_view path) { return sample.has(path); };
  return result_text(evaluate_filter(*expression, FieldAccess(value, has), params));
}

// The same through a filter prepared for the sample's fields and the parameters, which must
// answer alike, errors included; `has_field` is asked only while preparing.
std::string evaluated_prepared(std::string_view text, const TableSample& sample,
                               const Params& params = {}) {
  auto expression = parse_sql_expression(text, true);
  if (!expression) return "parse error: " + expression.error();
  // The parameters are handed over here, so `evaluate_filter` below takes none. A parameter index
  // beyond the list must still surface as the same error text as in the unprepared path, for
  // example `x = %1` with one parameter.
  const PreparedFilter filter(*expression, params,
                              [&](std::string_view path) { return sample.has(path); });
  // Taken after preparing. The sample is shared by the cases of a run and its log keeps growing,
  // so the check below compares against this count and not against zero.
  const std::size_t asked = sample.asked.size();
  auto value = [&](std::string_view path) { return sample.value(path); };
  auto has = [&](std::string_view path) {
    // Fails at the moment of the question and names the path, which the count comparison further
    // down could not tell.
    ADD_FAILURE() << "asked about " << path;
    return sample.has(path);
  };
  auto result = result_text(evaluate_filter(filter, FieldAccess(value, has)));
  EXPECT_EQ(sample.asked.size(), asked);
  return result;
}

SqlValue integer(__int128 v) { return SqlValue(v); }
// Without a type the value prints as `type_name: None` in operand texts, and as 'unknown' where
// two enumerated types are compared.
SqlValue enumerated(std::optional<std::string> type, std::string value) {
  return SqlValue(EnumeratedValue{std::move(type), std::move(value)});
}

// The fields serve all table-driven tests, and expected results depend on their exact values: `a`
// is 0, `x` is 1, and there is no `b`, `zz` or `missing`. Adding a field with one of those names
// would turn expected errors into answers.
TableSample table() {
  TableSample s;
  s.fields = {
      {"a", integer(0)},
      {"x", integer(1)},
      {"f", SqlValue(1.5)},
      {"t", SqlValue(0.5 + std::ldexp(1.0, -53))},  // 2^-53 above 0.5
      {"u", SqlValue(1.0 + std::ldexp(1.0, -52))},  // 2^-52 above 1.0
      {"big", integer((__int128{1} << 53) + 1)},
      {"nan", SqlValue(std::numeric_limits<double>::quiet_NaN())},
      {"name", SqlValue(std::string("abc"))},
      {"n2", SqlValue(std::string("abc"))},
      {"dot", SqlValue(std::string("a.c"))},
      {"lf", SqlValue(std::string("a\nb"))},
      {"c", SqlValue(CharValue{U'q'})},
      {"e1", enumerated("T1", "A")},
      {"e2", enumerated("T2", "A")},
      {"e3", enumerated("T1", "B")},
      {"enone", enumerated(std::nullopt, "A")},
  };
  // The name is not in `fields`, yet `has` says yes to it, so cases using it get "cannot read
  // broken" and not "Field not found".
  s.broken = {"broken"};
  return s;
}

struct EvalCase {
  std::string text;
  std::string result;
  // Last and defaulted, so cases without parameters can leave it out of their braces.
  Params params = {};
};

void run(const std::vector<EvalCase>& cases) {
  const TableSample sample = table();
  for (const EvalCase& c : cases) {
    // Both paths are held to the same expected text. The "prepared: " prefix on the second tells
    // which of the two went wrong.
    EXPECT_EQ(evaluated(c.text, sample, c.params), c.result) << c.text;
    EXPECT_EQ(evaluated_prepared(c.text, sample, c.params), c.result) << "prepared: " << c.text;
  }
}

// The common end of the error given when neither operand turns out to be a field.
const std::string kNoField = " - incompatible types or field not found";

TEST(SqlEvaluation, WhichOperandIsAField) {
  // A comparison needs a field on at least one side. In `1 = 1` there is no text to look up, and
  // in `'no' = 'pe'` both texts are unknown to the sample, so both end in the same error. An
  // unreadable field is a different matter: its read error is passed on from either side.
  run({
      {"x = 1", "true"},
      {"5 < x", "false"},  // the order is kept: 5 < 1
      {"0 < x", "true"},
      {"1 = 1",
       "error: Cannot compare parameters: left=IntegerValue(1), right=IntegerValue(1)" + kNoField},
      {"'no' = 'pe'",
       "error: Cannot compare parameters: left=String(\"no\"), right=String(\"pe\")" + kNoField},
      {"name = 'abc'", "true"},
      // A quoted text equal to a field name is that field.
      {"name = 'n2'", "true"},
      {"'n2' = name", "true"},
      {"name = dot", "false"},
      // A parameter text may name a field; one character is a character, never a field.
      {"%0 = 'abc'", "true", {"name"}},
      {"%0 = 1",
       "error: Cannot compare parameters: left=CharValue('x'), right=IntegerValue(1)" + kNoField,
       {"x"}},
      {"x = %1", "error: Parameter at index 1 not found", {"1"}},
      {"%5 = %3", "error: Parameter at index 5 not found"},
      {"broken = 1", "error: cannot read broken"},
      {"x = broken", "error: cannot read broken"},
  });
  // The left text is asked first, and a right text is asked only after the left answer.
  const TableSample sample = table();
  // The returned texts are dropped, since the log is what counts here. "zz" is no field, so the
  // right text "name" is asked next.
  evaluated("'zz' = name", sample);
  evaluated("x = 1", sample);
  // The first two names come from the first expression and "x" from the second, because the log is
  // not cleared in between.
  EXPECT_EQ(sample.asked, (std::vector<std::string>{"zz", "name", "x"}));
}

TEST(SqlEvaluation, EveryOperandOfAndAndOrIsEvaluated) {
  // `b` is no field of the table, so `b = 2` fails wherever it is evaluated. That makes it a
  // probe: with `a` being 0, `a = 0 OR` and `a = 1 AND` are already decided by their left side,
  // and the error proves that the right side was evaluated all the same.
  const std::string no_b =
      "error: Cannot compare parameters: left=String(\"b\"), right=IntegerValue(2)" + kNoField;
  // The parentheses matter in `(a = 0 OR x = 5) AND x = 5`: it is true AND false, so false.
  // Without them AND would bind first, giving true OR false, which is true.
  run({
      {"a = 0 OR b = 2", no_b},
      {"a = 1 AND b = 2", no_b},
      {"b = 2 OR a = 0", no_b},
      {"NOT (b = 2)", no_b},
      {"NOT (x = 1)", "false"},
      {"a = 0 OR x = 5 AND x = 1", "true"},
      {"(a = 0 OR x = 5) AND x = 5", "false"},
      // The first error in evaluation order wins.
      {"broken = 1 OR b = 2", "error: cannot read broken"},
      {"b = 2 OR broken = 1", no_b},
      {"ORDER BY x", "true"},
  });
}

TEST(SqlEvaluation, NumbersAndTolerance) {
  // The tolerance is exclusive: `t` is 2^-53 away from 0.5 and counts as equal, while `u` is
  // exactly 2^-52 away from 1.0 and does not. So `t = 0.5` and `t > 0.5` both hold. `big` is 2^53
  // + 1, which rounds to 2^53 as a float, but two integers are compared exactly. With NaN even
  // `<>` is false, so `<>` must not be computed as the negation of `=`. A one-character quoted
  // text is a character and does not compare with a string, not even for inequality.
  run({
      {"x = 1.0", "true"},
      {"x < 1.5", "true"},
      {"f = 1.5", "true"},
      {"f > x", "true"},
      // 2^-52 is the absolute tolerance of = and <> with a float; the order operators are exact.
      {"t = 0.5", "true"},
      {"t <> 0.5", "false"},
      {"t > 0.5", "true"},
      {"u = 1.0", "false"},
      {"u <> 1.0", "true"},
      {"t = %0", "true", {"0.5"}},
      // An integer beyond 2^53 becomes the nearest float before it meets one.
      {"big = 9007199254740992.0", "true"},
      {"big = 9007199254740992", "false"},
      {"big > 9007199254740992", "true"},
      {"nan = nan", "false"},
      {"nan <> 1.0", "false"},
      {"nan < 1", "false"},
      {"c = 'q'", "true"},
      {"c < 'r'", "true"},
      {"name = 'q'",
       "error: Cannot compare String(\"abc\") and CharValue('q') with EQUAL operator: "
       "incompatible types"},
      {"name > 1",
       "error: Cannot compare String(\"abc\") and IntegerValue(1) with GREATER operator: "
       "incompatible types"},
      {"name >= 1",
       "error: Cannot compare String(\"abc\") and IntegerValue(1) with GREATER EQUAL operator: "
       "incompatible types"},
      {"1 < name",
       "error: Cannot compare IntegerValue(1) and String(\"abc\") with LESS operator: "
       "incompatible types"},
      {"c <= 1.5",
       "error: Cannot compare CharValue('q') and FloatValue(1.5) with LESS EQUAL operator: "
       "incompatible types"},
      {"x <> 'ab'",
       "error: Cannot compare IntegerValue(1) and String(\"ab\") with NOT EQUAL operator: "
       "incompatible types"},
      {"name < 'abd'", "true"},
      {"name < 'ab'", "false"},
  });
}

TEST(SqlEvaluation, Between) {
  // Both bounds are included, and a range written backwards is empty: `x BETWEEN 10 AND 1` is
  // false and its NOT form true. NaN gives false for both forms, so NOT BETWEEN is not simply the
  // opposite answer. 'a' and 'z' are characters, which is why they do not fit the string `name`
  // while 'ab' and 'abd' do. A parameter paired with a literal is a mismatch even where its value
  // would fit, as in `%0 AND 10` with "1". An unknown field name is reported by the field read
  // itself.
  run({
      {"x BETWEEN 1 AND 10", "true"},
      {"x BETWEEN 0 AND 1", "true"},
      {"x NOT BETWEEN 1 AND 10", "false"},
      {"x BETWEEN 10 AND 1", "false"},
      {"x NOT BETWEEN 10 AND 1", "true"},
      {"x BETWEEN 0.5 AND 2.5", "true"},
      {"x BETWEEN 0 AND 0.5", "false"},
      {"f BETWEEN 1 AND 2", "true"},
      {"f NOT BETWEEN 1.5 AND 2", "false"},
      {"nan BETWEEN 0 AND 1", "false"},
      {"nan NOT BETWEEN 0 AND 1", "false"},
      {"c BETWEEN 'a' AND 'z'", "true"},
      {"name BETWEEN 'ab' AND 'abd'", "true"},
      {"name NOT BETWEEN 'ab' AND 'abd'", "false"},
      {"x BETWEEN %0 AND %1", "true", {"1", "10"}},
      {"x BETWEEN %0 AND %1", "true", {"0.5", "1"}},
      {"name BETWEEN 'a' AND 'z'",
       "error: Type mismatch in BETWEEN for field 'name': field type String(\"abc\") doesn't "
       "match range types CharValue('a') and CharValue('z')"},
      {"x NOT BETWEEN 'ab' AND 'cd'",
       "error: Type mismatch in NOT BETWEEN for field 'x': field type IntegerValue(1) doesn't "
       "match range types String(\"ab\") and String(\"cd\")"},
      // A lone parameter bound is shown as written, two are shown resolved.
      {"x BETWEEN %0 AND 10",
       "error: Type mismatch in BETWEEN for field 'x': field type IntegerValue(1) doesn't match "
       "range types Parameter(0) and IntegerValue(10)",
       {"1"}},
      {"x BETWEEN %0 AND %1",
       "error: Type mismatch in BETWEEN for field 'x': field type IntegerValue(1) doesn't match "
       "range types CharValue('a') and String(\"bc\")",
       {"a", "bc"}},
      {"x BETWEEN %0 AND %1", "error: Parameter at index 1 not found", {"1"}},
      {"e1 BETWEEN 1 AND 2",
       "error: Type mismatch in BETWEEN for field 'e1': field type EnumeratedValue { type_name: "
       "Some(\"T1\"), value: \"A\" } doesn't match range types IntegerValue(1) and "
       "IntegerValue(2)"},
      {"missing BETWEEN 1 AND 2", "error: Field not found: missing"},
  });
}

TEST(SqlEvaluation, EnumeratedValues) {
  // `e1` and `e3` share the type T1 and are ordered by their value texts, A before B. Across types
  // `=` and `>` are errors, but `<>` is simply true. A value without a type counts as a different
  // type from T1. Quoted text never stands for an enumerated value here, whether it is one
  // character ('A') or a string ('AB').
  run({
      {"e1 = e3", "false"},
      {"e1 < e3", "true"},
      {"e1 <> e3", "true"},
      {"e1 = e2", "error: Cannot compare enum types: 'T1' and 'T2' are different enum types"},
      {"e1 > e2", "error: Cannot compare enum types: 'T1' and 'T2' are different enum types"},
      {"e1 <> e2", "true"},
      {"e1 = enone",
       "error: Cannot compare enum types: 'T1' and 'unknown' are different enum types"},
      {"e1 = 'A'",
       "error: Cannot compare EnumeratedValue { type_name: Some(\"T1\"), value: \"A\" } and "
       "CharValue('A') with EQUAL operator: incompatible types"},
      {"e1 = 'AB'",
       "error: Cannot compare EnumeratedValue { type_name: Some(\"T1\"), value: \"A\" } and "
       "String(\"AB\") with EQUAL operator: incompatible types"},
  });
  // Enumerated bounds come from no text; the kinds of the bounds alone decide.
  const TableSample sample = table();
  auto value = [&](std::string_view path) { return sample.value(path); };
  auto has = [&](std::string_view path) { return sample.has(path); };
  // One access object serves all the calls below, because they differ in their bounds and not in
  // the field they read.
  const FieldAccess fields(value, has);
  auto between = [&](bool negated, std::optional<std::string> low_type, std::string low,
                     std::optional<std::string> high_type, std::string high) {
    // The field is fixed to `e3`, which holds B of type T1, so the answers below follow from the
    // bounds alone.
    const Predicate p{Predicate::Between{"e3", negated, enumerated(std::move(low_type), low),
                                         enumerated(std::move(high_type), high)}};
    // The parameter list is empty because the bounds are already values.
    return result_text(evaluate_predicate(p, fields, {}));
  };
  EXPECT_EQ(between(false, "T1", "A", "T1", "C"), "true");
  EXPECT_EQ(between(true, "T1", "A", "T1", "C"), "false");
  // B lies below the range C to D, so this is a plain false and no error: the types agree.
  EXPECT_EQ(between(false, "T1", "C", "T1", "D"), "false");
  // The missing type of the upper bound is shown as 'unknown'.
  EXPECT_EQ(between(false, "T2", "A", std::nullopt, "C"),
            "error: Enum type mismatch in BETWEEN for field 'e3': range types 'T2' and 'unknown' "
            "don't match field enum type 'T1'");
  // One bound of a foreign type is enough for the error, and the text then names NOT BETWEEN.
  EXPECT_EQ(between(true, "T1", "A", "T2", "C"),
            "error: Enum type mismatch in NOT BETWEEN for field 'e3': range types 'T1' and 'T2' "
            "don't match field enum type 'T1'");
}

TEST(SqlEvaluation, Like) {
  // Letter case counts, and the pattern has to cover the whole text: 'ab' does not match "abc",
  // and four underscores do not match three characters. Since '%' alone is a character, '%%' is
  // the way to write a pattern for any text without a line feed. A left text that is no field
  // gives the same error as a comparison would, before any matching.
  run({
      {"name LIKE 'a%'", "true"},
      {"name LIKE 'A%'", "false"},
      {"name LIKE 'abc'", "true"},
      {"name LIKE 'ab'", "false"},
      {"name LIKE 'b%'", "false"},
      {"name LIKE '%c'", "true"},
      {"name LIKE '%b%'", "true"},
      {"name LIKE 'a_c'", "true"},
      {"name LIKE '___'", "true"},
      {"name LIKE '____'", "false"},
      {"name LIKE '%%'", "true"},
      // A one-character quoted text is a character, and no pattern.
      {"name LIKE '%'", "parse error: LIKE pattern must be a string"},
      // "." and the other operators of the engine are plain characters.
      {"name LIKE 'a.c'", "false"},
      {"dot LIKE 'a.c'", "true"},
      {"dot LIKE 'a_c'", "true"},
      // Neither wildcard takes a line feed: the match is of the whole text.
      {"lf LIKE 'a%'", "false"},
      {"lf LIKE 'a_b'", "false"},
      {"lf LIKE '%b'", "false"},
      {"lf LIKE '%%'", "false"},
      {"lf LIKE 'a%b'", "false"},
      {"x LIKE 'a%'",
       "error: LIKE operator requires string operands, got IntegerValue(1) and String(\"a%\")"},
      {"'zz' LIKE 'a%'",
       "error: Cannot compare parameters: left=String(\"zz\"), right=String(\"a%\")" + kNoField},
  });
}

// Dynamic data through the reader's type support, which knows the type's members.
struct DynamicSamples {
  // Builds a struct type `Reading` whose fourth member refers to the enumerated type by its hash.
  // The enumerated type is therefore put in the registry first, and the registry is then passed
  // along when the support is made.
  DynamicSamples() {
    using namespace xtypes::test;
    const xtypes::CompleteTypeObject color = enum_type("Color", 32, {{"RED", 0}, {"BLUE", 4}});
    const auto color_id = xtypes::TypeIdentifier::complete(
        xtypes::compute_equivalence_hash(xtypes::TypeObject{color}));
    registry.insert_type_object(color_id.hash(), xtypes::TypeObject{color});
    const xtypes::CompleteTypeObject type =
        struct_type("Reading", {{1, "a", prim(IdKind::Int32)},
                                {2, "x", prim(IdKind::Int64)},
                                {3, "name", prim(IdKind::String8)},
                                {4, "color", color_id}});
    auto made = xtypes::DynamicTypeSupport::with_registry(complete(type), registry);
    // An EXPECT and not an ASSERT, because the ASSERT macros return from the function and cannot
    // be used in a constructor. The error message is read only when the check fails.
    EXPECT_TRUE(made) << made.error().message();
    support.emplace(std::move(*made));
  }

  // Only `x` varies between samples. `a` stays 0, so that `a = 0 OR ...` has a true left side, and
  // `color` is set with the name and number that the registered type gives BLUE.
  xtypes::DynamicData sample(std::int64_t x) const {
    using V = xtypes::DynamicValue;
    using VK = xtypes::DynamicValueKind;
    xtypes::DynamicData d(*support);
    EXPECT_TRUE(d.set_value("a", V::make<VK::Int32>(0)));
    EXPECT_TRUE(d.set_value("x", V::make<VK::Int64>(x)));
    EXPECT_TRUE(d.set_value("name", V::make<VK::String>("alpha")));
    EXPECT_TRUE(d.set_value("color", V::make_enum("BLUE", 4)));
    return d;
  }

  std::string evaluate(std::string_view text, const xtypes::DynamicData& data,
                       const Params& params = {}) const {
    auto expression = parse_sql_expression(text, false);
    if (!expression) return "parse error: " + expression.error();
    auto value = [&](std::string_view path) {
      // The value is read from the data through the type support, which receives it type-erased.
      return support->sql_field_value(AnyValueRef(data), path);
    };
    // This asks the type and not the data, so a member without a value still counts as a field.
    auto has = [&](std::string_view path) { return support->sql_has_field(path); };
    return result_text(evaluate_filter(*expression, FieldAccess(value, has), params));
  }

  // Declared before `support`, so it is also destroyed after it.
  xtypes::TypeRegistry registry;
  // Optional because it can be made only once the constructor body has filled the registry.
  std::optional<xtypes::DynamicTypeSupport> support;
};

TEST(SqlEvaluation, DynamicData) {
  const DynamicSamples types;
  const Params bounds = {"1", "10"};
  // The bounds themselves, which belong to the range.
  for (std::int64_t x : {1, 10}) {
    EXPECT_EQ(types.evaluate("x BETWEEN %0 AND %1", types.sample(x), bounds), "true") << x;
  }
  // The nearest integers outside the range on either side.
  for (std::int64_t x : {0, 11}) {
    EXPECT_EQ(types.evaluate("x BETWEEN %0 AND %1", types.sample(x), bounds), "false") << x;
  }
  const xtypes::DynamicData sample = types.sample(5);
  EXPECT_EQ(types.evaluate("a = 0 OR b = 2", sample),
            "error: Cannot compare parameters: left=String(\"b\"), right=IntegerValue(2) - "
            "incompatible types or field not found");
  // The parameter text "4" is a single character but compares as a number here: `x` is 5, so the
  // left side is true and LIKE decides, with "alpha" matching 'a%' but not 'b%' below.
  EXPECT_EQ(types.evaluate("x > %0 AND name LIKE 'a%'", sample, {"4"}), "true");
  EXPECT_EQ(types.evaluate("x > %0 AND name LIKE 'b%'", sample, {"4"}), "false");
  // The value read from dynamic data carries no type name, hence `None`. As with the table sample,
  // it does not compare with a string, even one that spells its value.
  EXPECT_EQ(types.evaluate("color = 'BLUE'", sample),
            "error: Cannot compare EnumeratedValue { type_name: None, value: \"BLUE\" } and "
            "String(\"BLUE\") with EQUAL operator: incompatible types");
  // A member of the type that the sample holds no value of.
  const xtypes::DynamicData empty(*types.support);
  // The type knows `x`, so it is taken as a field and the read fails. Were the data asked instead,
  // the error would be the one about comparing parameters.
  EXPECT_EQ(types.evaluate("x = 1", empty), "error: Field not found: x");
  EXPECT_EQ(types.evaluate("x BETWEEN 1 AND 2", empty), "error: Field not found: x");
}

TEST(SqlEvaluation, BuiltinTopicSamples) {
  ::zorvane::builtin::topic::SubscriptionBuiltinTopicData subscription;
  // Seven seconds and 250 nanoseconds: the dotted paths below reach these two numbers separately.
  subscription.reliability.max_blocking_time = infrastructure::Duration{7, 250};
  subscription.set_topic_name("Square");
  auto evaluate = [&](std::string_view text, const Params& params = {}) {
    auto expression = parse_sql_expression(text, false);
    if (!expression) return "parse error: " + expression.error();
    return result_text(evaluate_filter(*expression, record_field_access(subscription), params));
  };
  EXPECT_EQ(evaluate("reliability.max_blocking_time.sec = 7"), "true");
  EXPECT_EQ(evaluate("reliability.max_blocking_time.sec > %0 AND topic_name LIKE 'Sq%'", {"6"}),
            "true");
  EXPECT_EQ(evaluate("reliability.max_blocking_time.nanosec BETWEEN 200 AND 300"), "true");
  EXPECT_EQ(evaluate("topic_name = 'Circle'"), "false");
  // The path does name a field, so the error comes from reading it and differs from the one for an
  // unknown name below.
  EXPECT_EQ(evaluate("reliability.kind = 1"), "error: Unsupported field type for SQL queries");
  // A writer's field is no field of a subscription.
  EXPECT_EQ(evaluate("lifespan.duration.sec = 1"),
            "error: Cannot compare parameters: left=String(\"lifespan.duration.sec\"), "
            "right=IntegerValue(1) - incompatible types or field not found");
}

}  // namespace
// The C API's samples: fields read out of the bytes by the descriptors the application gave,
// whose names depend on the sample, so each sample answers for itself.
TEST(SqlEvaluation, ZorvaneDataSamples) {
  // After the four header bytes, the length 3 at position 4 counts the closing zero of "ab", so
  // the text ends at position 10. The next five bytes are padding that brings the 8-byte `count`
  // to position 16.
  ZorvaneData sample;
  // XCDR1 little-endian: id 7 at 0, name "ab" at 4, count 9 at 16.
  sample.bytes = std::vector<std::uint8_t>{0, 1, 0, 0, 7, 0, 0, 0, 3, 0, 0, 0, 'a', 'b',
                                           0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0,   0};
  // The descriptors stand in the order of the fields in the bytes. Where `count` lies depends on
  // the length of `name` before it.
  sample.field_descriptors = std::make_shared<const std::vector<FieldDescriptor>>(
      std::vector<FieldDescriptor>{{"id", 1, true}, {"name", 0, false}, {"count", 5, false}});
  const auto value = [&](std::string_view path) { return sample.sql_field_value(path); };
  const auto has = [&](std::string_view path) { return sample.sql_has_field(path); };
  const auto evaluate = [&](std::string_view text, const Params& params = {}) {
    auto expression = parse_sql_expression(text, false);
    if (!expression) return "parse error: " + expression.error();
    return result_text(evaluate_filter(*expression, FieldAccess(value, has), params));
  };
  // `count` is 9 and meets the lower bound exactly, which is included. The next case fails on the
  // same value because `>` excludes it.
  EXPECT_EQ(evaluate("id = 7 AND name = 'ab' AND count BETWEEN %0 AND %1", {"9", "10"}), "true");
  EXPECT_EQ(evaluate("name LIKE 'a%' AND count > 9"), "false");
  // Here `a` is no field either, unlike in the tests above, so the error shows the left
  // comparison: the first one in evaluation order.
  EXPECT_EQ(evaluate("a = 0 OR b = 2"),
            "error: Cannot compare parameters: left=String(\"a\"), right=IntegerValue(0) - "
            "incompatible types or field not found");
}

}  // namespace zorvane::dcps::topic::sql
