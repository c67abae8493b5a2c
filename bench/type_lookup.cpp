// Cost of answering type lookups: a full page of dependent identifiers written into a reply and
// read back, and cutting one page out of a long dependency list.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "xtypes/type_lookup.hpp"

namespace {

using namespace zorvane::xtypes;

std::vector<TypeIdentifierWithSize> dependencies(std::size_t count) {
  std::vector<TypeIdentifierWithSize> list(count);
  for (std::size_t i = 0; i < count; ++i) {
    EquivalenceHash hash{};
    hash[0] = static_cast<std::uint8_t>(i);
    hash[1] = static_cast<std::uint8_t>(i >> 8);
    list[i].type_id = TypeIdentifier::minimal(hash);
    list[i].typeobject_serialized_size = static_cast<std::uint32_t>(64 + i);
  }
  return list;
}

TypeLookupReply page_reply() {
  TypeLookupReturn::Dependencies page;
  page.dependent_typeids = dependencies(kTypeLookupPageSize);
  page.continuation_point.assign(kContinuationPointLength, 0);
  TypeLookupReply reply;
  reply.result.value = std::move(page);
  return reply;
}

void BM_TypeLookupDependenciesReplyWrite(benchmark::State& state) {
  const TypeLookupReply reply = page_reply();
  for (auto _ : state) benchmark::DoNotOptimize(reply.serialize());
}
BENCHMARK(BM_TypeLookupDependenciesReplyWrite);

void BM_TypeLookupDependenciesReplyRead(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = page_reply().serialize();
  for (auto _ : state) benchmark::DoNotOptimize(TypeLookupReply::deserialize(bytes));
}
BENCHMARK(BM_TypeLookupDependenciesReplyRead);

// The list is consumed, so each round pays for a copy of all of it as a caller would.
void BM_TypeLookupPaging(benchmark::State& state) {
  const auto all = dependencies(static_cast<std::size_t>(state.range(0)));
  const std::vector<std::uint8_t> point = {0x02};
  for (auto _ : state) benchmark::DoNotOptimize(page_dependent_typeids(all, point));
}
BENCHMARK(BM_TypeLookupPaging)->Arg(200)->Arg(2000);

}  // namespace

BENCHMARK_MAIN();
