// Cost of the SQL filter language: a content filter on decoded dynamic samples beside a
// hand-written predicate that reads the same two members by name, the parse of a typical filter
// and of long ones (per byte), and LIKE per byte of text.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include "dcps/topic/sql/evaluator.hpp"
#include "dcps/topic/sql/like_pattern.hpp"
#include "dcps/topic/sql/parser.hpp"
#include "dcps/topic/sql/prepared_filter.hpp"
#include "xtypes/dynamic_data.hpp"
#include "xtypes/dynamic_type_support.hpp"

namespace {

using namespace zorvane;
using namespace zorvane::dcps::topic::sql;
using infrastructure::AnyValueRef;
using xtypes::DynamicData;
using V = xtypes::DynamicValue;
using VK = xtypes::DynamicValueKind;

constexpr const char* kTypicalFilter = "x > %0 AND name LIKE 'a%'";
constexpr std::size_t kSamples = 256;

// "Reading" { id: int32, x: int32, name: string, level: float64 }.
xtypes::DynamicTypeSupport reading_support() {
  xtypes::CompleteStructType type;
  type.header.detail.type_name = "Reading";
  const std::pair<const char*, xtypes::TypeIdentifier::Kind> members[] = {
      {"id", xtypes::TypeIdentifier::Kind::Int32},
      {"x", xtypes::TypeIdentifier::Kind::Int32},
      {"name", xtypes::TypeIdentifier::Kind::String8},
      {"level", xtypes::TypeIdentifier::Kind::Float64},
  };
  std::uint32_t id = 0;
  for (const auto& [name, kind] : members) {
    xtypes::CompleteStructMember member;
    member.common.member_id = id++;
    member.common.member_type_id = xtypes::TypeIdentifier(kind);
    member.detail.name = name;
    type.add_member(std::move(member));
  }
  return *xtypes::DynamicTypeSupport::create(
      xtypes::TypeObject{xtypes::CompleteTypeObject{std::move(type)}});
}

// Samples written and decoded again, as a reader holds them.
std::vector<DynamicData> decoded_samples(const xtypes::DynamicTypeSupport& support) {
  std::vector<DynamicData> samples;
  for (std::size_t i = 0; i < kSamples; ++i) {
    DynamicData d(support);
    (void)d.set_value("id", V::make<VK::Int32>(static_cast<std::int32_t>(i)));
    (void)d.set_value("x", V::make<VK::Int32>(static_cast<std::int32_t>(i % 100)));
    (void)d.set_value("name", V::make<VK::String>(i % 3 ? "alpha-" + std::to_string(i)
                                                        : "beta-" + std::to_string(i)));
    (void)d.set_value("level", V::make<VK::Float64>(0.5 * static_cast<double>(i)));
    const auto bytes = support.serialize(AnyValueRef(d), nullptr);
    samples.push_back(*support.deserialize_data(std::span(bytes->data(), bytes->size())));
  }
  return samples;
}

// Decides every sample, counting the ones that pass.
template <class Decide>
void decide_samples(benchmark::State& state, const std::vector<DynamicData>& samples,
                    const Decide& decide) {
  std::size_t passed = 0;
  for (auto _ : state) {
    for (const DynamicData& sample : samples) passed += decide(sample) ? 1 : 0;
  }
  benchmark::DoNotOptimize(passed);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(samples.size()));
}

// A reader's content filter: prepared once for the reader's type and parameters, evaluated per
// sample.
void BM_FilterDynamicData(benchmark::State& state) {
  const auto support = reading_support();
  const PreparedFilter filter(*parse_sql_expression(kTypicalFilter, false), {"50"},
                              [&](std::string_view path) { return support.sql_has_field(path); });
  decide_samples(state, decoded_samples(support), [&](const DynamicData& sample) {
    auto value = [&](std::string_view path) {
      return support.sql_field_value(AnyValueRef(sample), path);
    };
    auto has = [&](std::string_view path) { return support.sql_has_field(path); };
    auto result = evaluate_filter(filter, FieldAccess(value, has));
    return result && *result;
  });
}
BENCHMARK(BM_FilterDynamicData);

// The same without preparing: every operand is asked about, and every parameter read, at every
// sample.
void BM_FilterDynamicDataUnprepared(benchmark::State& state) {
  const auto support = reading_support();
  const SqlExpression expression = *parse_sql_expression(kTypicalFilter, false);
  const std::vector<std::string> parameters = {"50"};
  decide_samples(state, decoded_samples(support), [&](const DynamicData& sample) {
    auto value = [&](std::string_view path) {
      return support.sql_field_value(AnyValueRef(sample), path);
    };
    auto has = [&](std::string_view path) { return support.sql_has_field(path); };
    auto result = evaluate_filter(expression, FieldAccess(value, has), parameters);
    return result && *result;
  });
}
BENCHMARK(BM_FilterDynamicDataUnprepared);

// The same decision written by hand: both members read by name from the decoded sample, the
// parameter read once.
void BM_HandWrittenDynamicData(benchmark::State& state) {
  const auto support = reading_support();
  const int bound = std::stoi("50");
  decide_samples(state, decoded_samples(support), [&](const DynamicData& sample) {
    const V* x = sample.get_value("x");
    const V* name = sample.get_value("name");
    if (x == nullptr || name == nullptr) return false;
    const auto* number = x->get_if<VK::Int32>();
    const auto* text = name->get_if<VK::String>();
    return number != nullptr && text != nullptr && *number > bound && text->starts_with('a');
  });
}
BENCHMARK(BM_HandWrittenDynamicData);

// The floor under the filter: its two field reads through the type support's field access
// alone.
void BM_FieldAccessOnly(benchmark::State& state) {
  const auto support = reading_support();
  decide_samples(state, decoded_samples(support), [&](const DynamicData& sample) {
    auto x = support.sql_field_value(AnyValueRef(sample), "x");
    auto name = support.sql_field_value(AnyValueRef(sample), "name");
    return x.has_value() && name.has_value();
  });
}
BENCHMARK(BM_FieldAccessOnly);

// The filter's own cost: fields that cost nothing to read.
void BM_FilterOwnCost(benchmark::State& state) {
  const auto support = reading_support();
  const PreparedFilter filter(*parse_sql_expression(kTypicalFilter, false), {"50"},
                              [&](std::string_view path) { return support.sql_has_field(path); });
  const SqlValue x(__int128{60});
  const SqlValue name(std::string("alpha-1"));
  decide_samples(state, decoded_samples(support), [&](const DynamicData&) {
    auto value = [&](std::string_view path) -> infrastructure::DdsResult<SqlValue> {
      return path.size() == 1 ? x : name;
    };
    auto has = [&](std::string_view) { return true; };
    auto result = evaluate_filter(filter, FieldAccess(value, has));
    return result && *result;
  });
}
BENCHMARK(BM_FilterOwnCost);

void BM_ParseTypical(benchmark::State& state) {
  for (auto _ : state) {
    auto expression = parse_sql_expression(kTypicalFilter, false);
    benchmark::DoNotOptimize(expression);
  }
}
BENCHMARK(BM_ParseTypical);

// What a reader's content filter pays when its expression or parameters change.
void BM_ParseAndPrepareTypical(benchmark::State& state) {
  const auto support = reading_support();
  const std::function<bool(std::string_view)> has = [&](std::string_view path) {
    return support.sql_has_field(path);
  };
  for (auto _ : state) {
    PreparedFilter filter(*parse_sql_expression(kTypicalFilter, false), {"50"}, has);
    benchmark::DoNotOptimize(filter);
  }
}
BENCHMARK(BM_ParseAndPrepareTypical);

// An OR of comparisons about `bytes` long.
std::string or_chain(std::size_t bytes) {
  std::string text = "field_0 = 0";
  for (int i = 1; text.size() < bytes; ++i) {
    text += " OR field_" + std::to_string(i % 50) + " = " + std::to_string(i);
  }
  return text;
}

void BM_ParseBytes(benchmark::State& state) {
  const std::string text = or_chain(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto expression = parse_sql_expression(text, false);
    benchmark::DoNotOptimize(expression);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseBytes)->Arg(100)->Arg(10'000);

// LIKE per byte of text: a pattern the engine matches and one matched without it; neither
// matches, so the whole text is read.
void BM_Like(benchmark::State& state, const char* pattern_text) {
  const LikePattern pattern = *LikePattern::compile(pattern_text);
  std::string text;
  while (text.size() < static_cast<std::size_t>(state.range(0))) text += "abcdefghij";
  text.resize(static_cast<std::size_t>(state.range(0)));
  text.back() = '\n';
  for (auto _ : state) benchmark::DoNotOptimize(pattern.matches(text));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK_CAPTURE(BM_Like, engine, "%a%b%xyz%")->Arg(1024)->Arg(100 * 1024);
BENCHMARK_CAPTURE(BM_Like, prefix, "a%")->Arg(1024)->Arg(100 * 1024);

}  // namespace

BENCHMARK_MAIN();
