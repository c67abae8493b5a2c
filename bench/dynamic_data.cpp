// Cost of the dynamic-data model on the write road: building a type, checking values as they
// are set (a long sequence converted element by element) and making the defaults of absent
// members.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "xtypes/dynamic_data.hpp"
#include "xtypes/dynamic_type.hpp"

namespace {

using namespace zorvane::xtypes;
using VK = DynamicValueKind;

// The Int32 members take ids 0 to 31, and the sequence and the array take the next two (32 and
// 33), so ids stay unique if this count changes.
constexpr std::uint32_t kMembers = 32;

// The one type behind all the benchmarks below. They find its members by name, so "m0" to "m31",
// "values" and "matrix" must match the strings used there.
CompleteTypeObject wide_struct() {
  CompleteStructType type;
  type.header.detail.type_name = "Wide";
  const PlainCollectionHeader header;
  for (std::uint32_t i = 0; i < kMembers; ++i) {
    CompleteStructMember member;
    member.common.member_id = i;
    member.common.member_type_id = TypeIdentifier(TypeIdentifier::Kind::Int32);
    member.detail.name = "m" + std::to_string(i);
    type.add_member(std::move(member));
  }
  CompleteStructMember seq;
  seq.common.member_id = kMembers;
  // A bound of 0 means unbounded in XTypes, so the 1024 elements set below are within it.
  seq.common.member_type_id =
      TypeIdentifier::plain_sequence_large(header, 0, TypeIdentifier(TypeIdentifier::Kind::Int32));
  seq.detail.name = "values";
  type.add_member(std::move(seq));
  CompleteStructMember arr;
  arr.common.member_id = kMembers + 1;
  // Two dimensions of 16, so a default has 16 * 16 = 256 Float64 elements.
  arr.common.member_type_id = TypeIdentifier::plain_array_large(
      header, {16, 16}, TypeIdentifier(TypeIdentifier::Kind::Float64));
  arr.detail.name = "matrix";
  type.add_member(std::move(arr));
  return type;
}

DynamicTypePtr wide_type() { return *DynamicType::create(wide_struct(), TypeIdentifier()); }

void BM_BuildType(benchmark::State& state) {
  // Described once, outside the loop, so that only `create` is timed.
  const CompleteTypeObject object = wide_struct();
  for (auto _ : state) {
    auto type = DynamicType::create(object, TypeIdentifier());
    benchmark::DoNotOptimize(type);
  }
}
BENCHMARK(BM_BuildType);

void BM_SetScalarMembers(benchmark::State& state) {
  const DynamicTypePtr type = wide_type();
  std::vector<std::string> names;
  // Formatted ahead, so that building the strings stays out of the measurement.
  for (std::uint32_t i = 0; i < kMembers; ++i) names.push_back("m" + std::to_string(i));
  for (auto _ : state) {
    DynamicData data(type);
    for (const auto& name : names) {
      // An Int16 given to an Int32 member, so the kinds differ on each set.
      auto r = data.set_value(name, DynamicValue::make<VK::Int16>(7));
      benchmark::DoNotOptimize(r);
    }
  }
  // One item is one member set; the time per item also carries 1/32 of constructing `data`.
  state.SetItemsProcessed(state.iterations() * kMembers);
}
BENCHMARK(BM_SetScalarMembers);

// The sequence's elements are widened from Int16 to Int32 one by one.
void BM_SetLongSequence(benchmark::State& state) {
  const DynamicTypePtr type = wide_type();
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::vector<DynamicValue> elements(count, DynamicValue::make<VK::Int16>(1));
  for (auto _ : state) {
    DynamicData data(type);
    // The sequence value is made inside the loop, so its cost counts along with the set.
    auto r = data.set_value("values", DynamicValue::make<VK::Sequence>(elements));
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}
BENCHMARK(BM_SetLongSequence)->Arg(1024);

void BM_DefaultOfArray(benchmark::State& state) {
  const DynamicTypePtr type = wide_type();
  // Looked up before the loop, which then times the default alone.
  const DynamicTypeKind& matrix =
      type->struct_descriptor()->find_member_by_name("matrix")->member_type;
  for (auto _ : state) {
    auto value = DynamicValue::default_for_type(matrix);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_DefaultOfArray);

}  // namespace

BENCHMARK_MAIN();
