// Cost of the assignability check at endpoint matching: a writer's and a reader's 20-member
// struct types, different types with the same members, so every member is compared.
// The registry-backed cases include copying both objects out of the registry.
#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>

#include "xtypes/type_compatibility.hpp"
#include "xtypes/type_object_xcdr2_writer.hpp"

namespace {

using namespace zorvane::xtypes;
using Kind = TypeIdentifier::Kind;

// Twenty members of mixed kinds, as a typical application type has. The reader's type is
// marked nested, so that even the minimal forms differ and every member is compared.
TypeObject twenty_member_struct(const std::string& type_name, bool minimal, bool nested) {
  const std::uint16_t struct_flags = nested ? 5 : 1;
  static const Kind kKinds[] = {Kind::Int32, Kind::Float64, Kind::Boolean, Kind::Uint16,
                                Kind::String8};
  const auto type_of = [](std::uint32_t i) {
    return i % 7 == 6 ? TypeIdentifier::plain_sequence_small({EquivalenceKind::Both, {}}, 16,
                                                             TypeIdentifier(Kind::Float32))
                      : TypeIdentifier(kKinds[i % 5]);
  };
  const std::uint16_t flags_of_first = MemberFlag::kKey;
  if (minimal) {
    MinimalStructType t;
    t.struct_flags.value = struct_flags;
    for (std::uint32_t i = 0; i < 20; ++i) {
      MinimalStructMember m;
      m.common.member_id = i;
      m.common.member_flags.value = i == 0 ? flags_of_first : 0;
      m.common.member_type_id = type_of(i);
      m.name_hash = name_hash("field_" + std::to_string(i));
      t.member_seq.push_back(std::move(m));
    }
    return TypeObject{MinimalTypeObject(std::move(t))};
  }
  CompleteStructType t;
  t.struct_flags.value = struct_flags;
  t.header.detail.type_name = type_name;
  for (std::uint32_t i = 0; i < 20; ++i) {
    CompleteStructMember m;
    m.common.member_id = i;
    m.common.member_flags.value = i == 0 ? flags_of_first : 0;
    m.common.member_type_id = type_of(i);
    m.detail.name = "field_" + std::to_string(i);
    t.add_member(std::move(m));
  }
  return TypeObject{CompleteTypeObject(std::move(t))};
}

class MapResolver : public TypeObjectResolver {
 public:
  TypeIdentifier add(TypeObject object) {
    const EquivalenceHash hash = compute_equivalence_hash(object);
    TypeIdentifier id =
        object.is_minimal() ? TypeIdentifier::minimal(hash) : TypeIdentifier::complete(hash);
    objects_.emplace(hash, std::move(object));
    return id;
  }
  std::optional<TypeObject> get_type_object(const TypeIdentifier& id) const override {
    const auto found = objects_.find(id.hash());
    return found == objects_.end() ? std::nullopt : std::optional<TypeObject>(found->second);
  }
  std::optional<TypeObject> get_complete_type_object(const TypeIdentifier& id) const override {
    return get_type_object(id);
  }

 private:
  std::map<EquivalenceHash, TypeObject> objects_;
};

// Both identifiers resolved through the registry, as when a peer announces only identifiers.
void run_check(benchmark::State& state, bool minimal) {
  MapResolver resolver;
  const auto writer = resolver.add(twenty_member_struct("sensors::Measurement", minimal, false));
  const auto reader = resolver.add(twenty_member_struct("sensors::MeasurementV2", minimal, true));
  const TypeConsistencyEnforcementQosPolicy policy;
  for (auto _ : state) {
    auto result =
        check_type_compatibility(writer, reader, std::nullopt, std::nullopt, policy, resolver);
    if (!result.is_compatible()) state.SkipWithError(debug_string(result).c_str());
    benchmark::DoNotOptimize(result);
  }
}

void BM_AssignabilityComplete20Members(benchmark::State& state) { run_check(state, false); }
BENCHMARK(BM_AssignabilityComplete20Members);

void BM_AssignabilityMinimal20Members(benchmark::State& state) { run_check(state, true); }
BENCHMARK(BM_AssignabilityMinimal20Members);

// The writer's and reader's objects given with the announcement: no registry copies.
void BM_AssignabilityGivenObjects20Members(benchmark::State& state) {
  MapResolver resolver;
  const TypeObject writer_object = twenty_member_struct("sensors::Measurement", false, false);
  const TypeObject reader_object = twenty_member_struct("sensors::MeasurementV2", false, true);
  const std::optional<TypeIdentifier> writer =
      TypeIdentifier::complete(compute_equivalence_hash(writer_object));
  const std::optional<TypeIdentifier> reader =
      TypeIdentifier::complete(compute_equivalence_hash(reader_object));
  const std::optional<TypeObject> given_writer = writer_object;
  const std::optional<TypeObject> given_reader = reader_object;
  const TypeConsistencyEnforcementQosPolicy policy;
  for (auto _ : state) {
    auto result =
        check_type_compatibility(writer, reader, given_writer, given_reader, policy, resolver);
    if (!result.is_compatible()) state.SkipWithError(debug_string(result).c_str());
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_AssignabilityGivenObjects20Members);

}  // namespace

BENCHMARK_MAIN();
