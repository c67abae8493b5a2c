#pragma once

// A structure with a member of every kind the dynamic-data codecs tell apart, built through a
// registry stand-in, and a sample of it with every member set. Shared by the codec tests and
// the fuzz target's seeds.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "xtypes/dynamic_data.hpp"
#include "xtypes/dynamic_type.hpp"
// Found next to this header, so that the fuzz target can use it too.
#include "dynamic_type_fixtures.hpp"

namespace zorvane::xtypes::test {

// Struct and union flags of each extensibility.
inline std::uint16_t extensibility_flags(ExtensibilityKind kind) {
  return kind == ExtensibilityKind::Final ? 0 : kind == ExtensibilityKind::Appendable ? 1 : 2;
}

// The type named by a member of `type`, which refers to a named type.
inline DynamicTypePtr referenced(const DynamicTypePtr& type, std::string_view member) {
  const auto* ref = type->struct_descriptor()
                        ->find_member_by_name(member)
                        ->member_type.get_if<DynamicTypeKind::Tag::TypeRef>();
  return ref == nullptr ? nullptr : ref->type;
}

// `Rich`, of the extensibility given (its nested `Inner` too), holds every kind of value: each
// primitive, strings, a wide string, enums of bit bound 8, 16 and 32, a bitmask of 40 bits, a
// bitset, a nested structure, one union of each extensibility, sequences (of primitives, of
// strings, of structures, bounded), a two-dimensional array, an array of structures, maps
// (primitive and not), and optional members.
class RichType {
 public:
  explicit RichType(ExtensibilityKind kind) {
    const PlainCollectionHeader h;
    const std::uint16_t ext = extensibility_flags(kind);
    const auto inner =
        source_.add(1, struct_type("Inner",
                                   {{1, "id", prim(IdKind::Int32)},
                                    {2, "name", prim(IdKind::String8)},
                                    {3, "note", prim(IdKind::Int64), MemberFlag::kOptional}},
                                   ext));
    const auto e8 = source_.add(2, enum_type("E8", 8, {{"RED", 0}, {"GREEN", 1}, {"BLUE", -2}}));
    const auto e16 = source_.add(3, enum_type("E16", 16, {{"SMALL", 1}, {"BIG", 300}}));
    const auto e32 = source_.add(4, enum_type("E32", 32, {{"ZERO", 0}, {"HUGE", 70000}}));
    const auto mask = source_.add(5, bitmask_type("Mask", 40, {{"LOW", 0}, {"HIGH", 39}}));
    const auto bits = source_.add(6, bitset_type("Bits", {{"a", 0, 3}, {"b", 8, 4}}));
    // Member ids far from the positions, so a writer that names a branch by position shows.
    const std::vector<UnionMemberSpec> branches = {{10, "real", prim(IdKind::Float64), {1}},
                                                   {20, "text", prim(IdKind::String8), {2, 3}},
                                                   {30, "record", inner, {}, MemberFlag::kDefault}};
    const auto u_final = source_.add(7, union_type("UFinal", prim(IdKind::Int32), branches, 0));
    const auto u_append = source_.add(8, union_type("UAppend", prim(IdKind::Int16), branches, 1));
    const auto u_mutable = source_.add(9, union_type("UMutable", prim(IdKind::Int32), branches, 2));
    const TypeIdentifier int32 = prim(IdKind::Int32);
    object_ = struct_type(
        "Rich",
        {{1, "b", prim(IdKind::Boolean)},
         {2, "i8", prim(IdKind::Int8)},
         {3, "u8", prim(IdKind::Uint8)},
         {4, "o", prim(IdKind::Byte)},
         {5, "i16", prim(IdKind::Int16)},
         {6, "u16", prim(IdKind::Uint16)},
         {7, "i32", int32},
         {8, "u32", prim(IdKind::Uint32)},
         {9, "i64", prim(IdKind::Int64)},
         {10, "u64", prim(IdKind::Uint64)},
         {11, "f32", prim(IdKind::Float32)},
         {12, "f64", prim(IdKind::Float64)},
         {13, "f128", prim(IdKind::Float128)},
         {14, "c8", prim(IdKind::Char8)},
         {15, "c16", prim(IdKind::Char16)},
         {16, "s", prim(IdKind::String8)},
         {17, "s8", TypeIdentifier::string8_small(8)},
         {18, "ws", prim(IdKind::String16)},
         {19, "e8", e8},
         {20, "e16", e16},
         {21, "e32", e32},
         {22, "mask", mask},
         {23, "bits", bits},
         {24, "inner", inner},
         {25, "u_final", u_final},
         {26, "u_append", u_append},
         {27, "u_mutable", u_mutable},
         {28, "seq_i32", TypeIdentifier::plain_sequence_small(h, 0, int32)},
         {29, "seq_s", TypeIdentifier::plain_sequence_small(h, 4, prim(IdKind::String8))},
         {30, "seq_inner", TypeIdentifier::plain_sequence_large(h, 0, inner)},
         {31, "seq_seq",
          TypeIdentifier::plain_sequence_small(h, 0,
                                               TypeIdentifier::plain_sequence_small(h, 0, int32))},
         {32, "arr", TypeIdentifier::plain_array_small(h, {2, 3}, prim(IdKind::Int16))},
         {33, "arr_inner", TypeIdentifier::plain_array_small(h, {2}, inner)},
         {34, "arr_e8", TypeIdentifier::plain_array_small(h, {3}, e8)},
         {35, "map_ii", TypeIdentifier::plain_map_small(h, 0, int32, {}, int32)},
         {36, "map_si", TypeIdentifier::plain_map_small(h, 0, inner, {}, prim(IdKind::String8))},
         {37, "opt_i32", int32, MemberFlag::kOptional},
         {38, "opt_s", prim(IdKind::String8), MemberFlag::kOptional},
         {39, "opt_inner", inner, MemberFlag::kOptional | MemberFlag::kMustUnderstand},
         {0x3F01, "far", int32}},
        ext);
    type_ = build_with(source_, object_);
  }

  const DynamicTypePtr& type() const { return type_; }
  DynamicTypePtr inner_type() const { return referenced(type_, "inner"); }

  DynamicValue inner(std::int32_t id, std::string name) const {
    DynamicData d(inner_type());
    (void)d.set_value("id", DynamicValue::make<DynamicValueKind::Int32>(id));
    (void)d.set_value("name", DynamicValue::make<DynamicValueKind::String>(std::move(name)));
    return DynamicValue::make_struct(std::move(d));
  }

  // Every member set except `opt_s`; the values exercise sign, width and surrogates.
  DynamicData full_sample() const {
    using VK = DynamicValueKind;
    using V = DynamicValue;
    DynamicData d(type_);
    auto set = [&d](std::string_view name, V v) {
      auto r = d.set_value(name, std::move(v));
      if (!r) std::abort();
    };
    auto i32 = [](std::int32_t v) { return V::make<VK::Int32>(v); };
    auto str = [](std::string v) { return V::make<VK::String>(std::move(v)); };
    set("b", V::make<VK::Boolean>(true));
    set("i8", V::make<VK::Int8>(-5));
    set("u8", V::make<VK::Uint8>(250));
    set("o", V::make<VK::Byte>(0xAB));
    set("i16", V::make<VK::Int16>(-1234));
    set("u16", V::make<VK::Uint16>(65000));
    set("i32", i32(-100000));
    set("u32", V::make<VK::Uint32>(4000000000u));
    set("i64", V::make<VK::Int64>(-(std::int64_t{1} << 40)));
    set("u64", V::make<VK::Uint64>(~std::uint64_t{0}));
    set("f32", V::make<VK::Float32>(1.5f));
    set("f64", V::make<VK::Float64>(-2.25));
    set("f128", V::make<VK::Float64>(3.0e300));
    set("c8", V::make<VK::Char8>(U'z'));
    set("c16", V::make<VK::Char8>(U'\u20AC'));
    set("s", str("hello"));
    set("s8", str("bounded"));
    set("ws",
        V::make<VK::WString>(std::string("a\xF0\x9F\x98\x80z")));  // U+1F600: a surrogate pair
    set("e8", V::make_enum("BLUE", -2));
    set("e16", V::make_enum("BIG", 300));
    set("e32", V::make_enum("HUGE", 70000));
    set("mask", V::make<VK::Bitmask>((std::uint64_t{1} << 39) | 1));
    set("bits", V::make<VK::Bitset>(0x0F05));
    set("inner", inner(7, "seven"));
    set("u_final", V::make_union(i32(2), str("two")));
    set("u_append", V::make_union(V::make<VK::Int16>(1), V::make<VK::Float64>(0.5)));
    set("u_mutable", V::make_union(i32(9), inner(9, "default branch")));
    set("seq_i32", V::make<VK::Sequence>(std::vector<V>{i32(1), i32(-2), i32(3)}));
    set("seq_s", V::make<VK::Sequence>(std::vector<V>{str("x"), str(""), str("yz")}));
    set("seq_inner", V::make<VK::Sequence>(std::vector<V>{inner(1, "a"), inner(2, "bb")}));
    set("seq_seq",
        V::make<VK::Sequence>(std::vector<V>{V::make<VK::Sequence>(std::vector<V>{i32(4)}),
                                             V::make<VK::Sequence>(std::vector<V>{})}));
    std::vector<V> arr;
    for (std::int16_t i = 0; i < 6; ++i) arr.push_back(V::make<VK::Int16>(i * 11));
    set("arr", V::make<VK::Array>(std::move(arr)));
    set("arr_inner", V::make<VK::Array>(std::vector<V>{inner(3, "c"), inner(4, "d")}));
    set("arr_e8", V::make<VK::Array>(std::vector<V>{
                      V::make_enum("RED", 0), V::make_enum("GREEN", 1), V::make_enum("BLUE", -2)}));
    set("map_ii", V::make<VK::Map>(std::vector<V::MapEntry>{{i32(1), i32(10)}, {i32(2), i32(20)}}));
    set("map_si", V::make<VK::Map>(std::vector<V::MapEntry>{{str("k"), inner(5, "e")}}));
    set("opt_i32", i32(77));
    set("opt_inner", inner(8, "opt"));
    set("far", i32(0x3F01));
    return d;
  }

 private:
  MapTypeSource source_;
  CompleteTypeObject object_;
  DynamicTypePtr type_;
};

}  // namespace zorvane::xtypes::test
