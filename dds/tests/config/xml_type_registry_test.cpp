// Registration: the order of names, identifiers of references, loads again, and the dynamic
// type supports made from what is registered.

#include <gtest/gtest.h>

#include "config/xml_type_test_support.hpp"
#include "xtypes/dynamic_type_fixtures.hpp"
#include "xtypes/dynamic_type_support.hpp"
#include "xtypes/own_types.hpp"
#include "xtypes/type_information.hpp"

namespace zorvane::config::xml {
namespace {

using testing::document;
using testing::registered_id;
using testing::struct_named;
using xtypes::TypeIdentifier;

// Color has to come first because Point's member holds Color's hash, which exists only once Color
// is complete. The test then loads the same text again, which changes nothing, and a different
// Point, which is refused.
TEST(XmlTypeRegistration, ATypeIsRegisteredAfterTheTypesItRefersTo) {
  XmlTypeRegistry registry;
  ASSERT_TRUE(registry.load_str(document("registry/later_type_first.xml")));
  EXPECT_EQ(registry.names(), (std::vector<std::string_view>{"P::Color", "P::Point"}));
  EXPECT_EQ(registry.type_count(), 2u);
  // The index follows the order of registration. With two types, 0 and 1 are valid and 2 gives an
  // empty result instead of failing.
  EXPECT_EQ(registry.type_name(0), "P::Color");
  EXPECT_FALSE(registry.type_name(2));
  EXPECT_EQ(struct_named(registry, "P::Point").member_seq.at(0).common.member_type_id,
            registered_id(registry, "P::Color"));
  // The same text again finds every type with an equal hash.
  ASSERT_TRUE(registry.load_str(document("registry/later_type_first.xml")));
  EXPECT_EQ(registry.type_count(), 2u);
  // Other content under a registered name is refused; the first definition stays.
  const auto before = registry.get_type_object("P::Point");
  // A name stays bound to its first content. Replacing it would leave identifiers already handed
  // out, or held by referring types, pointing at a hash that no longer belongs to the name.
  EXPECT_EQ(registry
                .load_str("<types><module name='P'><struct name='Point'><member name='x' "
                          "type='float32'/></struct></module></types>")
                .error()
                .message(),
            "XML types: type 'P::Point' redefined with different content");
  EXPECT_EQ(registry.get_type_object("P::Point"), before);
  EXPECT_FALSE(registry.get_type_object("P::Nothing"));
}

// Each waits for the other: document order, the first keeping the second's name placeholder.
// A second load then resolves the first's reference to the second's hash, which changes it.
TEST(XmlTypeRegistration, MutualExternalReferencesRegisterInDocumentOrder) {
  // Neither hash can be computed from the other's: Parent's would have to cover Child's, which
  // already covers Parent's. The circle is cut at the first type in the document, whose reference
  // stays a name.
  XmlTypeRegistry registry;
  ASSERT_TRUE(registry.load_str(document("registry/mutual_external.xml")));
  EXPECT_EQ(registry.names(), (std::vector<std::string_view>{"Parent", "Child"}));
  EXPECT_EQ(struct_named(registry, "Parent").member_seq.at(0).common.member_type_id,
            xtypes::type_name_identifier("Child"));
  EXPECT_EQ(struct_named(registry, "Child").member_seq.at(0).common.member_type_id,
            registered_id(registry, "Parent"));
  // Unlike a text without such a circle, this one cannot be loaded twice. Child is now registered,
  // so Parent's member would hold a hash where the stored Parent holds the placeholder, and the
  // two contents differ.
  EXPECT_EQ(registry.load_str(document("registry/mutual_external.xml")).error().message(),
            "XML types: type 'Parent' redefined with different content");
}

// References to types of earlier loads, by member, base and a type built in code holding the
// name's placeholder, find their hashes; a name defined twice in one document is one type, its
// referrer registered after it.
TEST(XmlTypeRegistration, ReferencesByNameFindTypesOfEarlierLoads) {
  // Three loads build on one registry: Base from XML, then User and Twice from XML, then a type
  // made in code. Each step needs the hashes of the one before.
  XmlTypeRegistry registry;
  ASSERT_TRUE(registry.load_str(
      "<types><module name='A'><struct name='Base'><member name='v' type='int32'/></struct>"
      "</module></types>"));
  const TypeIdentifier base = registered_id(registry, "A::Base");
  // User is written before Twice but needs its hash, so it waits; Twice, unqualified, is found as
  // B::Twice from User's own scope. A::Base is already registered and holds nothing up. The second
  // definition of Twice equals the first, so it adds no name and raises no error.
  const auto loaded = registry.load_str(
      "<types><module name='B'>"
      "<struct name='User' baseType='A::Base'><member name='t' type='nonBasic' "
      "nonBasicTypeName='Twice'/><member name='b' type='nonBasic' nonBasicTypeName='A::Base'/>"
      "</struct>"
      "<struct name='Twice'><member name='x' type='int16'/></struct>"
      "<struct name='Twice'><member name='x' type='int16'/></struct>"
      "</module></types>");
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(registry.names(), (std::vector<std::string_view>{"A::Base", "B::Twice", "B::User"}));
  const auto user = struct_named(registry, "B::User");
  EXPECT_EQ(user.header.base_type, base);
  ASSERT_EQ(user.member_seq.size(), 2u);
  EXPECT_EQ(user.member_seq[0].common.member_type_id, registered_id(registry, "B::Twice"));
  EXPECT_EQ(user.member_seq[1].common.member_type_id, base);

  auto built =
      xtypes::test::struct_type("C::Built", {{0, "b", xtypes::type_name_identifier("B::User")}});
  // The placeholder is replaced during registration, so the stored object differs from built. That
  // is why the member is read back from the registry and not from the local variable.
  ASSERT_TRUE(registry.register_type_object("C::Built", xtypes::CompleteTypeObject(built)));
  EXPECT_EQ(struct_named(registry, "C::Built").member_seq.at(0).common.member_type_id,
            registered_id(registry, "B::User"));
}

// Checks the converted form of each kind in one document, then asks for a dynamic type support for
// every registered name, so a kind that converts but cannot be turned into a support also fails
// here.
TEST(XmlTypeRegistration, EveryKindConvertsAndGivesADynamicTypeSupport) {
  XmlTypeRegistry registry;
  const auto loaded = registry.load_str(document("registry/every_kind.xml"));
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(registry.names(),
            (std::vector<std::string_view>{"K::Mode", "K::Rights", "K::Packed", "K::Choice",
                                           "K::Base", "K::Everything"}));
  const auto mode = std::get<xtypes::CompleteEnumeratedType>(*registry.get_type_object("K::Mode"));
  EXPECT_EQ(mode.header.common.bit_bound, 16);
  EXPECT_EQ(mode.literal_seq.at(1).common.flags.value, 1);

  const auto rights = std::get<xtypes::CompleteBitmaskType>(*registry.get_type_object("K::Rights"));
  std::vector<std::uint16_t> positions;
  for (const auto& f : rights.flag_seq) positions.push_back(f.common.position);
  // Positions are bit numbers, not indexes: the third flag sits at bit 7, so gaps between flags
  // are kept.
  EXPECT_EQ(positions, (std::vector<std::uint16_t>{0, 1, 7}));

  // The unnamed field only moves the later ones; holders follow the bit counts.
  const auto packed = std::get<xtypes::CompleteBitsetType>(*registry.get_type_object("K::Packed"));
  // The unnamed field gets no entry, leaving three. The boolean field takes the single bit 5 and
  // the next starts at 6, so there is no room between them and the skipped bits lie before
  // position 5.
  ASSERT_EQ(packed.field_seq.size(), 3u);
  EXPECT_EQ(packed.field_seq[1].common.position, 5);
  EXPECT_EQ(packed.field_seq[1].common.holder_type, TypeIdentifier(TypeIdentifier::Kind::Boolean));
  EXPECT_EQ(packed.field_seq[2].common.position, 6);
  EXPECT_EQ(packed.field_seq[2].common.holder_type, TypeIdentifier(TypeIdentifier::Kind::Uint16));

  const auto choice = std::get<xtypes::CompleteUnionType>(*registry.get_type_object("K::Choice"));
  EXPECT_EQ(choice.union_flags.value, 2);
  EXPECT_EQ(choice.discriminator.type_id, registered_id(registry, "K::Mode"));
  // A case can be the default and still carry a label of its own: this member has the default flag
  // as well as label 1.
  EXPECT_EQ(choice.member_seq.at(1).common.member_flags.value, xtypes::MemberFlag::kDefault);
  EXPECT_EQ(choice.member_seq.at(1).common.label_seq, (std::vector<std::int32_t>{1}));
  EXPECT_EQ(choice.member_seq.at(1).common.member_type_id, registered_id(registry, "K::Rights"));

  const auto all = struct_named(registry, "K::Everything");
  EXPECT_EQ(all.struct_flags.value, 2 | 4);
  ASSERT_TRUE(all.header.detail.ann_builtin);
  EXPECT_EQ(all.header.detail.ann_builtin->data_representation, 6);
  EXPECT_EQ(all.header.detail.ann_builtin->nested, true);
  EXPECT_EQ(all.header.base_type, registered_id(registry, "K::Base"));
  ASSERT_EQ(all.member_seq.size(), 5u);
  EXPECT_EQ(all.member_seq[1].common.member_flags.value, xtypes::MemberFlag::kOptional);
  const TypeIdentifier& table = all.member_seq[2].common.member_type_id;
  // The bound of 300 is above 255, so the map takes the large form, as strings, sequences and
  // arrays do.
  EXPECT_EQ(table.kind(), TypeIdentifier::Kind::PlainMapLarge);
  EXPECT_EQ(table.bound(), 300u);
  EXPECT_EQ(table.key(), TypeIdentifier(TypeIdentifier::Kind::String8));
  EXPECT_EQ(table.element(), TypeIdentifier(TypeIdentifier::Kind::String16));
  // An array of two bounded sequences of bounded strings.
  const TypeIdentifier& names = all.member_seq[3].common.member_type_id;
  EXPECT_EQ(names.kind(), TypeIdentifier::Kind::PlainArraySmall);
  // Read from the outside in: the array's element is a sequence of at most 3, and that sequence's
  // element is a string of at most 8.
  EXPECT_EQ(names.element().bound(), 3u);
  EXPECT_EQ(names.element().element(), TypeIdentifier::string8_small(8));
  EXPECT_EQ(all.member_seq[4].common.member_flags.value, 2 | xtypes::MemberFlag::kMustUnderstand);

  for (const std::string_view name : registry.names()) {
    const auto support = registry.get_type_support(name);
    ASSERT_TRUE(support) << name << ": " << support.error().message();
    EXPECT_EQ((*support)->type_name(), name);
  }
  // K is only the module around these types. Lookup takes the full name, so a module's name finds
  // nothing.
  EXPECT_EQ(registry.get_type_support("K").error().message(), "XML types: type 'K' not found");
}

// Each derived structure's minimal form names its base by the base's minimal identifier, and
// the type information of the most derived one announces that form with its bases.
TEST(XmlTypeRegistration, DerivedStructuresNameTheMinimalFormsOfTheirBases) {
  // The chain is Leaf, Mid, Base. The registry derives a minimal form for each complete type, and
  // a base reference inside a minimal form must itself be minimal, or the chain would mix both
  // kinds of hash.
  XmlTypeRegistry registry;
  const auto loaded = registry.load_str(document("registry/inheritance_chain.xml"));
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(registry.names(), (std::vector<std::string_view>{"H::Base", "H::Mid", "H::Leaf"}));
  // Both lambdas read the maps through this handle, so it has to stay in scope until their last
  // use at the end of the test.
  const auto types = registry.type_registry()->read();
  // Goes from the name to the complete hash, and through the registry's map to the minimal hash. A
  // type without a minimal form makes at() throw, which fails the test.
  const auto minimal_of = [&](std::string_view name) {
    return TypeIdentifier::minimal(
        types->complete_to_minimal().at(registered_id(registry, name).hash()));
  };
  // Looks up the minimal object under its own minimal hash and returns a copy of its base
  // reference, which is empty for a structure without a base.
  const auto minimal_base = [&](std::string_view name) {
    return std::get<xtypes::MinimalStructType>(types->minimal_objects().at(minimal_of(name).hash()))
        .header.base_type;
  };
  EXPECT_EQ(minimal_base("H::Mid"), minimal_of("H::Base"));
  EXPECT_EQ(minimal_base("H::Leaf"), minimal_of("H::Mid"));
  EXPECT_EQ(minimal_base("H::Base"), std::nullopt);

  const auto support = registry.get_type_support("H::Leaf");
  ASSERT_TRUE(support) << support.error().message();
  const auto pairs = (*support)->collect_type_objects();
  const auto info = xtypes::TypeInformation::from_type_objects(pairs);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->minimal.typeid_with_size.type_id, minimal_of("H::Leaf"));
  std::vector<TypeIdentifier> dependents;
  for (const auto& d : info->minimal.dependent_typeids) dependents.push_back(d.type_id);
  // The type itself is announced separately and is not among its dependents. The vector comparison
  // fixes their order too: the nearest base first, Mid and then Base.
  EXPECT_EQ(dependents, (std::vector<TypeIdentifier>{minimal_of("H::Mid"), minimal_of("H::Base")}));
}

}  // namespace
}  // namespace zorvane::config::xml
