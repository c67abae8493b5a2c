// Key bytes, key reading, key size bounds and key hashes of dynamic samples.
#include "xtypes/dynamic_key.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "serialize/cdr_test_util.hpp"
#include "xtypes/dynamic_key_fixture.hpp"
#include "xtypes/dynamic_sample_util.hpp"
#include "xtypes/dynamic_type_fixtures.hpp"
#include "xtypes/md5.hpp"

namespace zorvane::xtypes {
namespace {

using namespace test;
using serialize::cdr::test::hex;
using V = DynamicValue;
using VK = DynamicValueKind;

// An error comes back as text behind "error: ", so one string comparison covers both outcomes. A
// key of no bytes gives an empty string, which the check on a type without key members relies on.
std::string key_hex(const DynamicData& sample) {
  auto key = serialize_key_members(sample);
  return key ? hex(*key) : "error: " + key.error();
}

// The hash takes the type as well as the key bytes, because the type decides between padding and
// digest. The bytes 00 00 00 03 61 62 00 are padded to 16 for a string bounded to 10 characters,
// but digested for an unbounded string.
std::string handle_hex(const DynamicData& sample) {
  auto key = serialize_key_members(sample);
  if (!key) return "error: " + key.error();
  return hex(key_hash(*sample.dynamic_type(), *key));
}

V i8(std::int8_t v) { return V::make<VK::Int8>(v); }
V i64(std::int64_t v) { return V::make<VK::Int64>(v); }

std::string md5_hex(std::vector<std::uint8_t> bytes) { return hex(md5(bytes)); }

TEST(DynamicKeyBytes, GoldenBytesAndHandles) {
  MapTypeSource source;
  // Both enums hold the same literals and differ in their bit bound, so B is written as 05 for the
  // first and as 00 05 for the second.
  const auto e8 = source.add(1, enum_type("E8", 8, {{"A", 0}, {"B", 5}}));
  const auto e16 = source.add(2, enum_type("E16", 16, {{"A", 0}, {"B", 5}}));
  // The member z is left out of the key, so a nested value must give two bytes although z is set.
  const auto xy = source.add(3, struct_type("XY",
                                            {{1, "x", prim(IdKind::Int8), kKey},
                                             {2, "y", prim(IdKind::Int8), kKey},
                                             {3, "z", prim(IdKind::Int32)}},
                                            1));
  // With no key member of its own, the structure counts whole when it is a key: p = 1, one byte of
  // padding and q = 2 in two bytes make 01 00 00 02.
  const auto all = source.add(
      4, struct_type("All", {{1, "p", prim(IdKind::Int8)}, {2, "q", prim(IdKind::Int16)}}, 2));
  const std::string zeros12 = " 00 00 00 00 00 00 00 00 00 00 00 00";
  struct Case {
    const char* what;
    std::vector<MemberSpec> members;
    std::vector<std::pair<std::string, V>> values;
    // An empty text skips the comparison of the key bytes; the wide string row uses this and
    // checks its handle alone.
    std::string key;
    std::string handle;  // empty: the MD5 digest of the key bytes; "pad": the key padded
    // The value of member "n" of a nested type, made from that type.
    std::function<V(const DynamicTypePtr&)> nested = {};
  };
  // Key bytes are big-endian and numbers align to 4 at most. An octet 1 followed by an int64 2
  // thus takes 1 + 3 + 8 = 12 bytes, not 16. A handle is the key padded with zeros when the
  // largest key of the type fits 16 bytes, and a digest otherwise: members of 8, 8 and 1 bytes
  // reach 17 and are digested.
  const std::vector<Case> cases = {
      {"member-id order",
       {{3, "c", prim(IdKind::Int8), kKey},
        {1, "a", prim(IdKind::Int8), kKey},
        {2, "b", prim(IdKind::Int8), kKey}},
       {{"a", i8(1)}, {"b", i8(2)}, {"c", i8(3)}},
       "01 02 03",
       "01 02 03 00 00 00 00 00 00 00 00 00 00 00 00 00"},
      {"single int32",
       {{1, "k", prim(IdKind::Int32), kKey}},
       {{"k", i32(1)}},
       "00 00 00 01",
       "00 00 00 01" + zeros12},
      {"4-aligned from the first key byte",
       {{1, "a", prim(IdKind::Int8), kKey}, {2, "b", prim(IdKind::Int32), kKey}},
       {{"a", i8(1)}, {"b", i32(2)}},
       "01 00 00 00 00 00 00 02",
       "01 00 00 00 00 00 00 02 00 00 00 00 00 00 00 00"},
      {"int64 4-aligned",
       {{1, "a", prim(IdKind::Int8), kKey}, {2, "b", prim(IdKind::Int64), kKey}},
       {{"a", i8(1)}, {"b", i64(2)}},
       "01 00 00 00 00 00 00 00 00 00 00 02",
       "01 00 00 00 00 00 00 00 00 00 00 02 00 00 00 00"},
      {"unbounded string hashed",
       {{1, "s", prim(IdKind::String8), kKey}},
       {{"s", str("ab")}},
       "00 00 00 03 61 62 00",
       ""},
      {"bounded string padded",
       {{1, "s", TypeIdentifier::string8_small(10), kKey}},
       {{"s", str("ab")}},
       "00 00 00 03 61 62 00",
       "00 00 00 03 61 62 00 00 00 00 00 00 00 00 00 00"},
      // Key bytes are never trimmed: the length word and the bytes agree.
      {"string ending in zero characters",
       {{1, "s", prim(IdKind::String8), kKey}},
       {{"s", str(std::string("ab\0\0", 4))}},
       "00 00 00 05 61 62 00 00 00",
       ""},
      {"16 bytes padded",
       {{1, "a", prim(IdKind::Int64), kKey}, {2, "b", prim(IdKind::Int64), kKey}},
       {{"a", i64(1)}, {"b", i64(2)}},
       "00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 02",
       "00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 02"},
      {"17 bytes hashed",
       {{1, "a", prim(IdKind::Int64), kKey},
        {2, "b", prim(IdKind::Int64), kKey},
        {3, "c", prim(IdKind::Int8), kKey}},
       {{"a", i64(1)}, {"b", i64(2)}, {"c", i8(3)}},
       "00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 02 03",
       ""},
      // An enum counts by its bit bound: 8 + 4 + 2 + 1 = 15 bytes, padded.
      {"enum of bit bound 8 counts 1 byte",
       {{1, "a", prim(IdKind::Int64), kKey},
        {2, "b", prim(IdKind::Int32), kKey},
        {3, "c", prim(IdKind::Int16), kKey},
        {4, "e", e8, kKey}},
       {{"a", i64(1)}, {"b", i32(2)}, {"c", V::make<VK::Int16>(3)}, {"e", V::make_enum("B", 5)}},
       "00 00 00 00 00 00 00 01 00 00 00 02 00 03 05",
       "00 00 00 00 00 00 00 01 00 00 00 02 00 03 05 00"},
      {"enum of bit bound 16 counts 2 bytes",
       {{1, "a", prim(IdKind::Int64), kKey},
        {2, "b", prim(IdKind::Int32), kKey},
        {3, "c", prim(IdKind::Int16), kKey},
        {4, "e", e16, kKey}},
       {{"a", i64(1)}, {"b", i32(2)}, {"c", V::make<VK::Int16>(3)}, {"e", V::make_enum("B", 5)}},
       "00 00 00 00 00 00 00 01 00 00 00 02 00 03 00 05",
       "00 00 00 00 00 00 00 01 00 00 00 02 00 03 00 05"},
      // wstring<6>: 4 + 2 * 6 = 16 bytes at most.
      {"bounded wide string padded",
       {{1, "w", TypeIdentifier::string16_small(6), kKey}},
       {{"w", V::make<VK::WString>("ab")}},
       "",
       "pad"},
      {"nested structure with keys writes only its keys",
       {{1, "n", xy, kKey}},
       {},
       "01 02",
       "01 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
       [](const DynamicTypePtr& t) {
         // The 9 in z must not show in the key.
         return V::make_struct(with(t, {{"x", i8(1)}, {"y", i8(2)}, {"z", i32(9)}}));
       }},
      {"nested structure without keys writes all, no DHEADER",
       {{1, "n", all, kKey}},
       {},
       "01 00 00 02",
       "01 00 00 02 00 00 00 00 00 00 00 00 00 00 00 00",
       [](const DynamicTypePtr& t) {
         return V::make_struct(with(t, {{"p", i8(1)}, {"q", V::make<VK::Int16>(2)}}));
       }},
      {"absent non-optional key takes its default",
       {{1, "k", prim(IdKind::Int32), kKey}},
       {},
       "00 00 00 00",
       "00 00 00 00" + zeros12},
  };
  for (const Case& c : cases) {
    // The source resolves the enums and nested structures that the members name by identifier.
    const DynamicTypePtr type = build_with(source, struct_type("K", c.members, 0));
    ASSERT_NE(type, nullptr) << c.what;
    DynamicData sample = with(type, c.values);
    // A nested value needs the type object that the built K refers to, which does not exist before
    // the build, so the row holds a function and not a finished value.
    if (c.nested) {
      ASSERT_TRUE(sample.set_value("n", c.nested(referenced(type, "n")))) << c.what;
    }
    auto key = serialize_key_members(sample);
    ASSERT_TRUE(key) << c.what << ": " << key.error();
    if (!c.key.empty()) {
      EXPECT_EQ(hex(*key), c.key) << c.what;
    }
    std::string expected = c.handle;
    // The digest is taken over the bytes just serialized; where the row also gives its key, those
    // bytes have been compared above.
    if (expected.empty()) expected = md5_hex(*key);
    if (expected == "pad") {
      std::vector<std::uint8_t> padded = *key;
      // Growing to 16 appends zeros. A longer key would be cut here, so "pad" suits just those
      // rows whose key fits 16 bytes.
      padded.resize(16);
      expected = hex(padded);
    }
    EXPECT_EQ(handle_hex(sample), expected) << c.what;
  }
}

TEST(DynamicKeyBytes, Failures) {
  // An absent key member that is optional makes serialization fail, while the absent non-optional
  // one in the golden rows writes its default of zeros.
  const auto optional_key = build_plain(struct_type(
      "K",
      {{1, "k", prim(IdKind::Int32), static_cast<std::uint16_t>(kKey | MemberFlag::kOptional)}}));
  EXPECT_EQ(key_hex(DynamicData(optional_key)), "error: Missing key member value for 'k'");
  const auto no_key = build_plain(struct_type("K", {{1, "k", prim(IdKind::Int32)}}));
  // A top-level type without key members gives an empty key, unlike a nested structure without
  // keys, which is written whole.
  EXPECT_EQ(key_hex(with(no_key, {{"k", i32(3)}})), "");
  auto r = key_reader({});
  const auto enum_type_ptr = build_plain(enum_type("E", 32, {{"A", 0}}));
  // The reader holds no bytes, yet the error names the type: a type that is no structure is
  // refused before a lack of input could be reported.
  EXPECT_EQ(deserialize_key_members(r, enum_type_ptr).error(), "Expected struct type");
}

TEST(DynamicKeyBytes, ReadBackHoldsExactlyTheKeyMembers) {
  for (ExtensibilityKind kind :
       {ExtensibilityKind::Final, ExtensibilityKind::Appendable, ExtensibilityKind::Mutable}) {
    const KeyedType keyed(kind);
    ASSERT_NE(keyed.type(), nullptr);
    const DynamicData sample = keyed.sample();
    // Ten values go in; the nine expected below are these less "data", the one member outside the
    // key.
    ASSERT_EQ(sample.values().size(), 10u);
    auto key = serialize_key_members(sample);
    ASSERT_TRUE(key) << key.error();
    auto r = key_reader(*key);
    auto back = deserialize_key_members(r, keyed.type());
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->get_value("data"), nullptr);
    EXPECT_EQ(back->values().size(), 9u);
    // "inner" is not in this list because it comes back without z and so would differ from the
    // sample's own; its members are checked one at a time below.
    for (const char* name : {"id", "name", "color", "w"}) {
      EXPECT_EQ(*back->get_value(name), *sample.get_value(name)) << name;
    }
    // Nested structures come back holding their key members only.
    const DynamicData* inner = back->get_value("inner")->struct_data();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->get_value("z"), nullptr);
    EXPECT_EQ(*inner->get_value("x"), i32(1));
    // A sample that holds key members alone must give the same key again, so that a key once read
    // back still names the same instance.
    auto again = serialize_key_members(*back);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(hex(*again), hex(*key));
  }
}

TEST(DynamicKeyBytes, SequencesOfFlattenedStructuresReadBack) {
  // Flattened, each element takes 2 bytes; its full mutable form could not take fewer than 4,
  // so a count guard taken from the full form would refuse the key.
  MapTypeSource source;
  const PlainCollectionHeader h;
  // P has no key member, so its elements count whole, b included. This is what lets the last
  // comparison ask for the full sample back.
  const auto small = source.add(
      1,
      struct_type(
          "P", {{1, "a", prim(IdKind::Int8)}, {2, "b", prim(IdKind::Int32), MemberFlag::kOptional}},
          2));
  const DynamicTypePtr type = build_with(
      source,
      struct_type("K", {{1, "seq", TypeIdentifier::plain_sequence_small(h, 0, small), kKey}}));
  ASSERT_NE(type, nullptr);
  using Tag = DynamicTypeKind::Tag;
  // The elements must be made from the type object the sequence refers to, so the path runs from
  // the member through its sequence to the referenced structure. The pointers are followed
  // unchecked: a change to the member's type must be matched here.
  const DynamicTypePtr element = type->struct_descriptor()
                                     ->members.front()
                                     .member_type.get_if<Tag::Sequence>()
                                     ->element_type->get_if<Tag::TypeRef>()
                                     ->type;
  std::vector<V> items;
  // The optional b stays unset, so an element is the octet a and one octet that marks b as absent.
  for (std::int8_t i = 0; i < 10; ++i)
    items.push_back(V::make_struct(with(element, {{"a", i8(i)}})));
  const DynamicData sample = with(type, {{"seq", V::make<VK::Sequence>(std::move(items))}});
  auto key = serialize_key_members(sample);
  ASSERT_TRUE(key) << key.error();
  // A DHEADER of 4 bytes, a count of 4 and ten elements of 2 bytes make 28.
  EXPECT_EQ(key->size(), 4u + 4u + 20u);
  auto r = key_reader(*key);
  auto back = deserialize_key_members(r, type);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, sample);
}

TEST(DynamicKeyBytes, TruncatedKeysFailWithoutCrashing) {
  const KeyedType keyed(ExtensibilityKind::Mutable);
  auto key = serialize_key_members(keyed.sample());
  ASSERT_TRUE(key);
  // The cuts run from no bytes at all to one byte short of the key. The full length is left out,
  // since it must succeed.
  for (std::size_t n = 0; n < key->size(); ++n) {
    auto r = key_reader(std::span(key->data(), n));
    EXPECT_FALSE(deserialize_key_members(r, keyed.type())) << n;
  }
}

// These bounds decide between padding and digest, so a size that is too small for its type would
// pad a key that can outgrow 16 bytes.
TEST(DynamicKeySize, Bounds) {
  MapTypeSource source;
  const PlainCollectionHeader h;
  const auto e8 = source.add(1, enum_type("E8", 8, {{"A", 0}}));
  const auto e32 = source.add(2, enum_type("E32", 32, {{"A", 0}}));
  const auto u =
      source.add(3, union_type("U", prim(IdKind::Int32), {{1, "n", prim(IdKind::Int32), {1}}}, 0));
  const auto pair = source.add(
      4, struct_type("P", {{1, "a", prim(IdKind::Int8)}, {2, "b", prim(IdKind::Int32)}}));
  const auto opt =
      source.add(5, struct_type("O", {{1, "a", prim(IdKind::Int32), MemberFlag::kOptional}}));
  struct Case {
    const char* what;
    TypeIdentifier type;
    // The values stand in the order bounded, alignment, size, as the failure text below prints
    // them.
    KeySizeBound bound;
  };
  // Sizes are worst cases with padding. A string<10> takes 4 for its length, 10 characters and a
  // closing zero, 15 in all; a wstring<6> takes 4 + 6 * 2 = 16, without a closing zero. An
  // optional int32 takes its presence octet, 3 bytes of padding and 4 bytes, so 8. A sequence
  // bound of 0 means no bound, and a union counts as unbounded even with small members.
  const std::vector<Case> cases = {
      {"int8", prim(IdKind::Int8), {true, 1, 1}},
      {"int64", prim(IdKind::Int64), {true, 4, 8}},
      {"float128", prim(IdKind::Float128), {true, 4, 16}},
      {"string<10>", TypeIdentifier::string8_small(10), {true, 4, 15}},
      {"string", prim(IdKind::String8), KeySizeBound::unbounded()},
      {"wstring<6>", TypeIdentifier::string16_small(6), {true, 4, 16}},
      {"enum bit bound 8", e8, {true, 1, 1}},
      {"enum bit bound 32", e32, {true, 4, 4}},
      {"union", u, KeySizeBound::unbounded()},
      {"seq<int32, 3>",
       TypeIdentifier::plain_sequence_small(h, 3, prim(IdKind::Int32)),
       {true, 4, 16}},
      {"seq<int32, 0>", TypeIdentifier::plain_sequence_small(h, 0, prim(IdKind::Int32)),
       KeySizeBound::unbounded()},
      {"int16[3]", TypeIdentifier::plain_array_small(h, {3}, prim(IdKind::Int16)), {true, 2, 6}},
      {"struct {int8, int32}", pair, {true, 4, 8}},
      {"struct {optional int32}", opt, {true, 4, 8}},
      // DHEADER, then two structures of 8 bytes each.
      {"P[2]", TypeIdentifier::plain_array_small(h, {2}, pair), {true, 4, 20}},
  };
  for (const Case& c : cases) {
    // The size is computed from a resolved type, not from an identifier, so the identifier is
    // first built as the one member of a holder structure.
    const DynamicTypePtr holder = build_with(source, struct_type("H", {{1, "m", c.type, kKey}}));
    ASSERT_NE(holder, nullptr) << c.what;
    const KeySizeBound bound =
        max_serialized_size(holder->struct_descriptor()->members.front().member_type);
    EXPECT_EQ(bound, c.bound) << c.what << ": " << bound.bounded << " " << bound.alignment << " "
                              << bound.size;
  }
}

}  // namespace
}  // namespace zorvane::xtypes
