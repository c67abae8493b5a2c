// The C API's member-path read of dynamic data ("pos.x") beside the C++ reads of the same two
// members (`get_value` of the outer member, then `member_value` of the inner one).
#include <benchmark/benchmark.h>

#include <memory>

#include "dynamic_cells.hpp"
#include "type_info.hpp"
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
    x_member = inner_support->dynamic_type()->struct_descriptor()->find_member_by_name("x");
    held = std::make_shared<const xtypes::DynamicTypeSupport>(std::move(*inner_support));
  }
  ~Fixture() { zorvane_dynamic_data_destroy(data); }

  ZorvaneDynamicData* data = nullptr;
  const xtypes::MemberDescriptor* x_member = nullptr;
  std::shared_ptr<const xtypes::DynamicTypeSupport> held;
};

void BM_CPathGetI32(benchmark::State& state) {
  Fixture f;
  std::int32_t x = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(zorvane_dynamic_data_get_i32(f.data, "pos.x", &x));
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_CPathGetI32);

void BM_CppMemberValue(benchmark::State& state) {
  Fixture f;
  const auto& sample = ffi::open<ffi::DynamicDataCell>(f.data)->value;
  for (auto _ : state) {
    const auto* pos = sample.get_value("pos");
    const auto* x = pos->struct_data()->get_value("x");
    benchmark::DoNotOptimize(x->as_i32());
  }
}
BENCHMARK(BM_CppMemberValue);

}  // namespace

BENCHMARK_MAIN();
