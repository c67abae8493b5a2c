// Dynamic data through its C calls, over a type the builder describes: member paths, indexes,
// conversions and the hand-over of values.

#include <gtest/gtest.h>

#include <memory>

#include "dynamic_cells.hpp"
#include "last_error.hpp"
#include "type_info.hpp"
#include "xtypes/type_registry.hpp"
#include "zorvane/zorvane.h"

namespace zorvane::ffi {
namespace {

using xtypes::DynamicTypeSupport;

// Inner { x: int32; y: int32 } and Outer { count: int32; name: string; pos: Inner;
// list: sequence<Inner>; höhe: int32 }, with a data handle of each.
class DynamicDataPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    TypeInfo inner("Inner", TypeInfo::Kind::Struct, 0, 0);
    inner.add_field("x", *identifier_of_code(5), 0);
    inner.add_field("y", *identifier_of_code(5), 0);
    TypeInfo outer("Outer", TypeInfo::Kind::Struct, 0, 0);
    outer.add_field("count", *identifier_of_code(5), 0);
    outer.add_field("name", string_identifier(0, false), 0);
    const auto inner_id = outer.add_nested_type(inner);
    outer.add_field("pos", inner_id, 0);
    outer.add_field("list", sequence_identifier(inner_id, 0), 0);
    outer.add_field("h\xc3\xb6he", *identifier_of_code(5), 0);
    xtypes::TypeRegistry registry;
    for (const auto& [id, object] : outer.dependencies()) registry.register_type_object(id, object);
    auto outer_support = DynamicTypeSupport::with_registry(outer.build_type_object(), registry);
    auto inner_support = DynamicTypeSupport::create(inner.build_type_object());
    ASSERT_TRUE(outer_support && inner_support);
    outer_ = support_handle(std::move(*outer_support));
    inner_ = support_handle(std::move(*inner_support));
    ASSERT_EQ(zorvane_dynamic_data_create(outer_, &data_), ZorvaneOk);
  }
  void TearDown() override {
    zorvane_dynamic_data_destroy(data_);
    zorvane_dynamic_type_support_destroy(outer_);
    zorvane_dynamic_type_support_destroy(inner_);
  }

  static ZorvaneDynamicTypeSupport* support_handle(DynamicTypeSupport support) {
    return make_handle<ZorvaneDynamicTypeSupport, DynamicTypeSupportCell>(
        std::make_shared<const DynamicTypeSupport>(std::move(support)));
  }
  // A structure value Inner { x }.
  ZorvaneDynamicValue* inner_value(std::int32_t x) {
    ZorvaneDynamicData* inner = nullptr;
    EXPECT_EQ(zorvane_dynamic_data_create(inner_, &inner), ZorvaneOk);
    EXPECT_EQ(zorvane_dynamic_data_set_i32(inner, "x", x), ZorvaneOk);
    ZorvaneDynamicValue* value = nullptr;
    EXPECT_EQ(zorvane_dynamic_value_struct(inner, &value), ZorvaneOk);
    zorvane_dynamic_data_destroy(inner);
    return value;
  }

  ZorvaneDynamicTypeSupport* outer_ = nullptr;
  ZorvaneDynamicTypeSupport* inner_ = nullptr;
  ZorvaneDynamicData* data_ = nullptr;
};

TEST_F(DynamicDataPaths, MembersReadOnceSetAndWidenOnly) {
  std::int32_t i32 = 0;
  std::int64_t i64 = 0;
  std::uint32_t u32 = 0;
  EXPECT_EQ(zorvane_dynamic_data_get_i32(data_, "count", &i32), ZorvaneNotFound);
  EXPECT_EQ(zorvane_dynamic_data_set_i32(data_, "count", 5), ZorvaneOk);
  EXPECT_EQ(zorvane_dynamic_data_get_i64(data_, "count", &i64), ZorvaneOk);
  EXPECT_EQ(i64, 5);
  EXPECT_EQ(zorvane_dynamic_data_get_u32(data_, "count", &u32), ZorvaneWrongValueKind);
  // No member bears the dotted name.
  EXPECT_EQ(zorvane_dynamic_data_set_i32(data_, "pos.x", 1), ZorvaneNotFound);
  EXPECT_EQ(zorvane_dynamic_data_get_i32(data_, nullptr, &i32), ZorvaneNullPointer);
  EXPECT_EQ(last_error(), "null pointer argument: field_path");

  EXPECT_EQ(zorvane_dynamic_data_set_string(data_, "name", "abc"), ZorvaneOk);
  char buf[8];
  std::size_t length = 0;
  EXPECT_EQ(zorvane_dynamic_data_get_string(data_, "name", buf, 3, &length), ZorvaneBufferTooSmall);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(zorvane_dynamic_data_get_string(data_, "name", buf, 4, &length), ZorvaneOk);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(zorvane_dynamic_data_set_string(data_, "name", "\xff"), ZorvaneBadParameter);
}

TEST_F(DynamicDataPaths, NestedMembersAndIndexes) {
  ASSERT_EQ(zorvane_dynamic_data_set_value(data_, "pos", inner_value(7)), ZorvaneOk);
  std::int32_t x = 0;
  EXPECT_EQ(zorvane_dynamic_data_get_i32(data_, "pos.x", &x), ZorvaneOk);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(zorvane_dynamic_data_get_i32(data_, "pos.y", &x), ZorvaneNotFound);
  ZorvaneDynamicData* pos = nullptr;
  ASSERT_EQ(zorvane_dynamic_data_get_member(data_, "pos", &pos), ZorvaneOk);
  EXPECT_EQ(zorvane_dynamic_data_get_i32(pos, "x", &x), ZorvaneOk);
  zorvane_dynamic_data_destroy(pos);

  ZorvaneDynamicValue* list = nullptr;
  ASSERT_EQ(zorvane_dynamic_value_sequence(&list), ZorvaneOk);
  for (std::int32_t i = 0; i < 3; ++i) {
    ASSERT_EQ(zorvane_dynamic_value_push(list, inner_value(10 * i)), ZorvaneOk);
  }
  ASSERT_EQ(zorvane_dynamic_data_set_value(data_, "list", list), ZorvaneOk);
  ASSERT_EQ(zorvane_dynamic_data_set_i32(data_, "h\xc3\xb6he", 4), ZorvaneOk);
  const struct {
    const char* path;
    std::int32_t code;
    std::int32_t x;
  } kReads[] = {{"list[2].x", ZorvaneOk, 20},
                {"list[+2].x", ZorvaneOk, 20},
                {"list[0].x", ZorvaneOk, 0},
                {"list[3].x", ZorvaneNotFound, 0},
                {"list[3]", ZorvaneNotFound, 0},
                {"list[-1]", ZorvaneWrongValueKind, 0},
                {"list[x]", ZorvaneWrongValueKind, 0},
                {"list[]", ZorvaneWrongValueKind, 0},
                {"list[2", ZorvaneWrongValueKind, 0},
                {"list[1][1]", ZorvaneWrongValueKind, 0},
                {"list[99999999999999999999]", ZorvaneWrongValueKind, 0},
                {"pos[0]", ZorvaneNotFound, 0},
                // Names that a member's name begins, or that begin with one.
                {"coun", ZorvaneNotFound, 0},
                {"counts", ZorvaneNotFound, 0},
                {"countcount", ZorvaneNotFound, 0},
                {"pos.xx", ZorvaneNotFound, 0},
                {"count.x", ZorvaneNotFound, 0},
                {"", ZorvaneNotFound, 0},
                {"pos.", ZorvaneNotFound, 0},
                // Names beyond ASCII, and bytes that are no UTF-8 wherever they lie: after a
                // segment that resolves, after one that does not, inside brackets.
                {"h\xc3\xb6he", ZorvaneOk, 4},
                {"pos.h\xc3\xb6he", ZorvaneNotFound, 0},
                {"\xff", ZorvaneBadParameter, 0},
                {"pos.x\xff", ZorvaneBadParameter, 0},
                {"missing.\xff", ZorvaneBadParameter, 0},
                {"list[\xc3].x", ZorvaneBadParameter, 0},
                {"h\xc3\xb6he.\xc0\xb8", ZorvaneBadParameter, 0}};
  for (const auto& read : kReads) {
    SCOPED_TRACE(read.path);
    x = -1;
    EXPECT_EQ(zorvane_dynamic_data_get_i32(data_, read.path, &x), read.code);
    // A failed read leaves the output alone.
    EXPECT_EQ(x, read.code == ZorvaneOk ? read.x : -1);
  }
  for (const char* whole : {"list", "list[-1]", "list[x]", "list[]", "list[2"}) {
    SCOPED_TRACE(whole);
    std::size_t length = 0;
    EXPECT_EQ(zorvane_dynamic_data_get_len(data_, whole, &length), ZorvaneOk);
    EXPECT_EQ(length, 3u);
  }
  ZorvaneDynamicValue* copy = nullptr;
  ASSERT_EQ(zorvane_dynamic_data_get_value(data_, "list[1]", &copy), ZorvaneOk);
  std::int32_t kind = -1;
  EXPECT_EQ(zorvane_dynamic_value_kind(copy, &kind), ZorvaneOk);
  EXPECT_EQ(kind, 19);
  zorvane_dynamic_value_destroy(copy);
}

// A refused store still takes the value (the sanitizers see a leak or a double free if not).
TEST_F(DynamicDataPaths, SetValueTakesTheHandleWhenItFails) {
  ZorvaneDynamicValue* value = nullptr;
  ASSERT_EQ(zorvane_dynamic_value_i32(1, &value), ZorvaneOk);
  EXPECT_EQ(zorvane_dynamic_data_set_value(data_, "missing", value), ZorvaneNotFound);
  ASSERT_EQ(zorvane_dynamic_value_i32(1, &value), ZorvaneOk);
  EXPECT_EQ(zorvane_dynamic_data_set_value(data_, "\xff", value), ZorvaneBadParameter);
  // Still the caller's after a refusal of the name's text.
  zorvane_dynamic_value_destroy(value);
}

}  // namespace
}  // namespace zorvane::ffi
