// Typedefs stand for their targets wherever they are used, are no types themselves, and stay
// in the registry only after a load that succeeded; references that close a cycle need an
// external member.

#include <gtest/gtest.h>

#include "config/xml_type_test_support.hpp"
#include "xtypes/dynamic_type_support.hpp"
#include "xtypes/type_object_xcdr2_writer.hpp"

namespace zorvane::config::xml {
namespace {

using testing::document;
using testing::struct_named;
using xtypes::TypeIdentifier;
using Kind = TypeIdentifier::Kind;

TEST(XmlTypedefs, ATypedefOfASequenceOfATypedefFlattens) {
  XmlTypeRegistry registry;
  ASSERT_TRUE(registry.load_str(document("typedefs/sequence_of_typedef.xml")));
  // Typedefs are not types.
  EXPECT_EQ(registry.names(), (std::vector<std::string_view>{"M::S"}));
  EXPECT_FALSE(registry.get_type_object("M::Counts"));
  EXPECT_EQ(registry.get_type_support("M::Counts").error().message(),
            "XML types: type 'M::Counts' not found");
  const XmlTypeSpec int32{XmlPrimitive::Int32};
  ASSERT_EQ(registry.typedefs().size(), 2u);
  EXPECT_EQ(registry.typedefs().at("M::Count"), int32);
  EXPECT_EQ(registry.typedefs().at("M::Counts"),
            (XmlTypeSpec{XmlSequenceSpec{XmlBound::unbounded(), xtypes::Indirect(int32)}}));

  const auto s = struct_named(registry, "M::S");
  ASSERT_EQ(s.member_seq.size(), 2u);
  const xtypes::PlainCollectionHeader plain{xtypes::EquivalenceKind::Both, {}};
  EXPECT_EQ(s.member_seq[0].common.member_type_id,
            TypeIdentifier::plain_sequence_small(plain, 0, TypeIdentifier(Kind::Int32)));
  EXPECT_EQ(s.member_seq[1].common.member_type_id,
            TypeIdentifier::plain_array_small(plain, {3}, TypeIdentifier(Kind::Int32)));

  // A later load uses the typedefs by name, in its members and in its own typedefs; the same
  // typedef again is accepted, another target for it is not.
  ASSERT_TRUE(registry.load_str(
      "<types><typedef name='M::Count' type='int32'/><typedef name='Pairs' type='nonBasic' "
      "nonBasicTypeName='M::Counts' arrayDimensions='2'/><struct name='T'><member name='c' "
      "type='nonBasic' nonBasicTypeName='M::Counts'/></struct></types>"));
  EXPECT_EQ(struct_named(registry, "T").member_seq.at(0).common.member_type_id,
            s.member_seq[0].common.member_type_id);
  EXPECT_EQ(
      registry.typedefs().at("Pairs"),
      (XmlTypeSpec{XmlArraySpec{{2}, xtypes::Indirect(registry.typedefs().at("M::Counts"))}}));
  EXPECT_EQ(
      registry.load_str("<types><typedef name='M::Count' type='int16'/></types>").error().message(),
      "XML types: typedef 'M::Count' redefined with different content");
  EXPECT_EQ(registry.load_str("<types><struct name='M::Count'/></types>").error().message(),
            "XML types: 'M::Count' declared as both typedef and type");
}

// A typedef's target is compared by the type it names, not by how it was written; the registry
// keeps the qualified name past the load.
TEST(XmlTypedefs, ATargetWrittenRelativeOrQualifiedIsOneTarget) {
  XmlTypeRegistry registry;
  const auto loaded = registry.load_str(
      "<types><module name='A'><struct name='S'><member name='x' type='int32'/></struct>"
      "<typedef name='T' type='nonBasic' nonBasicTypeName='S'/>"
      "<typedef name='T' type='nonBasic' nonBasicTypeName='A::S'/></module></types>");
  ASSERT_TRUE(loaded) << loaded.error().message();
  const XmlTypeSpec named{XmlNamedSpec{"A::S"}};
  EXPECT_EQ(registry.typedefs().at("A::T"), named);
  // Later loads compare with the kept form: the same type named otherwise, then another type.
  const auto again = registry.load_str(
      "<types><module name='A'><typedef name='T' type='nonBasic' nonBasicTypeName='S'/>"
      "</module></types>");
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(registry.typedefs().at("A::T"), named);
  EXPECT_EQ(registry
                .load_str("<types><struct name='R'/><typedef name='A::T' type='nonBasic' "
                          "nonBasicTypeName='R'/></types>")
                .error()
                .message(),
            "XML types: typedef 'A::T' redefined with different content");
}

// Typedefs nest collections up to the bound of type identifiers; each link of a long chain is
// walked once, whatever the order of the chain in the document.
TEST(XmlTypedefs, ChainsAreBoundedInNestingNotInLength) {
  auto chain = [](std::size_t links, bool sequences) {
    std::string text = "<types>";
    for (std::size_t i = links; i > 0; --i) {
      text += "<typedef name='T" + std::to_string(i) + "' type='nonBasic' nonBasicTypeName='T" +
              std::to_string(i - 1) + "'" + (sequences ? " sequenceMaxLength='-1'" : "") + "/>";
    }
    text +=
        "<typedef name='T0' type='int8'/><struct name='S'><member name='m' type='nonBasic' "
        "nonBasicTypeName='T" +
        std::to_string(links) + "'/></struct></types>";
    return text;
  };
  XmlTypeRegistry aliases;
  ASSERT_TRUE(aliases.load_str(chain(20000, false)));
  EXPECT_EQ(struct_named(aliases, "S").member_seq.at(0).common.member_type_id,
            TypeIdentifier(Kind::Int8));
  XmlTypeRegistry deep;
  ASSERT_TRUE(deep.load_str(chain(kMaxXmlTypeNesting, true)));
  EXPECT_EQ(XmlTypeRegistry().load_str(chain(kMaxXmlTypeNesting + 1, true)).error().message(),
            "XML types: typedef 'T65' nests types deeper than 64");
}

TEST(XmlTypedefs, ADiscriminatorNamingATypedefIsFlattened) {
  XmlTypeRegistry registry;
  const auto loaded = registry.load_str(document("typedefs/discriminator_typedef.xml"));
  ASSERT_TRUE(loaded) << loaded.error().message();
  auto by_typedef = std::get<xtypes::CompleteUnionType>(*registry.get_type_object("ByTypedef"));
  auto by_primitive = std::get<xtypes::CompleteUnionType>(*registry.get_type_object("ByPrimitive"));
  EXPECT_EQ(by_typedef.discriminator.type_id, TypeIdentifier(Kind::Int32));
  by_typedef.header.type_name = by_primitive.header.type_name;
  EXPECT_EQ(by_typedef, by_primitive);
}

// A load that fails leaves no typedef behind, so a corrected document may give it another
// target.
TEST(XmlTypedefs, ACorrectedDocumentLoadsAfterAFailedOne) {
  XmlTypeRegistry registry;
  EXPECT_EQ(registry.load_str(document("typedefs/failing_with_typedef.xml")).error().message(),
            "XML types: 'Record': member 'owner' references unknown type 'Missing'");
  EXPECT_TRUE(registry.typedefs().empty());
  const auto loaded = registry.load_str(document("typedefs/corrected_with_typedef.xml"));
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(struct_named(registry, "Record").member_seq.at(0).common.member_type_id,
            TypeIdentifier(Kind::Int64));
  EXPECT_EQ(registry.typedefs().at("Id"), XmlTypeSpec{XmlPrimitive::Int64});
}

TEST(XmlTypedefs, AnExternalMemberBreaksAReferenceCycle) {
  XmlTypeRegistry registry;
  const auto loaded = registry.load_str(document("typedefs/external_self_reference.xml"));
  ASSERT_TRUE(loaded) << loaded.error().message();
  const auto node = struct_named(registry, "Node");
  ASSERT_EQ(node.member_seq.size(), 2u);
  EXPECT_EQ(node.member_seq[1].common.member_flags.value, xtypes::MemberFlag::kExternal);
  // Registered before it had a hash, the reference stays the placeholder of the name.
  EXPECT_EQ(node.member_seq[1].common.member_type_id, xtypes::type_name_identifier("Node"));
  const auto support = registry.get_type_support("Node");
  ASSERT_TRUE(support) << support.error().message();
  EXPECT_EQ((*support)->type_name(), "Node");
}

}  // namespace
}  // namespace zorvane::config::xml
