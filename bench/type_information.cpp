// Cost of the type information that endpoint discovery carries: writing it in its discovery
// form and reading it back, for a type with a few dependents.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "xtypes/type_information.hpp"

namespace {

using zorvane::xtypes::EquivalenceHash;
using zorvane::xtypes::TypeIdentifier;
using zorvane::xtypes::TypeIdentifierWithSize;
using zorvane::xtypes::TypeInformation;

// The hash bytes count upward from seed * 31, cut to eight bits: seed 1 starts at 31, seed 2 at
// 62, and seed 9 at 279, which becomes 23. Different seeds give different hashes, so no two
// dependents in a list coincide. The size is only recorded; no type object of that length is
// built.
TypeIdentifierWithSize hashed(bool complete, std::uint8_t seed, std::uint32_t size) {
  EquivalenceHash h{};
  for (std::size_t i = 0; i < h.size(); ++i) h[i] = static_cast<std::uint8_t>(seed * 31 + i);
  TypeIdentifierWithSize v;
  v.type_id = complete ? TypeIdentifier::complete(h) : TypeIdentifier::minimal(h);
  v.typeobject_serialized_size = size;
  return v;
}

TypeInformation sample(int dependents) {
  TypeInformation info;
  info.minimal.typeid_with_size = hashed(false, 1, 200);
  info.complete.typeid_with_size = hashed(true, 2, 900);
  for (int i = 0; i < dependents; ++i) {
    // Seeds 1 and 2 name the two top-level types, so dependents start at 3. A dependent's minimal
    // and complete entries share hash bytes and differ in identifier kind and size.
    const auto n = static_cast<std::uint8_t>(i + 3);
    info.minimal.dependent_typeids.push_back(hashed(false, n, 60));
    info.complete.dependent_typeids.push_back(hashed(true, n, 240));
  }
  return info;
}

void BM_TypeInformationWrite(benchmark::State& state) {
  const TypeInformation info = sample(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(info.serialize_xcdr2());
}
BENCHMARK(BM_TypeInformationWrite)->Arg(0)->Arg(4);

void BM_TypeInformationRead(benchmark::State& state) {
  // Serialized once, before the timed loop, so only parsing is measured.
  const std::vector<std::uint8_t> bytes =
      sample(static_cast<int>(state.range(0))).serialize_xcdr2();
  for (auto _ : state) benchmark::DoNotOptimize(TypeInformation::deserialize_xcdr2(bytes));
}
BENCHMARK(BM_TypeInformationRead)->Arg(0)->Arg(4);

}  // namespace

BENCHMARK_MAIN();
