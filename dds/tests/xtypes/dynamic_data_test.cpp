/*
 * These tests pin down how a dynamic sample stores member values by name: which values it takes,
 * how it converts them, and which error a refusal gives. The fixture registers small nested types
 * in a map source, builds one large structure from them, and each test that uses that structure
 * starts from an empty sample of it. A set value goes through a check against the member's type
 * and is read back by name, while insert_value is shown to store what it is given. The later tests
 * cover nested structures, optional members and copying.
 */
#include "xtypes/dynamic_data.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "xtypes/dynamic_type.hpp"
#include "xtypes/dynamic_type_fixtures.hpp"

namespace zorvane::xtypes {
namespace {

using namespace test;
using infrastructure::DdsError;
using V = DynamicValue;
using VK = DynamicValueKind;
using Tag = DynamicTypeKind::Tag;

// A structure with a member of every kind the checks tell apart, built through a registry.
class DynamicDataTest : public ::testing::Test {
 protected:
  // Registers the nested types first, because the members of Sample refer to them by the
  // identifiers that add() returns. The literals, bounds and bit positions are small so that the
  // value table can sit just inside and just outside each limit.
  void SetUp() override {
    const PlainCollectionHeader h;
    // The identifier is kept because it serves twice: as the type of member `inner`, and to build
    // the same structure a second time in the nested structure test.
    inner_id_ = source_.add(1, struct_type("Inner", {{1, "v", prim(IdKind::Int32)}}));
    // One enum for each width, with literals that need it: 300 does not fit 8 bits and 70000 does
    // not fit 16. The table offers each of these numbers to the next narrower enum as well, where
    // it must be refused.
    const auto e8 = source_.add(2, enum_type("E8", 8, {{"RED", 0}, {"GREEN", 1}}));
    const auto e16 = source_.add(3, enum_type("E16", 16, {{"BIG", 300}}));
    const auto e32 = source_.add(4, enum_type("E32", 32, {{"HUGE", 70000}}));
    // Only bits 0 and 3 have names, but the bound is 4 bits. The table accepts 0xF, unnamed bits 1
    // and 2 included, and refuses 0x10, so the limit is the bound and not the set of named flags.
    const auto perm = source_.add(5, bitmask_type("Perm", 4, {{"R", 0}, {"X", 3}}));
    // Field `a` covers bits 0 to 2 and `b` bits 8 to 11, so the highest used position is 8 + 4 =
    // 12 bits. 0xFFF is accepted although bits 3 to 7 belong to no field; 0x1000 sets bit 12 and
    // is refused.
    const auto bits = source_.add(6, bitset_type("Bits", {{"a", 0, 3}, {"b", 8, 4}}));
    const auto shape =
        source_.add(7, union_type("Shape", prim(IdKind::Int32),
                                  {{1, "radius", prim(IdKind::Float64), {1}},
                                   {2, "label", TypeIdentifier::string8_small(4), {2}}}));
    // Member `ext` refers to hash 99, which is never added to the source, so its type stays
    // unresolved and the table shows it taking any value it is offered, even an empty one. `arr23`
    // holds 2 x 3 = 6 elements, passed as one flat list.
    sample_object_ = struct_type(
        "Sample",
        {{1, "i32", prim(IdKind::Int32)},
         {2, "i64", prim(IdKind::Int64)},
         {3, "u32", prim(IdKind::Uint32)},
         {4, "byte", prim(IdKind::Byte)},
         {5, "f64", prim(IdKind::Float64)},
         {6, "f32", prim(IdKind::Float32)},
         {7, "f128", prim(IdKind::Float128)},
         {8, "c8", prim(IdKind::Char8)},
         {9, "c16", prim(IdKind::Char16)},
         {10, "s3", TypeIdentifier::string8_small(3)},
         {11, "ws2", TypeIdentifier::string16_small(2)},
         {12, "flag", prim(IdKind::Boolean)},
         {13, "e8", e8},
         {14, "e16", e16},
         {15, "e32", e32},
         {16, "perm", perm},
         {17, "bits", bits},
         {18, "seq2", TypeIdentifier::plain_sequence_small(h, 2, prim(IdKind::Int32))},
         {19, "arr23", TypeIdentifier::plain_array_small(h, {2, 3}, prim(IdKind::Int16))},
         {20, "map",
          TypeIdentifier::plain_map_small(h, 2, prim(IdKind::Int32), {}, prim(IdKind::String8))},
         {21, "inner", inner_id_},
         {22, "shape", shape},
         {23, "opt", prim(IdKind::Int32), MemberFlag::kOptional},
         {24, "ext", TypeIdentifier::complete(fake_hash(99))},
         {25, "u8", prim(IdKind::Uint8)},
         {26, "s", prim(IdKind::String8)}});
    type_ = build_with(source_, sample_object_);
    // A fatal failure in SetUp keeps the test body from running, so the tests can dereference
    // type_ without checking it again.
    ASSERT_NE(type_, nullptr);
  }

  // Takes the type out of the built Sample instead of building a new one, so values made from it
  // carry the very type the member refers to. It needs type_ to be set and `inner` to be a
  // resolved reference, since no step of the chain is checked.
  DynamicTypePtr inner_type() const {
    return type_->struct_descriptor()
        ->find_member_by_name("inner")
        ->member_type.get_if<Tag::TypeRef>()
        ->type;
  }
  V inner_value(std::int32_t v) const {
    DynamicData inner(inner_type());
    // EXPECT and not ASSERT: the fatal form returns without a value, which does not compile in a
    // function that returns one.
    EXPECT_TRUE(inner.set_value("v", V::make<VK::Int32>(v)));
    return V::make_struct(std::move(inner));
  }

  MapTypeSource source_;
  TypeIdentifier inner_id_;
  CompleteTypeObject sample_object_;
  DynamicTypePtr type_;
};

// The error is a variant, so a DynamicError such as an unknown field yields false here, as does
// success. Only a DdsError of kind BadParameter counts.
bool is_bad_parameter(const tl::expected<void, SetValueError>& r) {
  if (r) return false;
  const auto* e = std::get_if<DdsError>(&r.error());
  return e != nullptr && e->kind() == DdsError::Kind::BadParameter;
}

TEST_F(DynamicDataTest, SetAndGetByExactName) {
  DynamicData data(type_);
  EXPECT_EQ(data.get_value("i32"), nullptr);
  ASSERT_TRUE(data.set_value("i32", V::make<VK::Int32>(1)));
  // Setting a member again replaces its value, so the sample still holds one entry afterwards.
  ASSERT_TRUE(data.set_value("i32", V::make<VK::Int32>(2)));
  ASSERT_NE(data.get_value("i32"), nullptr);
  EXPECT_EQ(*data.get_value("i32"), V::make<VK::Int32>(2));
  EXPECT_EQ(data.values().size(), 1u);
  EXPECT_EQ(data.get_value("I32"), nullptr);
  // The key is the descriptor's own name text.
  EXPECT_TRUE(data.values().begin()->first.shares_text_with(
      type_->struct_descriptor()->find_member_by_name("i32")->name));
}

// An unknown name is reported as a DynamicError, unlike a value of the wrong type, which is a
// DdsError. Reading cannot tell the two situations apart: get_value gives null for an unknown name
// as well as for a member not yet set.
TEST_F(DynamicDataTest, UnknownMemberIsFieldNotFound) {
  DynamicData data(type_);
  auto r = data.set_value("nope", V::make<VK::Int32>(1));
  ASSERT_FALSE(r);
  const auto* e = std::get_if<DynamicError>(&r.error());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->to_string(), "Field not found: nope");
  EXPECT_EQ(data.get_value("nope"), nullptr);
  // Nested members are set through the nested structure, not by a dotted name.
  EXPECT_FALSE(data.set_value("inner.v", V::make<VK::Int32>(1)));
}

// An enum type has no members to look a name up in, so neither the name nor the kind of the value
// is checked.
TEST_F(DynamicDataTest, SampleOfOtherKindsTakesAnyName) {
  auto e = build_plain(enum_type("E", 32, {{"A", 0}}));
  DynamicData data(e);
  ASSERT_TRUE(data.set_value("anything", V::make<VK::String>(std::string("x"))));
  EXPECT_EQ(data.get_value("anything")->kind(), VK::String);
}

// Numbers widen only within their family: Int16 goes into Int32, but Int64 1 and Uint16 1 are
// refused for `i32` although the number would fit. Byte and Uint8 convert both ways. An enum value
// needs a number whose literal agrees with the name: an empty name with 1 becomes GREEN, while RED
// with 1 is refused.
TEST_F(DynamicDataTest, ValuesAreCheckedAgainstMemberTypes) {
  // 0xC3 opens a two-byte sequence, but 0x28 is not a continuation byte.
  const std::string bad_utf8("\xC3\x28", 2);
  struct Case {
    const char* member;
    V value;
    // Holds the value after conversion, so Int16 -5 set on `i32` is expected back as Int32 -5. An
    // empty V() here still means acceptance, as in the last case; only std::nullopt means refusal.
    std::optional<V> stored;  // nothing: refused with BadParameter
  } cases[] = {
      {"i32", V::make<VK::Int16>(-5), V::make<VK::Int32>(-5)},
      {"i32", V::make<VK::Int8>(7), V::make<VK::Int32>(7)},
      {"i32", V::make<VK::Int64>(1), std::nullopt},
      {"i32", V::make<VK::Uint16>(1), std::nullopt},
      {"i32", V::make<VK::String>(std::string("1")), std::nullopt},
      {"i32", V(), std::nullopt},
      {"i32", V::make_optional(V::make<VK::Int32>(1)), std::nullopt},
      {"i64", V::make<VK::Int32>(-1), V::make<VK::Int64>(-1)},
      {"u32", V::make<VK::Byte>(9), V::make<VK::Uint32>(9)},
      {"u32", V::make<VK::Int8>(9), std::nullopt},
      {"byte", V::make<VK::Uint8>(9), V::make<VK::Byte>(9)},
      {"u8", V::make<VK::Byte>(9), V::make<VK::Uint8>(9)},
      {"u8", V::make<VK::Uint16>(9), std::nullopt},
      {"f64", V::make<VK::Float32>(1.5f), V::make<VK::Float64>(1.5)},
      {"f32", V::make<VK::Float64>(1.5), std::nullopt},
      {"f128", V::make<VK::Float32>(2.0f), V::make<VK::Float64>(2.0)},
      {"flag", V::make<VK::Int8>(1), std::nullopt},
      {"c8", V::make<VK::Char8>(U'A'), V::make<VK::Char8>(U'A')},
      {"c8", V::make<VK::Char8>(U'\u263A'), std::nullopt},
      {"c16", V::make<VK::Char8>(U'\u263A'), V::make<VK::Char8>(U'\u263A')},
      {"c16", V::make<VK::Char8>(U'\U0001F600'), std::nullopt},
      {"s3", V::make<VK::String>(std::string("abc")), V::make<VK::String>(std::string("abc"))},
      {"s3", V::make<VK::String>(std::string("abcd")), std::nullopt},
      {"s3", V::make<VK::WString>(std::string("ab")), V::make<VK::String>(std::string("ab"))},
      {"s", V::make<VK::String>(bad_utf8), std::nullopt},
      {"ws2", V::make<VK::String>(std::string("\xC3\xA9z")),
       V::make<VK::WString>(std::string("\xC3\xA9z"))},
      // One character beyond the BMP takes two code units of the two the bound allows.
      {"ws2", V::make<VK::WString>(std::string("a\xF0\x9F\x98\x80")), std::nullopt},
      {"e8", V::make_enum("", 1), V::make_enum("GREEN", 1)},
      {"e8", V::make_enum("RED", 1), std::nullopt},
      {"e8", V::make_enum("BLUE", 2), std::nullopt},
      {"e8", V::make_enum("", 300), std::nullopt},
      {"e8", V::make<VK::Int32>(1), std::nullopt},
      {"e16", V::make_enum("BIG", 300), V::make_enum("BIG", 300)},
      {"e16", V::make_enum("", 70000), std::nullopt},
      {"e32", V::make_enum("", 70000), V::make_enum("HUGE", 70000)},
      {"perm", V::make<VK::Bitmask>(std::uint64_t{0xF}), V::make<VK::Bitmask>(std::uint64_t{0xF})},
      {"perm", V::make<VK::Bitmask>(std::uint64_t{0x10}), std::nullopt},
      {"perm", V::make<VK::Bitset>(std::uint64_t{1}), std::nullopt},
      {"bits", V::make<VK::Bitset>(std::uint64_t{0xFFF}),
       V::make<VK::Bitset>(std::uint64_t{0xFFF})},
      {"bits", V::make<VK::Bitset>(std::uint64_t{0x1000}), std::nullopt},
      {"seq2", V::make<VK::Sequence>(std::vector<V>{V::make<VK::Int16>(1), V::make<VK::Int8>(2)}),
       V::make<VK::Sequence>(std::vector<V>{V::make<VK::Int32>(1), V::make<VK::Int32>(2)})},
      {"seq2", V::make<VK::Sequence>(std::vector<V>(3, V::make<VK::Int32>(0))), std::nullopt},
      {"seq2", V::make<VK::Sequence>(std::vector<V>{V::make<VK::Uint8>(1)}), std::nullopt},
      {"seq2", V::make<VK::Array>(std::vector<V>{V::make<VK::Int32>(1)}), std::nullopt},
      {"arr23", V::make<VK::Array>(std::vector<V>(6, V::make<VK::Int8>(1))),
       V::make<VK::Array>(std::vector<V>(6, V::make<VK::Int16>(1)))},
      {"arr23", V::make<VK::Array>(std::vector<V>(5, V::make<VK::Int16>(1))), std::nullopt},
      {"map",
       V::make<VK::Map>(std::vector<V::MapEntry>{
           {V::make<VK::String>(std::string("k")), V::make<VK::Int16>(1)}}),
       V::make<VK::Map>(std::vector<V::MapEntry>{
           {V::make<VK::String>(std::string("k")), V::make<VK::Int32>(1)}})},
      {"map",
       V::make<VK::Map>(std::vector<V::MapEntry>{{V::make<VK::Int32>(1), V::make<VK::Int32>(1)}}),
       std::nullopt},
      {"map",
       V::make<VK::Map>(std::vector<V::MapEntry>(
           3, {V::make<VK::String>(std::string()), V::make<VK::Int32>(1)})),
       std::nullopt},
      {"inner", V::make<VK::Int32>(1), std::nullopt},
      {"shape", V::make_union(V::make<VK::Int16>(1), V::make<VK::Float32>(0.5f)),
       V::make_union(V::make<VK::Int32>(1), V::make<VK::Float64>(0.5))},
      {"shape", V::make_union(V::make<VK::Int32>(2), V::make<VK::String>(std::string("long text"))),
       std::nullopt},
      {"shape", V::make_union(V::make<VK::Int32>(3), V::make<VK::Float64>(0.5)), std::nullopt},
      {"shape", V::make_union(V::make<VK::String>(std::string()), V::make<VK::Float64>(0.5)),
       std::nullopt},
      {"ext", V::make<VK::String>(std::string("anything")),
       V::make<VK::String>(std::string("anything"))},
      {"ext", V(), V()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.member) + " <- " + c.value.to_string());
    // A new sample for each case, so that a null read after a refusal proves nothing was stored.
    DynamicData data(type_);
    auto r = data.set_value(c.member, c.value);
    if (c.stored) {
      ASSERT_TRUE(r);
      ASSERT_NE(data.get_value(c.member), nullptr);
      EXPECT_EQ(*data.get_value(c.member), *c.stored);
    } else {
      EXPECT_TRUE(is_bad_parameter(r));
      EXPECT_EQ(data.get_value(c.member), nullptr);
    }
  }
}

// The check comes before the replacement: "toolong" has 7 characters against a bound of 3, and
// "ok" must survive the attempt.
TEST_F(DynamicDataTest, RefusedValueLeavesTheEarlierOne) {
  DynamicData data(type_);
  ASSERT_TRUE(data.set_value("s3", V::make<VK::String>(std::string("ok"))));
  EXPECT_TRUE(is_bad_parameter(data.set_value("s3", V::make<VK::String>(std::string("toolong")))));
  EXPECT_EQ(*data.get_value("s3"), V::make<VK::String>(std::string("ok")));
}

TEST_F(DynamicDataTest, NestedStructureMustBeOfTheMemberType) {
  DynamicData data(type_);
  EXPECT_TRUE(data.set_value("inner", inner_value(3)));

  // The same type object built again on its own is the same type.
  auto again = DynamicType::create(
      std::get<CompleteStructType>(*source_.find_complete_by_hash(fake_hash(1))), inner_id_);
  ASSERT_TRUE(again);
  DynamicData separate(*again);
  EXPECT_TRUE(data.set_value("inner", V::make_struct(separate)));

  // The member has the same name and id as in Inner, but the structure's name and the member's
  // type differ, so it is refused.
  auto other = build_plain(struct_type("Other", {{1, "v", prim(IdKind::Int64)}}));
  EXPECT_TRUE(is_bad_parameter(data.set_value("inner", V::make_struct(DynamicData(other)))));
  // The refused value has not displaced the one set before it, which was built with the separately
  // created type.
  EXPECT_EQ(data.get_value("inner")->struct_data()->dynamic_type(), *again);
}

// An optional wrapper is removed before storing, and its content is converted like a plain value:
// Int8 5 in a wrapper is read back as a bare Int32 5.
TEST_F(DynamicDataTest, OptionalMemberTakesPlainOrOptionalValues) {
  DynamicData data(type_);
  ASSERT_TRUE(data.set_value("opt", V::make<VK::Int16>(4)));
  EXPECT_EQ(*data.get_value("opt"), V::make<VK::Int32>(4));
  ASSERT_TRUE(data.set_value("opt", V::make_optional(V::make<VK::Int8>(5))));
  EXPECT_EQ(*data.get_value("opt"), V::make<VK::Int32>(5));
  // An empty optional clears the member, so the earlier 5 is gone and the read gives null. A plain
  // empty value is no substitute and is refused below.
  ASSERT_TRUE(data.set_value("opt", V::make_optional(std::nullopt)));
  EXPECT_EQ(data.get_value("opt"), nullptr);
  EXPECT_TRUE(is_bad_parameter(data.set_value("opt", V::make_optional(V::make<VK::Int64>(1)))));
  EXPECT_TRUE(is_bad_parameter(data.set_value("opt", V())));
}

TEST_F(DynamicDataTest, CopiesAreDeepAndShareTheType) {
  DynamicData data(type_);
  ASSERT_TRUE(data.set_value("inner", inner_value(1)));
  DynamicData copy = data;
  EXPECT_EQ(copy, data);
  // Changes only the copy; if the nested data were shared, the original would read 2 instead of 1
  // below.
  ASSERT_TRUE(copy.set_value("inner", inner_value(2)));
  EXPECT_NE(copy, data);
  EXPECT_EQ(data.get_value("inner")->struct_data()->get_value("v")->as_i32(), 1);
  EXPECT_EQ(copy.dynamic_type(), data.dynamic_type());

  V value = V::make_struct(data);
  V value_copy = value;
  // Copying a value that holds a structure duplicates the structure too, so the two addresses must
  // differ while the type stays common to both.
  EXPECT_NE(value_copy.struct_data(), value.struct_data());
  EXPECT_EQ(value_copy.struct_data()->dynamic_type(), type_);
}

TEST_F(DynamicDataTest, InsertValueStoresUnderTheGivenName) {
  DynamicData data(type_);
  const SharedName& name = type_->struct_descriptor()->find_member_by_name("e8")->name;
  // E8 has no literal for 9, yet the value comes back unchanged with its empty name: the caller is
  // answerable for what it inserts.
  data.insert_value(name, V::make_enum("", 9));
  EXPECT_EQ(*data.get_value("e8"), V::make_enum("", 9));
  EXPECT_TRUE(data.values().begin()->first.shares_text_with(name));
}

}  // namespace
}  // namespace zorvane::xtypes
