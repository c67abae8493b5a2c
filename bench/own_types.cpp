// Cost of the type descriptions of the system's own types: a cached identifier still digests
// the short name and passes through the per-thread set, while building and collecting make
// whole objects every time.
#include <benchmark/benchmark.h>

#include "xtypes/own_types.hpp"
#include "xtypes/type_object.hpp"

namespace {

using zorvane::xtypes::OwnType;

void BM_CachedIdentifier(benchmark::State& state) {
  const auto type = static_cast<OwnType>(state.range(0));
  zorvane::xtypes::type_identifier(type);  // fills the cell
  for (auto _ : state) {
    benchmark::DoNotOptimize(zorvane::xtypes::type_identifier(type));
  }
}
BENCHMARK(BM_CachedIdentifier)
    ->Arg(static_cast<int>(OwnType::Duration))
    ->Arg(static_cast<int>(OwnType::SubscriptionBuiltinTopicData));

void BM_BuildSubscriptionObject(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        zorvane::xtypes::build_type_object(OwnType::SubscriptionBuiltinTopicData));
  }
}
BENCHMARK(BM_BuildSubscriptionObject);

void BM_CollectSubscription(benchmark::State& state) {
  for (auto _ : state) {
    zorvane::xtypes::TypeObjectPairs list;
    zorvane::xtypes::collect_type_objects(OwnType::SubscriptionBuiltinTopicData, list);
    benchmark::DoNotOptimize(list.data());
  }
}
BENCHMARK(BM_CollectSubscription);

}  // namespace

BENCHMARK_MAIN();
