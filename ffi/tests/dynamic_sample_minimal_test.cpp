// Serialized samples against a minimal type object, which no C call hands out: both decoding
// roads refuse it before looking at the bytes.

#include <gtest/gtest.h>

#include <cstdint>

#include "last_error.hpp"
#include "type_info.hpp"
#include "type_object.hpp"
#include "xtypes/minimal_form.hpp"
#include "zorvane/zorvane.h"

namespace zorvane::ffi {
namespace {

TEST(DynamicSampleMinimal, BothRoadsRefuseAMinimalTypeObject) {
  TypeInfo info("Point", TypeInfo::Kind::Struct, 0, 0);
  info.add_field("x", *identifier_of_code(5), 0);
  const auto complete = info.build_type_object();
  const auto& object = std::get<xtypes::CompleteTypeObject>(complete.value);
  auto* minimal = make_handle<ZorvaneTypeObject, TypeObjectCell>(TypeObjectHandle{
      xtypes::TypeObject{xtypes::to_minimal_type_object(object, xtypes::MinimalHashTable{})}, {}});
  // A well-formed sample: the refusal is the type object's.
  const std::uint8_t sample[] = {0, 1, 0, 0, 7, 0, 0, 0};
  set_last_error("kept");
  std::int32_t x = 0;
  EXPECT_EQ(zorvane_dynamic_sample_get_i32(sample, sizeof sample, minimal, "x", &x),
            ZorvaneWrongTypeObjectKind);
  EXPECT_EQ(zorvane_dynamic_sample_get_i32(sample, 2, minimal, "x", &x),
            ZorvaneWrongTypeObjectKind);
  EXPECT_EQ(last_error(), "kept");

  ZorvaneDomainParticipant* participant = nullptr;
  ASSERT_EQ(zorvane_create_participant(nullptr, 76, nullptr, &participant), ZorvaneOk);
  ZorvaneDynamicData* data = nullptr;
  EXPECT_EQ(zorvane_dynamic_data_from_sample(participant, sample, sizeof sample, minimal, &data),
            ZorvaneError);
  EXPECT_EQ(last_error(), "DynamicTypeSupport requires CompleteTypeObject");
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(zorvane_delete_participant(participant), ZorvaneOk);
  zorvane_type_object_destroy(minimal);
  clear_last_error();
}

}  // namespace
}  // namespace zorvane::ffi
