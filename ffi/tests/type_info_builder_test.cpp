// The type-information builder beside the XML type loader: one structure described both ways
// is one type object with one complete identifier, and the builder's other outputs.

#include <gtest/gtest.h>

#include "config/xml/xml_type_registry.hpp"
#include "topic_creation.hpp"
#include "type_info.hpp"
#include "xtypes/minimal_form.hpp"

namespace zorvane::ffi {
namespace {

using xtypes::CompleteStructType;
using xtypes::TypeIdentifier;
using Kind = TypeIdentifier::Kind;

// Compares type objects assembled in code with the one the XML loader makes from the same
// structure, and pins down the identifiers, dependency lists and field descriptors the builder
// gives. A structure is compared by unwrapping two nested variants; std::get throws if the object
// is minimal or no structure, so a wrong form fails the test instead of comparing garbage. Each
// test fills its own builders and shares no state with the others, so their order does not matter.
CompleteStructType struct_of(const xtypes::TypeObject& object) {
  return std::get<CompleteStructType>(std::get<xtypes::CompleteTypeObject>(object.value));
}

// The fields mirror the XML text in the first test one for one: code 5 stands against int32, code
// 12 against float64, and sequence bound 0 against sequenceMaxLength="-1", both meaning no limit.
// A change here needs the same change there.
TypeInfo id_name_data() {
  TypeInfo info("Sample", TypeInfo::Kind::Struct, 1, 0);
  info.add_field("id", *identifier_of_code(5), kFieldKey);
  info.add_field("name", string_identifier(64, false), 0);
  info.add_field("data", sequence_identifier(*identifier_of_code(12), 0), 0);
  return info;
}

TEST(TypeInfoBuilder, StructMatchesItsXmlForm) {
  const auto object = id_name_data().build_type_object();
  const auto s = struct_of(object);
  ASSERT_EQ(s.member_seq.size(), 3u);
  EXPECT_EQ(s.struct_flags.value, 1);
  // In XTypes, 0x20 marks a key and 0x10 must-understand; the key field is expected to carry both,
  // the plain fields neither.
  const std::uint16_t flags[] = {0x30, 0, 0};
  for (std::uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(s.member_seq[i].common.member_id, i);
    EXPECT_EQ(s.member_seq[i].common.member_flags.value, flags[i]);
  }
  EXPECT_EQ(s.member_seq[1].common.member_type_id, TypeIdentifier::string8_small(64));
  const auto& data = s.member_seq[2].common.member_type_id;
  EXPECT_EQ(data.kind(), Kind::PlainSequenceSmall);
  EXPECT_EQ(data.bound(), 0u);
  // A primitive element has the same identifier in the complete and the minimal form, hence Both.
  EXPECT_EQ(data.header().equiv_kind, xtypes::EquivalenceKind::Both);
  EXPECT_EQ(data.element(), TypeIdentifier(Kind::Float64));

  config::xml::XmlTypeRegistry registry;
  ASSERT_TRUE(registry.load_str(R"(<types>
  <struct name="Sample" extensibility="appendable">
    <member name="id" type="int32" key="true"/>
    <member name="name" type="string" stringMaxLength="64"/>
    <member name="data" type="float64" sequenceMaxLength="-1"/>
  </struct>
</types>)"));
  const auto xml = registry.get_type_object("Sample");
  ASSERT_TRUE(xml);
  // Equality of the whole structure also covers what the checks above leave out, such as names.
  EXPECT_EQ(struct_of(xtypes::TypeObject{*xml}), s);
  EXPECT_EQ(complete_type_identifier_of(xtypes::TypeObject{*xml}),
            complete_type_identifier_of(object));
}

// A keyed type whose dynamic type cannot be built (a minimal type object here) still gives a
// type support, with its type object and without keys.
TEST(TypeInfoBuilder, AKeyedTypeWithoutADynamicTypeStillGivesATypeSupport) {
  TypeInfo info("Broken", TypeInfo::Kind::Struct, 1, 0);
  info.add_field("id", *identifier_of_code(5), kFieldKey);
  // The minimal form is derived from a complete one, so a valid complete object is built first and
  // only its reduced form goes into the description.
  const auto complete = std::get<xtypes::CompleteTypeObject>(info.build_type_object().value);
  RawTypeDescription description{
      .type_name = "Broken",
      .has_key = true,
      .type_object = xtypes::TypeObject{xtypes::to_minimal_type_object(complete, {})}};
  const auto attributes = build_raw_type_support(std::move(description));
  EXPECT_EQ(attributes.type_name, "Broken");
  EXPECT_TRUE(attributes.has_key);
  // The null pointer is the sign of the fallback; the remaining values still come through.
  EXPECT_EQ(attributes.dynamic_type_support, nullptr);
  EXPECT_TRUE(attributes.type_object);
  EXPECT_TRUE(attributes.type_identifier);
}

TEST(TypeInfoBuilder, NestedBuildersBringTheirTypesOnce) {
  TypeInfo inner("Inner", TypeInfo::Kind::Struct, 0, 0);
  inner.add_field("x", *identifier_of_code(5), 0);
  TypeInfo middle("Middle", TypeInfo::Kind::Struct, 0, 0);
  const auto inner_id = middle.add_nested_type(inner);
  middle.add_field("inner", inner_id, 0);

  TypeInfo outer("Outer", TypeInfo::Kind::Struct, 0, 0);
  // Nesting the same builder twice gives the same identifier, so the dependency list must stay at
  // one entry.
  outer.add_field("a", outer.add_nested_type(inner), 0);
  outer.add_field("b", sequence_identifier(outer.add_nested_type(inner), 300), 0);
  ASSERT_EQ(outer.dependencies().size(), 1u);
  // An element identified by the hash of its complete type object makes the collection's header
  // Complete, unlike the primitive case.
  EXPECT_EQ(struct_of(outer.build_type_object()).member_seq[1].common.member_type_id.header(),
            (xtypes::PlainCollectionHeader{xtypes::EquivalenceKind::Complete, {}}));

  TypeInfo top("Top", TypeInfo::Kind::Struct, 0, 0);
  const auto middle_id = top.add_nested_type(middle);
  ASSERT_EQ(top.dependencies().size(), 2u);
  // The nested type itself comes first, then what it brought along.
  EXPECT_EQ(top.dependencies()[0].first, middle_id);
  EXPECT_EQ(top.dependencies()[1].first, inner_id);
  EXPECT_EQ(middle_id, complete_type_identifier_of(middle.build_type_object()));

  // Into itself: its own list is copied before it grows.
  top.add_field("self", top.add_nested_type(top), 0);
  // The field "self" has changed the structure since the previous nesting, so it hashes to a new
  // identifier: 2 entries, plus one for each of the two states, makes 4.
  top.add_field("again", top.add_nested_type(top), 0);
  EXPECT_EQ(top.dependencies().size(), 4u);
}

TEST(TypeInfoBuilder, DescriptorsOnlyForFieldsTheyCanName) {
  TypeInfo info("D", TypeInfo::Kind::Struct, 1, 0);
  info.add_field("id", *identifier_of_code(5), kFieldKey);
  info.add_field("s", string_identifier(300, false), 0);
  info.add_field("u", *identifier_of_code(1), 0);
  const auto descriptors = info.field_descriptors();
  ASSERT_TRUE(descriptors);
  // Descriptor codes differ from builder codes: 5 becomes 1, a string 0, and 1 becomes 8. The
  // string bound of 300 has no place in a descriptor.
  EXPECT_EQ(*descriptors, (std::vector<dcps::topic::FieldDescriptor>{
                              {"id", 1, true}, {"s", 0, false}, {"u", 8, false}}));
  // The field alone could be described, so the empty result comes from extensibility 2.
  TypeInfo mutable_type("M", TypeInfo::Kind::Struct, 2, 0);
  mutable_type.add_field("id", *identifier_of_code(5), 0);
  EXPECT_FALSE(mutable_type.field_descriptors());
  // One field without a descriptor code empties the whole result; it is not just left out.
  info.add_field("f", *identifier_of_code(12), 0);
  EXPECT_FALSE(info.field_descriptors());
}

TEST(TypeInfoBuilder, IdentifierForms) {
  // 255 is the largest bound that fits the one-byte small form; 256 needs the large one.
  EXPECT_EQ(string_identifier(255, false).kind(), Kind::String8Small);
  EXPECT_EQ(string_identifier(256, false).kind(), Kind::String8Large);
  EXPECT_EQ(string_identifier(0, true).kind(), Kind::String16);
  EXPECT_EQ(array_identifier(*identifier_of_code(0), 256).kind(), Kind::PlainArrayLarge);
  EXPECT_EQ(array_identifier(*identifier_of_code(0), 255).array_bound_seq(),
            (std::vector<std::uint32_t>{255}));
  EXPECT_FALSE(identifier_of_code(16));
  // MD5("a") = 0cc175b9c0f1b6a831c399e269772661.
  const auto named = named_identifier("a");
  EXPECT_EQ(named.kind(), Kind::MinimalTypeId);
  EXPECT_EQ(named.hash()[0], 0x0c);
  // The hash keeps the first 14 of the 16 MD5 bytes, so index 13 is the last one, 0x77, and 26 61
  // are dropped.
  EXPECT_EQ(named.hash()[13], 0x77);
  EXPECT_EQ(sequence_identifier(named, 0).header().equiv_kind, xtypes::EquivalenceKind::Minimal);
  // Each flag bit is translated, not copied: 2, 4 and 8 give 0x1c together, and 0x100 has no
  // counterpart and disappears.
  EXPECT_EQ(member_flags_of(2 | 4 | 8 | 0x100).value, 0x08 | 0x10 | 0x04);
}

}  // namespace
}  // namespace zorvane::ffi
