// Typed field access on a serialized sample through the C API (one
// `zorvane_dynamic_sample_get_i64`, which decodes with the type its type-object handle made at
// the first read and keeps only the path's member) beside the decode alone (`deserialize_data`
// with a type support made once), on a 1 KiB sample, and the making of the type support alone.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "type_info.hpp"
#include "type_object.hpp"
#include "zorvane/zorvane.h"

namespace {

using namespace zorvane;
using ffi::TypeInfo;

// Final { id: int64; values: sequence<int32> } with 252 values: 4 + 8 + 4 + 1008 = 1024 bytes.
struct Fixture {
  Fixture() {
    TypeInfo info("Block", TypeInfo::Kind::Struct, 0, 0);
    info.add_field("id", *ffi::identifier_of_code(6), 0);
    info.add_field("values", ffi::sequence_identifier(*ffi::identifier_of_code(5), 0), 0);
    object = ffi::make_handle<ZorvaneTypeObject, ffi::TypeObjectCell>(
        ffi::TypeObjectHandle{info.build_type_object(), {}});
    const std::uint8_t header[] = {0, 1, 0, 0};
    bytes.assign(header, header + 4);
    const std::int64_t id = 41;
    const std::uint32_t count = 252;
    bytes.resize(4 + 8 + 4 + 4 * count);
    std::memcpy(bytes.data() + 4, &id, 8);
    std::memcpy(bytes.data() + 12, &count, 4);
    for (std::uint32_t i = 0; i < count; ++i) std::memcpy(bytes.data() + 16 + 4 * i, &i, 4);
  }
  ~Fixture() { zorvane_type_object_destroy(object); }

  ZorvaneTypeObject* object = nullptr;
  std::vector<std::uint8_t> bytes;
};

void BM_CSampleGetI64(benchmark::State& state) {
  Fixture f;
  std::int64_t id = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        zorvane_dynamic_sample_get_i64(f.bytes.data(), f.bytes.size(), f.object, "id", &id));
    benchmark::DoNotOptimize(id);
  }
  if (id != 41) state.SkipWithError("wrong id");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_CSampleGetI64);

void BM_CppDeserializeData(benchmark::State& state) {
  Fixture f;
  const auto support = xtypes::DynamicTypeSupport::create(
      ffi::open<ffi::TypeObjectCell>(f.object)->value.type_object);
  for (auto _ : state) {
    auto data = support->deserialize_data({f.bytes.data(), f.bytes.size()});
    benchmark::DoNotOptimize(data);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_CppDeserializeData);

// What the first field read through a handle makes before it decodes (of the type support, the
// dynamic type).
void BM_CppCreateTypeSupport(benchmark::State& state) {
  Fixture f;
  const auto& object = ffi::open<ffi::TypeObjectCell>(f.object)->value.type_object;
  for (auto _ : state) {
    auto support = xtypes::DynamicTypeSupport::create(object);
    benchmark::DoNotOptimize(support);
  }
}
BENCHMARK(BM_CppCreateTypeSupport);

}  // namespace

BENCHMARK_MAIN();
