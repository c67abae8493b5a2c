// Cost of naming a type: the equivalence hash of a complete struct type object (writing its
// canonical form plus MD5), and parsing that form back, as type-lookup replies do.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "xtypes/type_object.hpp"
#include "xtypes/type_object_xcdr2_reader.hpp"
#include "xtypes/type_object_xcdr2_writer.hpp"

namespace {

using namespace zorvane::xtypes;

// Twenty members of mixed kinds, as a typical application type has.
TypeObject twenty_member_struct() {
  static const TypeIdentifier::Kind kKinds[] = {
      TypeIdentifier::Kind::Int32, TypeIdentifier::Kind::Float64, TypeIdentifier::Kind::Boolean,
      TypeIdentifier::Kind::Uint16, TypeIdentifier::Kind::String8};
  CompleteStructType t;
  t.struct_flags = {1};
  t.header.detail.type_name = "sensors::Measurement";
  for (std::uint32_t i = 0; i < 20; ++i) {
    CompleteStructMember m;
    m.common.member_id = i;
    m.common.member_flags = {i == 0 ? MemberFlag::kKey : std::uint16_t{0}};
    m.common.member_type_id = i % 7 == 6 ? TypeIdentifier::plain_sequence_small(
                                               {EquivalenceKind::Both, {}}, 16,
                                               TypeIdentifier(TypeIdentifier::Kind::Float32))
                                         : TypeIdentifier(kKinds[i % 5]);
    m.detail.name = "field_" + std::to_string(i);
    t.add_member(std::move(m));
  }
  return TypeObject{CompleteTypeObject(std::move(t))};
}

void BM_EquivalenceHash20Members(benchmark::State& state) {
  const TypeObject object = twenty_member_struct();
  for (auto _ : state) benchmark::DoNotOptimize(compute_equivalence_hash(object));
}
BENCHMARK(BM_EquivalenceHash20Members);

void BM_ParseXcdr2Form20Members(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = serialize_type_object_xcdr2(twenty_member_struct());
  state.counters["form_bytes"] = static_cast<double>(bytes.size());
  for (auto _ : state) {
    auto read = deserialize_type_object_xcdr2(bytes);
    if (!read) state.SkipWithError(std::string(read.error().text()).c_str());
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ParseXcdr2Form20Members);

}  // namespace

BENCHMARK_MAIN();
