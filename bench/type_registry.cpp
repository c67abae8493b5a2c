// Cost of enabling an endpoint's type: registering its type list (which derives the minimal
// forms as one batch) and building its type information, for a chain of struct types listed
// users first, the order that needs the most passes.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "xtypes/minimal_form.hpp"
#include "xtypes/type_information.hpp"
#include "xtypes/type_object_xcdr2_writer.hpp"
#include "xtypes/type_registry.hpp"

namespace {

using namespace zorvane::xtypes;

// Type i has eight primitive members and one of type i + 1; the root (type 0) comes first.
std::vector<std::pair<TypeIdentifier, TypeObject>> chain(int length) {
  std::vector<std::pair<TypeIdentifier, TypeObject>> out(static_cast<std::size_t>(length));
  TypeIdentifier next;
  for (int i = length - 1; i >= 0; --i) {
    CompleteStructType t;
    t.struct_flags = {1};
    t.header.detail.type_name = "chain::T" + std::to_string(i);
    for (std::uint32_t m = 0; m < 9; ++m) {
      CompleteStructMember member;
      member.common.member_id = m;
      member.common.member_type_id =
          (m == 8 && next.is_hashed()) ? next : TypeIdentifier(TypeIdentifier::Kind::Int32);
      member.detail.name = "field_" + std::to_string(m);
      t.add_member(std::move(member));
    }
    TypeObject object{CompleteTypeObject(std::move(t))};
    next = TypeIdentifier::complete(compute_equivalence_hash(object));
    out[static_cast<std::size_t>(i)] = {next, std::move(object)};
  }
  return out;
}

void BM_RegisterTypeObjects(benchmark::State& state) {
  const auto list = chain(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TypeRegistry registry;
    registry.register_type_objects(list);
    benchmark::DoNotOptimize(registry.complete_to_minimal().size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RegisterTypeObjects)->Arg(1)->Arg(8)->Arg(64)->Arg(256);

void BM_TypeInformationFromTypeObjects(benchmark::State& state) {
  const auto list = chain(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(TypeInformation::from_type_objects(list));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TypeInformationFromTypeObjects)->Arg(1)->Arg(8)->Arg(64);

}  // namespace

BENCHMARK_MAIN();
