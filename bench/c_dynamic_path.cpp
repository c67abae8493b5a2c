// The C API's member-path read of dynamic data ("pos.x") beside the C++ reads of the same two
// members: by their descriptors (`member_value`, what a C++ program holding the type does) and
// by their names (`get_value`, as the path names them).
//
// ZORVANE_BENCH_ITERATIONS=<n> runs each read exactly n times, so that two runs under callgrind
// with different counts give the instructions of one read by their difference.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "dynamic_cells.hpp"
#include "type_info.hpp"
#include "xtypes/dynamic_type.hpp"
#include "xtypes/type_registry.hpp"
#include "zorvane/zorvane.h"

namespace {

using namespace zorvane;
using ffi::TypeInfo;

// Outer { id: int32; pos: Inner { x: int32; y: int32 } } with pos.x set.
struct Fixture {
  Fixture() {
    TypeInfo inner("Inner", TypeInfo::Kind::Struct, 0, 0);
    inner.add_field("x", *ffi::identifier_of_code(5), 0);
    inner.add_field("y", *ffi::identifier_of_code(5), 0);
    TypeInfo outer("Outer", TypeInfo::Kind::Struct, 0, 0);
    outer.add_field("id", *ffi::identifier_of_code(5), 0);
    outer.add_field("pos", outer.add_nested_type(inner), 0);
    xtypes::TypeRegistry registry;
    for (const auto& [id, object] : outer.dependencies()) registry.register_type_object(id, object);
    auto outer_support =
        xtypes::DynamicTypeSupport::with_registry(outer.build_type_object(), registry);
    auto inner_support = xtypes::DynamicTypeSupport::create(inner.build_type_object());
    xtypes::DynamicData pos(*inner_support);
    (void)pos.set_value("x", xtypes::DynamicValue::make<xtypes::DynamicValueKind::Int32>(7));
    xtypes::DynamicData sample(*outer_support);
    (void)sample.set_value("pos", xtypes::DynamicValue::make_struct(std::move(pos)));
    data = ffi::make_handle<ZorvaneDynamicData, ffi::DynamicDataCell>(std::move(sample));
    // The members of the types the stored values have, as a C++ reader of them holds them.
    const auto& stored = this->sample();
    pos_member = stored.dynamic_type()->struct_descriptor()->find_member_by_name("pos");
    const auto& nested = *stored.get_value("pos")->struct_data();
    x_member = nested.dynamic_type()->struct_descriptor()->find_member_by_name("x");
  }
  ~Fixture() { zorvane_dynamic_data_destroy(data); }

  const xtypes::DynamicData& sample() const { return ffi::open<ffi::DynamicDataCell>(data)->value; }

  ZorvaneDynamicData* data = nullptr;
  const xtypes::MemberDescriptor* pos_member = nullptr;
  const xtypes::MemberDescriptor* x_member = nullptr;
};

void BM_CPathGetI32(benchmark::State& state) {
  Fixture f;
  std::int32_t x = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(zorvane_dynamic_data_get_i32(f.data, "pos.x", &x));
    benchmark::DoNotOptimize(x);
  }
}

void BM_CppMemberValue(benchmark::State& state) {
  Fixture f;
  const auto& sample = f.sample();
  for (auto _ : state) {
    const auto* pos = sample.member_value(*f.pos_member);
    const auto* x = pos->struct_data()->member_value(*f.x_member);
    benchmark::DoNotOptimize(x->as_i32());
  }
}

void BM_CppGetValue(benchmark::State& state) {
  Fixture f;
  const auto& sample = f.sample();
  for (auto _ : state) {
    const auto* pos = sample.get_value("pos");
    const auto* x = pos->struct_data()->get_value("x");
    benchmark::DoNotOptimize(x->as_i32());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* fixed = std::getenv("ZORVANE_BENCH_ITERATIONS");
  for (const auto& [name, read] : {std::pair{"BM_CPathGetI32", &BM_CPathGetI32},
                                   std::pair{"BM_CppMemberValue", &BM_CppMemberValue},
                                   std::pair{"BM_CppGetValue", &BM_CppGetValue}}) {
    auto* registered = benchmark::RegisterBenchmark(name, read);
    if (fixed != nullptr) registered->Iterations(std::stoll(fixed));
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
