// Serialized samples against a minimal type object, which no C call hands out: both decoding
// roads refuse it before looking at the bytes. Field reads from many threads through one
// type-object handle, whose decoding type the first of them makes.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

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

// Threads that start together on a fresh handle: each of them answers every read alike, the
// minimal handle's 202 included, however the first use of the handle falls between them.
TEST(DynamicSampleThreads, OneHandleReadFromManyThreads) {
  TypeInfo info("Message", TypeInfo::Kind::Struct, 0, 0);
  info.add_field("count", *identifier_of_code(4), 0);
  info.add_field("items", sequence_identifier(*identifier_of_code(5), 0), 0);
  info.add_field("label", *identifier_of_code(13), 0);
  const auto complete = info.build_type_object();
  const auto& object = std::get<xtypes::CompleteTypeObject>(complete.value);
  auto* message = make_handle<ZorvaneTypeObject, TypeObjectCell>(TypeObjectHandle{complete, {}});
  auto* minimal = make_handle<ZorvaneTypeObject, TypeObjectCell>(TypeObjectHandle{
      xtypes::TypeObject{xtypes::to_minimal_type_object(object, xtypes::MinimalHashTable{})}, {}});
  // XCDR1: count 7, items {10, 20}, label "abc".
  const std::uint8_t sample[] = {0, 1, 0,  0, 7, 0, 0, 0, 2, 0, 0,   0,   10,  0,
                                 0, 0, 20, 0, 0, 0, 4, 0, 0, 0, 'a', 'b', 'c', 0};
  std::atomic<bool> go{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < 200; ++i) {
        std::int64_t count = 0;
        std::int32_t item = 0;
        char label[8] = {};
        std::size_t length = 0;
        const bool right =
            zorvane_dynamic_sample_get_i64(sample, sizeof sample, message, "count", &count) ==
                ZorvaneOk &&
            count == 7 &&
            zorvane_dynamic_sample_get_i32(sample, sizeof sample, message, "items[1]", &item) ==
                ZorvaneOk &&
            item == 20 &&
            zorvane_dynamic_sample_get_string(sample, sizeof sample, message, "label", label,
                                              sizeof label, &length) == ZorvaneOk &&
            std::strcmp(label, "abc") == 0 &&
            zorvane_dynamic_sample_get_i32(sample, sizeof sample, message, "items[2]", &item) ==
                ZorvaneNotFound &&
            zorvane_dynamic_sample_get_i64(sample, sizeof sample, minimal, "count", &count) ==
                ZorvaneWrongTypeObjectKind;
        if (!right) wrong.fetch_add(1);
      }
    });
  }
  go.store(true);
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  zorvane_type_object_destroy(minimal);
  zorvane_type_object_destroy(message);
}

}  // namespace
}  // namespace zorvane::ffi
