// Dynamic data through its C calls, over a type the builder describes: member paths, indexes,
// conversions and the hand-over of values.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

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
  // Runs before each test, so every test starts with an Outer value in which no member is set yet.
  void SetUp() override {
    // Code 5 stands for int32 in identifier_of_code, as the table in TypedReadsTellKindsApart
    // shows with its other codes.
    TypeInfo inner("Inner", TypeInfo::Kind::Struct, 0, 0);
    inner.add_field("x", *identifier_of_code(5), 0);
    inner.add_field("y", *identifier_of_code(5), 0);
    TypeInfo outer("Outer", TypeInfo::Kind::Struct, 0, 0);
    outer.add_field("count", *identifier_of_code(5), 0);
    outer.add_field("name", string_identifier(0, false), 0);
    // Adding the nested type yields the identifier under which Outer refers to Inner. It serves
    // twice, for the member "pos" and as the element type of "list".
    const auto inner_id = outer.add_nested_type(inner);
    outer.add_field("pos", inner_id, 0);
    outer.add_field("list", sequence_identifier(inner_id, 0), 0);
    // The two escaped bytes are the UTF-8 form of one letter. The second escape ends by itself,
    // because the h after it is no hexadecimal digit.
    outer.add_field("h\xc3\xb6he", *identifier_of_code(5), 0);
    xtypes::TypeRegistry registry;
    // Outer names Inner only by identifier, so the type objects it depends on must be in the
    // registry before with_registry resolves them. Inner refers to no other type and needs no
    // registry.
    for (const auto& [id, object] : outer.dependencies()) registry.register_type_object(id, object);
    auto outer_support = DynamicTypeSupport::with_registry(outer.build_type_object(), registry);
    auto inner_support = DynamicTypeSupport::create(inner.build_type_object());
    ASSERT_TRUE(outer_support && inner_support);
    outer_ = support_handle(std::move(*outer_support));
    inner_ = support_handle(std::move(*inner_support));
    ASSERT_EQ(zorvane_dynamic_data_create(outer_, &data_), ZorvaneOk);
  }
  // Runs after each test and frees the fixture's three handles. A test destroys only the handles
  // it made itself and did not hand over.
  void TearDown() override {
    zorvane_dynamic_data_destroy(data_);
    zorvane_dynamic_type_support_destroy(outer_);
    zorvane_dynamic_type_support_destroy(inner_);
  }

  static ZorvaneDynamicTypeSupport* support_handle(DynamicTypeSupport support) {
    // Moves the support into shared, constant storage and wraps that in the handle type the C
    // calls take. The handle has to be released with zorvane_dynamic_type_support_destroy.
    return make_handle<ZorvaneDynamicTypeSupport, DynamicTypeSupportCell>(
        std::make_shared<const DynamicTypeSupport>(std::move(support)));
  }
  // A structure value Inner { x }.
  ZorvaneDynamicValue* inner_value(std::int32_t x) {
    ZorvaneDynamicData* inner = nullptr;
    EXPECT_EQ(zorvane_dynamic_data_create(inner_, &inner), ZorvaneOk);
    // Only x is set. That y stays absent matters to the reads of "pos.y" later.
    EXPECT_EQ(zorvane_dynamic_data_set_i32(inner, "x", x), ZorvaneOk);
    ZorvaneDynamicValue* value = nullptr;
    // The value does not depend on the data handle afterwards, so the handle can be destroyed at
    // once. The caller gets the value and must hand it over or destroy it.
    EXPECT_EQ(zorvane_dynamic_value_struct(inner, &value), ZorvaneOk);
    zorvane_dynamic_data_destroy(inner);
    return value;
  }

  // Kept beyond SetUp because inner_value makes a new Inner from inner_ on each call. gtest builds
  // a new fixture object per test, so nothing here is shared between tests.
  ZorvaneDynamicTypeSupport* outer_ = nullptr;
  ZorvaneDynamicTypeSupport* inner_ = nullptr;
  ZorvaneDynamicData* data_ = nullptr;
};

TEST_F(DynamicDataPaths, MembersReadOnceSetAndWidenOnly) {
  std::int32_t i32 = 0;
  std::int64_t i64 = 0;
  std::uint32_t u32 = 0;
  // The type has this member, but no value was set. That reads as not found, with no default of 0.
  EXPECT_EQ(zorvane_dynamic_data_get_i32(data_, "count", &i32), ZorvaneNotFound);
  EXPECT_EQ(zorvane_dynamic_data_set_i32(data_, "count", 5), ZorvaneOk);
  EXPECT_EQ(zorvane_dynamic_data_get_i64(data_, "count", &i64), ZorvaneOk);
  EXPECT_EQ(i64, 5);
  // The stored 5 would fit into an unsigned integer. The kinds decide, not the value, so the read
  // is refused all the same.
  EXPECT_EQ(zorvane_dynamic_data_get_u32(data_, "count", &u32), ZorvaneWrongValueKind);
  // No member bears the dotted name.
  EXPECT_EQ(zorvane_dynamic_data_set_i32(data_, "pos.x", 1), ZorvaneNotFound);
  // The path is checked for NULL before any lookup, and the message gives the parameter's name.
  EXPECT_EQ(zorvane_dynamic_data_get_i32(data_, nullptr, &i32), ZorvaneNullPointer);
  EXPECT_EQ(last_error(), "null pointer argument: field_path");

  EXPECT_EQ(zorvane_dynamic_data_set_string(data_, "name", "abc"), ZorvaneOk);
  char buf[8];
  std::size_t length = 0;
  // Three bytes would hold the letters but not the terminator. The reported length is 3, without
  // the terminator, so a caller has to allocate length + 1, the 4 bytes of the next read.
  EXPECT_EQ(zorvane_dynamic_data_get_string(data_, "name", buf, 3, &length), ZorvaneBufferTooSmall);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(zorvane_dynamic_data_get_string(data_, "name", buf, 4, &length), ZorvaneOk);
  EXPECT_STREQ(buf, "abc");
  // The text of a string value must be UTF-8 too, not only the names and paths.
  EXPECT_EQ(zorvane_dynamic_data_set_string(data_, "name", "\xff"), ZorvaneBadParameter);
}

TEST_F(DynamicDataPaths, NestedMembersAndIndexes) {
  // The value from inner_value goes straight into the call, which takes it over, so nothing is
  // left to destroy here.
  ASSERT_EQ(zorvane_dynamic_data_set_value(data_, "pos", inner_value(7)), ZorvaneOk);
  std::int32_t x = 0;
  EXPECT_EQ(zorvane_dynamic_data_get_i32(data_, "pos.x", &x), ZorvaneOk);
  EXPECT_EQ(x, 7);
  // The structure is there, but its y was never set: an absent member inside a present one also
  // reads as not found.
  EXPECT_EQ(zorvane_dynamic_data_get_i32(data_, "pos.y", &x), ZorvaneNotFound);
  ZorvaneDynamicData* pos = nullptr;
  // The member comes back as a data handle of its own, which is read with paths relative to it and
  // destroyed separately.
  ASSERT_EQ(zorvane_dynamic_data_get_member(data_, "pos", &pos), ZorvaneOk);
  EXPECT_EQ(zorvane_dynamic_data_get_i32(pos, "x", &x), ZorvaneOk);
  zorvane_dynamic_data_destroy(pos);

  ZorvaneDynamicValue* list = nullptr;
  ASSERT_EQ(zorvane_dynamic_value_sequence(&list), ZorvaneOk);
  // The elements get x = 0, 10 and 20, so the x read back tells which index was used: "list[2].x"
  // must give 20. Each push takes over its element.
  for (std::int32_t i = 0; i < 3; ++i) {
    ASSERT_EQ(zorvane_dynamic_value_push(list, inner_value(10 * i)), ZorvaneOk);
  }
  ASSERT_EQ(zorvane_dynamic_data_set_value(data_, "list", list), ZorvaneOk);
  ASSERT_EQ(zorvane_dynamic_data_set_i32(data_, "h\xc3\xb6he", 4), ZorvaneOk);
  // One read per row, each as int32. An index past the end, such as 3 of 3 elements, is not found.
  // An index that cannot be read, such as -1 or x, leaves the whole list as the value, and a
  // sequence is the wrong kind for an integer read.
  const struct {
    const char* path;
    std::int32_t code;
    // Compared only in rows that succeed; the 0 in the others is a filler.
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
                {"h\xc3\xb6he.\xc0\xb8", ZorvaneBadParameter, 0},
                // Past an absent member and past one that is no structure.
                {"count.\xff", ZorvaneBadParameter, 0},
                {"pos.x.\xff", ZorvaneBadParameter, 0}};
  for (const auto& read : kReads) {
    SCOPED_TRACE(read.path);
    // No row expects -1, so the check below can tell an untouched output from one that was
    // written.
    x = -1;
    EXPECT_EQ(zorvane_dynamic_data_get_i32(data_, read.path, &x), read.code);
    // A failed read leaves the output alone.
    EXPECT_EQ(x, read.code == ZorvaneOk ? read.x : -1);
  }
  // The length shows what an unreadable index resolves to: each of these paths gives 3, the length
  // of the whole list, as if the bracket were not there.
  for (const char* whole : {"list", "list[-1]", "list[x]", "list[]", "list[2"}) {
    SCOPED_TRACE(whole);
    std::size_t length = 0;
    EXPECT_EQ(zorvane_dynamic_data_get_len(data_, whole, &length), ZorvaneOk);
    EXPECT_EQ(length, 3u);
  }
  ZorvaneDynamicValue* copy = nullptr;
  // The value comes back in a handle of its own, separate from the list inside data_, and the test
  // has to destroy it.
  ASSERT_EQ(zorvane_dynamic_data_get_value(data_, "list[1]", &copy), ZorvaneOk);
  std::int32_t kind = -1;
  EXPECT_EQ(zorvane_dynamic_value_kind(copy, &kind), ZorvaneOk);
  // Element 1 is an Inner, so 19 is the kind reported for a structure value.
  EXPECT_EQ(kind, 19);
  zorvane_dynamic_value_destroy(copy);
}

// A typed read of dynamic data with its value as a double.
template <class T, std::int32_t (*Get)(const ZorvaneDynamicData*, const char*, T*)>
std::int32_t read_as_double(const ZorvaneDynamicData* data, const char* path, double* out) {
  // Starts at zero, and the result is copied out even when the read fails. Callers have to look at
  // the code first, because a failed read gives 0 here and does not leave their output alone.
  T value{};
  const auto code = Get(data, path, &value);
  *out = static_cast<double>(value);
  return code;
}

// Each typed read takes its own kind, widens without loss and refuses the rest: the bool and
// u8 reads share a C type and still tell Boolean from Uint8 (and take Byte only as u8).
TEST_F(DynamicDataPaths, TypedReadsTellKindsApart) {
  // Ints { 8 integer members } in Others { b: bool; o: byte; c: char8; f32; f64; ints: Ints }.
  TypeInfo ints("Ints", TypeInfo::Kind::Struct, 0, 0);
  // Only the first pair is written out. The element type of the list is deduced from it, and the
  // braces after it convert to that type. Codes 3 to 6 are the signed widths in rising order, 7 to
  // 10 the unsigned ones.
  for (const auto& [name, code] : {std::pair{"i8", 3},
                                   {"i16", 4},
                                   {"i32", 5},
                                   {"i64", 6},
                                   {"u8", 7},
                                   {"u16", 8},
                                   {"u32", 9},
                                   {"u64", 10}}) {
    ints.add_field(name, *identifier_of_code(code), 0);
  }
  TypeInfo others("Others", TypeInfo::Kind::Struct, 0, 0);
  // Byte has code 1 and is a kind apart from uint8 with code 7, although both are read and written
  // through the u8 calls.
  for (const auto& [name, code] :
       {std::pair{"b", 0}, {"o", 1}, {"c", 2}, {"f32", 11}, {"f64", 12}}) {
    others.add_field(name, *identifier_of_code(code), 0);
  }
  others.add_field("ints", others.add_nested_type(ints), 0);
  xtypes::TypeRegistry registry;
  // Others refers to Ints by identifier, so Ints has to be registered before the support for
  // Others is made.
  for (const auto& [id, object] : others.dependencies()) registry.register_type_object(id, object);
  auto others_support = DynamicTypeSupport::with_registry(others.build_type_object(), registry);
  auto ints_support = DynamicTypeSupport::create(ints.build_type_object());
  ASSERT_TRUE(others_support && ints_support);
  auto* others_handle = support_handle(std::move(*others_support));
  auto* ints_handle = support_handle(std::move(*ints_support));
  ZorvaneDynamicData* inner = nullptr;
  ASSERT_EQ(zorvane_dynamic_data_create(ints_handle, &inner), ZorvaneOk);
  // Each member holds its own bit width, negative for the signed ones, so a read that lands on the
  // wrong member gives a visibly different number.
  EXPECT_EQ(zorvane_dynamic_data_set_i8(inner, "i8", -8), ZorvaneOk);
  EXPECT_EQ(zorvane_dynamic_data_set_i16(inner, "i16", -16), ZorvaneOk);
  EXPECT_EQ(zorvane_dynamic_data_set_i32(inner, "i32", -32), ZorvaneOk);
  EXPECT_EQ(zorvane_dynamic_data_set_i64(inner, "i64", -64), ZorvaneOk);
  EXPECT_EQ(zorvane_dynamic_data_set_u8(inner, "u8", 8), ZorvaneOk);
  EXPECT_EQ(zorvane_dynamic_data_set_u16(inner, "u16", 16), ZorvaneOk);
  EXPECT_EQ(zorvane_dynamic_data_set_u32(inner, "u32", 32), ZorvaneOk);
  EXPECT_EQ(zorvane_dynamic_data_set_u64(inner, "u64", 64), ZorvaneOk);
  // This local hides the fixture's method of the same name for the rest of the test.
  ZorvaneDynamicValue* inner_value = nullptr;
  ASSERT_EQ(zorvane_dynamic_value_struct(inner, &inner_value), ZorvaneOk);
  zorvane_dynamic_data_destroy(inner);
  ZorvaneDynamicData* d = nullptr;
  ASSERT_EQ(zorvane_dynamic_data_create(others_handle, &d), ZorvaneOk);
  EXPECT_EQ(zorvane_dynamic_data_set_bool(d, "b", 1), ZorvaneOk);
  // The u8 setter also stores into a Byte member, just as the u8 getter reads one.
  EXPECT_EQ(zorvane_dynamic_data_set_u8(d, "o", 9), ZorvaneOk);
  EXPECT_EQ(zorvane_dynamic_data_set_char8(d, "c", 'c'), ZorvaneOk);
  EXPECT_EQ(zorvane_dynamic_data_set_f32(d, "f32", 1.5f), ZorvaneOk);
  EXPECT_EQ(zorvane_dynamic_data_set_f64(d, "f64", 2.5), ZorvaneOk);
  // Hands the structure over to d, so inner_value is not destroyed here. The reads below reach its
  // members as "ints.i8" and so on.
  ASSERT_EQ(zorvane_dynamic_data_set_value(d, "ints", inner_value), ZorvaneOk);

  // Each read as a double, so that one table holds them all.
  using Read = std::int32_t (*)(const ZorvaneDynamicData*, const char*, double*);
  // The wrapper gives all the getters one signature. The bool and the u8 version have the same
  // value type and differ only in the function given as template argument.
  const Read as_bool = read_as_double<std::uint8_t, zorvane_dynamic_data_get_bool>;
  const Read as_i8 = read_as_double<std::int8_t, zorvane_dynamic_data_get_i8>;
  const Read as_i16 = read_as_double<std::int16_t, zorvane_dynamic_data_get_i16>;
  const Read as_i32 = read_as_double<std::int32_t, zorvane_dynamic_data_get_i32>;
  const Read as_i64 = read_as_double<std::int64_t, zorvane_dynamic_data_get_i64>;
  const Read as_u8 = read_as_double<std::uint8_t, zorvane_dynamic_data_get_u8>;
  const Read as_u16 = read_as_double<std::uint16_t, zorvane_dynamic_data_get_u16>;
  const Read as_u32 = read_as_double<std::uint32_t, zorvane_dynamic_data_get_u32>;
  const Read as_u64 = read_as_double<std::uint64_t, zorvane_dynamic_data_get_u64>;
  const Read as_f32 = read_as_double<float, zorvane_dynamic_data_get_f32>;
  const Read as_f64 = read_as_double<double, zorvane_dynamic_data_get_f64>;
  const Read as_char8 = read_as_double<char, zorvane_dynamic_data_get_char8>;
  // Each row pairs a member with a getter. Widening keeps the family: int8 as int64 and float as
  // double succeed, but uint16 as int32 is refused although every uint16 would fit.
  const struct {
    const char* path;
    Read read;
    std::int32_t code;
    double value;
  } kReads[] = {{"b", as_bool, ZorvaneOk, 1},
                {"b", as_u8, ZorvaneWrongValueKind, 0},
                {"ints.u8", as_u8, ZorvaneOk, 8},
                {"ints.u8", as_bool, ZorvaneWrongValueKind, 0},
                {"o", as_u8, ZorvaneOk, 9},
                {"o", as_bool, ZorvaneWrongValueKind, 0},
                {"c", as_char8, ZorvaneOk, 'c'},
                {"c", as_u8, ZorvaneWrongValueKind, 0},
                {"ints.i8", as_i8, ZorvaneOk, -8},
                {"ints.i16", as_i16, ZorvaneOk, -16},
                {"ints.i32", as_i32, ZorvaneOk, -32},
                {"ints.i64", as_i64, ZorvaneOk, -64},
                {"ints.u16", as_u16, ZorvaneOk, 16},
                {"ints.u32", as_u32, ZorvaneOk, 32},
                {"ints.u64", as_u64, ZorvaneOk, 64},
                {"f32", as_f32, ZorvaneOk, 1.5},
                {"f64", as_f64, ZorvaneOk, 2.5},
                // Widened, and refused: narrowing, signed and unsigned mixed, floats and
                // integers mixed.
                {"ints.i8", as_i64, ZorvaneOk, -8},
                {"ints.u8", as_u32, ZorvaneOk, 8},
                {"f32", as_f64, ZorvaneOk, 1.5},
                {"ints.i64", as_i32, ZorvaneWrongValueKind, 0},
                {"f64", as_f32, ZorvaneWrongValueKind, 0},
                {"ints.u16", as_i32, ZorvaneWrongValueKind, 0},
                {"ints.i8", as_u8, ZorvaneWrongValueKind, 0},
                {"ints.i32", as_f64, ZorvaneWrongValueKind, 0}};
  for (const auto& row : kReads) {
    SCOPED_TRACE(row.path);
    // A failed read turns this into 0 through read_as_double, so the start value says nothing
    // about failures.
    double value = -1;
    EXPECT_EQ(row.read(d, row.path, &value), row.code);
    // Without this condition the value column of the refused rows would be compared with the
    // wrapper's zero, which tells nothing about the getter.
    if (row.code == ZorvaneOk) {
      EXPECT_EQ(value, row.value);
    }
  }
  zorvane_dynamic_data_destroy(d);
  zorvane_dynamic_type_support_destroy(others_handle);
  zorvane_dynamic_type_support_destroy(ints_handle);
}

// A structure of more members than its names are packed for, on either side of a small one:
// the walk goes on by name there and back to the packed names after it.
TEST_F(DynamicDataPaths, PathsThroughAStructureOfManyMembers) {
  // Wide { m0 .. m8: int32; pos: Inner } in Holder { wide: Wide }.
  TypeInfo inner("Inner", TypeInfo::Kind::Struct, 0, 0);
  // A local Inner with x alone, unlike the fixture's. Reading "pos.y" below therefore asks for a
  // name the type does not have.
  inner.add_field("x", *identifier_of_code(5), 0);
  TypeInfo wide("Wide", TypeInfo::Kind::Struct, 0, 0);
  // Nine integers, and with "pos" after them ten members. "pos" stands last, so the step into the
  // small structure starts behind all the integers.
  for (int i = 0; i < 9; ++i) wide.add_field("m" + std::to_string(i), *identifier_of_code(5), 0);
  wide.add_field("pos", wide.add_nested_type(inner), 0);
  TypeInfo holder("Holder", TypeInfo::Kind::Struct, 0, 0);
  holder.add_field("wide", holder.add_nested_type(wide), 0);
  xtypes::TypeRegistry registry;
  // The dependencies of Holder have to include Inner, which it reaches only through Wide. The same
  // registry then serves the support for Wide as well.
  for (const auto& [id, object] : holder.dependencies()) {
    registry.register_type_object(id, object);
  }
  auto holder_support = DynamicTypeSupport::with_registry(holder.build_type_object(), registry);
  auto wide_support = DynamicTypeSupport::with_registry(wide.build_type_object(), registry);
  auto inner_support = DynamicTypeSupport::create(inner.build_type_object());
  ASSERT_TRUE(holder_support && wide_support && inner_support);
  auto* holder_handle = support_handle(std::move(*holder_support));
  auto* wide_handle = support_handle(std::move(*wide_support));
  auto* inner_handle = support_handle(std::move(*inner_support));
  ZorvaneDynamicData* w = nullptr;
  ASSERT_EQ(zorvane_dynamic_data_create(wide_handle, &w), ZorvaneOk);
  // Of the nine integers only this one is set, so "m0" is a known member without a value, while
  // "m9" is no member at all. Both read as not found.
  EXPECT_EQ(zorvane_dynamic_data_set_i32(w, "m8", 8), ZorvaneOk);
  ZorvaneDynamicData* pos = nullptr;
  ASSERT_EQ(zorvane_dynamic_data_create(inner_handle, &pos), ZorvaneOk);
  // Used for two values in turn. Each is handed over by set_value before the variable is filled
  // again, so neither is destroyed here.
  ZorvaneDynamicValue* value = nullptr;
  ASSERT_EQ(zorvane_dynamic_data_set_i32(pos, "x", 3), ZorvaneOk);
  ASSERT_EQ(zorvane_dynamic_value_struct(pos, &value), ZorvaneOk);
  zorvane_dynamic_data_destroy(pos);
  ASSERT_EQ(zorvane_dynamic_data_set_value(w, "pos", value), ZorvaneOk);
  ZorvaneDynamicData* h = nullptr;
  ASSERT_EQ(zorvane_dynamic_data_create(holder_handle, &h), ZorvaneOk);
  // Making a value from w does not use w up: the table below still reads through it after the
  // value has gone into h.
  ASSERT_EQ(zorvane_dynamic_value_struct(w, &value), ZorvaneOk);
  ASSERT_EQ(zorvane_dynamic_data_set_value(h, "wide", value), ZorvaneOk);

  // The same members are read from two starting points. From w the walk begins in the large
  // structure. From h it enters from above: "wide.pos.x" goes through Holder with one member, Wide
  // with ten and Inner with one, and gives 3.
  const struct {
    ZorvaneDynamicData* data;
    const char* path;
    std::int32_t code;
    std::int32_t x;
  } kReads[] = {{w, "m8", ZorvaneOk, 8},
                {w, "pos.x", ZorvaneOk, 3},
                {w, "m0", ZorvaneNotFound, 0},
                {w, "m9", ZorvaneNotFound, 0},
                {w, "pos.y", ZorvaneNotFound, 0},
                {h, "wide.m8", ZorvaneOk, 8},
                {h, "wide.pos.x", ZorvaneOk, 3},
                {h, "wide.m9", ZorvaneNotFound, 0},
                {h, "wide.m8.\xff", ZorvaneBadParameter, 0}};
  for (const auto& read : kReads) {
    SCOPED_TRACE(read.path);
    // Declared inside the loop, so each row starts again from -1 and a failed read has to leave it
    // so.
    std::int32_t x = -1;
    EXPECT_EQ(zorvane_dynamic_data_get_i32(read.data, read.path, &x), read.code);
    EXPECT_EQ(x, read.code == ZorvaneOk ? read.x : -1);
  }
  // h and w are separate handles although the value in h was made from w, so each needs its own
  // destroy.
  zorvane_dynamic_data_destroy(h);
  zorvane_dynamic_data_destroy(w);
  zorvane_dynamic_type_support_destroy(holder_handle);
  zorvane_dynamic_type_support_destroy(wide_handle);
  zorvane_dynamic_type_support_destroy(inner_handle);
}

// A refused store still takes the value (the sanitizers see a leak or a double free if not).
TEST_F(DynamicDataPaths, SetValueTakesTheHandleWhenItFails) {
  // The value is an int32, but "missing" names no member of Outer, so the store fails on the name
  // before its kind could matter.
  ZorvaneDynamicValue* value = nullptr;
  ASSERT_EQ(zorvane_dynamic_value_i32(1, &value), ZorvaneOk);
  EXPECT_EQ(zorvane_dynamic_data_set_value(data_, "missing", value), ZorvaneNotFound);
  // The first handle went with the refused store and must not be used again, so the second attempt
  // needs a new one.
  ASSERT_EQ(zorvane_dynamic_value_i32(1, &value), ZorvaneOk);
  EXPECT_EQ(zorvane_dynamic_data_set_value(data_, "\xff", value), ZorvaneBadParameter);
  // Still the caller's after a refusal of the name's text.
  zorvane_dynamic_value_destroy(value);
}

}  // namespace
}  // namespace zorvane::ffi
