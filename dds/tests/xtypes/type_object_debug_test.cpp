/*
 * Pins the exact text that debug_string gives for type identifiers, flags, annotation values and
 * whole type objects. The tests build values by hand, print them and compare with the complete
 * expected string, so a change of spacing, field name or field order fails here. A record prints
 * as its name with its fields in braces, a variant as the alternative's name with the content in
 * round brackets, a list in square brackets and an optional as None or Some(...). The constants
 * for one sample hash and one sample collection header are shared between the tests.
 */
#include "xtypes/type_object_debug.hpp"

#include <gtest/gtest.h>

#include "xtypes/type_test_util.hpp"

namespace zorvane::xtypes {
namespace {

using Kind = TypeIdentifier::Kind;
using test::counting_hash;

// Must match counting_hash(0xA0): fourteen bytes rising from a0 to ad, two digits each, so a
// dropped or swapped byte shows up in the text.
const char* const kHashText = "EquivalenceHash(a0a1a2a3a4a5a6a7a8a9aaabacad)";
// Flag 4 differs from the default of 0, which proves that the flags are really printed.
// kHeaderText spells out this value and has to change with it.
const PlainCollectionHeader kHeader{EquivalenceKind::Complete, CollectionElementFlag{4}};
const char* const kHeaderText =
    "PlainCollectionHeader { equiv_kind: Complete, element_flags: CollectionElementFlag(4) }";

TEST(TypeObjectDebug, HashIsLowerCaseHexWithoutSeparators) {
  EXPECT_EQ(debug_string(counting_hash(0xA0)), kHashText);
  // Fourteen zero bytes must give 28 digits, so a byte below 0x10 keeps its leading zero.
  EquivalenceHash zero{};
  EXPECT_EQ(debug_string(zero), "EquivalenceHash(" + std::string(28, '0') + ")");
}

// Kinds without payload print as a bare word, those with one as a record or, for hashes, in round
// brackets. Numbers come out in decimal: the small map's bound 0x33 appears as 51 and its key
// flags 0x0C as 12. The large map holds a sequence as its element, which checks that an identifier
// inside another is printed in full.
TEST(TypeObjectDebug, IdentifierOfEachKind) {
  // Held as std::string so that + can join them to literals; two character pointers cannot be
  // added.
  const std::string header = kHeaderText;
  const std::string hash = kHashText;
  // The map factories take bound, element, key flags and key in the order in which the text lists
  // them. Element and key differ in type in both map cases, so swapping them would fail.
  struct Case {
    TypeIdentifier id;
    std::string text;
  } cases[] = {
      {TypeIdentifier(), "None"},
      {TypeIdentifier(Kind::Boolean), "Boolean"},
      {TypeIdentifier(Kind::Byte), "Byte"},
      {TypeIdentifier(Kind::Int8), "Int8"},
      {TypeIdentifier(Kind::Int16), "Int16"},
      {TypeIdentifier(Kind::Int32), "Int32"},
      {TypeIdentifier(Kind::Int64), "Int64"},
      {TypeIdentifier(Kind::Uint8), "Uint8"},
      {TypeIdentifier(Kind::Uint16), "Uint16"},
      {TypeIdentifier(Kind::Uint32), "Uint32"},
      {TypeIdentifier(Kind::Uint64), "Uint64"},
      {TypeIdentifier(Kind::Float32), "Float32"},
      {TypeIdentifier(Kind::Float64), "Float64"},
      {TypeIdentifier(Kind::Float128), "Float128"},
      {TypeIdentifier(Kind::Char8), "Char8"},
      {TypeIdentifier(Kind::Char16), "Char16"},
      {TypeIdentifier(Kind::String8), "String8"},
      {TypeIdentifier(Kind::String16), "String16"},
      {TypeIdentifier::string8_small(0), "String8Small { bound: 0 }"},
      {TypeIdentifier::string8_large(70000), "String8Large { bound: 70000 }"},
      {TypeIdentifier::string16_small(255), "String16Small { bound: 255 }"},
      {TypeIdentifier::string16_large(4294967295u), "String16Large { bound: 4294967295 }"},
      {TypeIdentifier::plain_sequence_small(kHeader, 3, TypeIdentifier(Kind::Int32)),
       "PlainSequenceSmall { header: " + header + ", bound: 3, element_identifier: Int32 }"},
      {TypeIdentifier::plain_sequence_large(kHeader, 1000,
                                            TypeIdentifier::complete(counting_hash(0xA0))),
       "PlainSequenceLarge { header: " + header +
           ", bound: 1000, element_identifier: CompleteTypeId(" + hash + ") }"},
      {TypeIdentifier::plain_array_small(kHeader, {2, 3}, TypeIdentifier(Kind::Char8)),
       "PlainArraySmall { header: " + header +
           ", array_bound_seq: [2, 3], element_identifier: Char8 }"},
      {TypeIdentifier::plain_array_large(kHeader, {}, TypeIdentifier(Kind::Byte)),
       "PlainArrayLarge { header: " + header + ", array_bound_seq: [], element_identifier: Byte }"},
      {TypeIdentifier::plain_map_small(kHeader, 0x33, TypeIdentifier(Kind::Int32),
                                       CollectionElementFlag{0x0C}, TypeIdentifier(Kind::Int16)),
       "PlainMapSmall { header: " + header +
           ", bound: 51, element_identifier: Int32, key_flags: CollectionElementFlag(12), "
           "key_identifier: Int16 }"},
      {TypeIdentifier::plain_map_large(
           PlainCollectionHeader{EquivalenceKind::Both, {}}, 7,
           TypeIdentifier::plain_sequence_small(kHeader, 1, TypeIdentifier(Kind::Boolean)),
           CollectionElementFlag{}, TypeIdentifier::string8_small(9)),
       "PlainMapLarge { header: PlainCollectionHeader { equiv_kind: Both, element_flags: "
       "CollectionElementFlag(0) }, bound: 7, element_identifier: PlainSequenceSmall { header: " +
           header +
           ", bound: 1, element_identifier: Boolean }, key_flags: CollectionElementFlag(0), "
           "key_identifier: String8Small { bound: 9 } }"},
      {TypeIdentifier::minimal(counting_hash(0xA0)), "MinimalTypeId(" + hash + ")"},
      {TypeIdentifier::complete(counting_hash(0xA0)), "CompleteTypeId(" + hash + ")"},
  };
  for (const auto& c : cases) EXPECT_EQ(debug_string(c.id), c.text);
}

// Flags keep their own type name around a decimal number: 0x28 is 32 + 8, hence MemberFlag(40).
TEST(TypeObjectDebug, FlagsListsAndOptionals) {
  EXPECT_EQ(debug_string(TypeFlag{6}), "TypeFlag(6)");
  EXPECT_EQ(debug_string(MemberFlag{0x28}), "MemberFlag(40)");
  EXPECT_EQ(debug_string(EnumeratedLiteralFlag{1}), "EnumeratedLiteralFlag(1)");

  // The label -2 checks that labels are printed as signed numbers.
  CommonUnionMember member{7, MemberFlag{1}, TypeIdentifier(Kind::Int64), {1, -2}};
  EXPECT_EQ(debug_string(member),
            "CommonUnionMember { member_id: 7, member_flags: MemberFlag(1), member_type_id: "
            "Int64, label_seq: [1, -2] }");

  // An optional adds a layer of its own: an absent base is None, a present one is Some(...) around
  // the identifier's usual text.
  EXPECT_EQ(debug_string(MinimalStructHeader{}), "MinimalStructHeader { base_type: None }");
  EXPECT_EQ(
      debug_string(MinimalStructHeader{TypeIdentifier::minimal(counting_hash(0xA0))}),
      std::string("MinimalStructHeader { base_type: Some(MinimalTypeId(") + kHashText + ")) }");

  // The middle field is left empty to show that absent fields are still listed, as None, and not
  // skipped.
  AppliedBuiltinTypeAnnotations builtin{true, std::nullopt, 3};
  EXPECT_EQ(debug_string(builtin),
            "AppliedBuiltinTypeAnnotations { verbatim: Some(true), nested: None, "
            "data_representation: Some(3) }");
}

TEST(TypeObjectDebug, AnnotationValuesAndQuotedStrings) {
  using V = AnnotationParameterValue;
  // The expected texts are C++ literals, so a backslash of the output is doubled here: '\\'' in
  // the table means '\'' in the printed text.
  struct Case {
    AnnotationParameterValue value;
    const char* text;
  } cases[] = {
      {V::make<V::Kind::BooleanValue>(false), "BooleanValue(false)"},
      {V::make<V::Kind::ByteValue>(std::uint8_t{200}), "ByteValue(200)"},
      {V::make<V::Kind::Int64Value>(std::int64_t{-5}), "Int64Value(-5)"},
      {V::make<V::Kind::Float32Value>(1.0f), "Float32Value(1.0)"},
      {V::make<V::Kind::Float64Value>(-0.25), "Float64Value(-0.25)"},
      {V::make<V::Kind::CharValue>('x'), "CharValue('x')"},
      {V::make<V::Kind::CharValue>('\''), "CharValue('\\'')"},
      {V::make<V::Kind::WcharValue>(char16_t{0x263A}), "WcharValue('\\u{263a}')"},
      {V::make<V::Kind::StringValue>(std::string("a\"b\n")), "StringValue(\"a\\\"b\\n\")"},
      {V::make<V::Kind::WstringValue>(std::string("w")), "WstringValue(\"w\")"},
      {V::make<V::Kind::EnumValue>(std::int32_t{3}), "EnumValue(3)"},
  };
  for (const auto& c : cases) EXPECT_EQ(debug_string(c.value), c.text);

  // A parameter is a pair and prints as a tuple in round brackets with its first part in decimal,
  // so 0x10 becomes 16.
  AppliedAnnotation annotation{TypeIdentifier::complete(counting_hash(0xA0)),
                               {{0x10, V::make<V::Kind::Uint16Value>(std::uint16_t{9})}}};
  EXPECT_EQ(debug_string(annotation), std::string("AppliedAnnotation { annotation_typeid: "
                                                  "CompleteTypeId(") +
                                          kHashText + "), param_seq: [(16, Uint16Value(9))] }");
}

// Follows whole objects down through their layers: the outer variant gives Minimal or Complete,
// the inner one the kind, and then comes the record. The closing brackets at the end must match
// these layers.
TEST(TypeObjectDebug, TypeObjectNestsVariantsAndRecords) {
  MinimalStructType type{TypeFlag{1}, {}, {}};
  // 0x9dd4e461 lies above 2^31, so its text 2647975009 also shows that the hash is printed
  // unsigned.
  type.member_seq.push_back(
      {CommonStructMember{0, MemberFlag{0}, TypeIdentifier(Kind::Int32)}, 0x9dd4e461});
  TypeObject object{MinimalTypeObject{type}};
  EXPECT_EQ(debug_string(object),
            "Minimal(Struct(MinimalStructType { struct_flags: TypeFlag(1), header: "
            "MinimalStructHeader { base_type: None }, member_seq: [MinimalStructMember { common: "
            "CommonStructMember { member_id: 0, member_flags: MemberFlag(0), member_type_id: Int32 "
            "}, name_hash: 2647975009 }] }))");

  // The tab in the name must come out as \t, which keeps the output on one line.
  CompleteAliasType alias{TypeFlag{0}, CompleteTypeDetail{"My\tAlias", std::nullopt, {}},
                          CommonAliasBody{MemberFlag{0}, TypeIdentifier(Kind::String8)}};
  EXPECT_EQ(debug_string(TypeObject{CompleteTypeObject{alias}}),
            "Complete(Alias(CompleteAliasType { alias_flags: TypeFlag(0), header: "
            "CompleteTypeDetail { type_name: \"My\\tAlias\", ann_builtin: None, ann_custom: [] }, "
            "body: CommonAliasBody { related_flags: MemberFlag(0), related_type: String8 } }))");

  // Passed without the outer TypeObject, so the text starts at Bitset with no Complete( before it.
  // The default-built record shows an empty name as a pair of quotes and an empty list as [].
  EXPECT_EQ(debug_string(CompleteTypeObject{CompleteBitsetType{}}),
            "Bitset(CompleteBitsetType { bitset_flags: TypeFlag(0), header: CompleteTypeDetail { "
            "type_name: \"\", ann_builtin: None, ann_custom: [] }, field_seq: [] })");
}

}  // namespace
}  // namespace zorvane::xtypes
