/*
 * Exercises the step that turns a complete type object into a runtime type description, and the
 * lookups that run on the result. Specs built by the fixture helpers go through a build without a
 * type source, where hashed identifiers stay external, or through one with a source, where they
 * are looked up and replaced by built types. The tests then read the descriptors: member order,
 * indexes, flags, and lookup by name and by id. Others cover identifier resolution, key ordering,
 * union selection, array counts and debug text. Failures come back as error values, so a result is
 * asserted before it is dereferenced.
 */
#include "xtypes/dynamic_type.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "xtypes/complete_type_source.hpp"
#include "xtypes/dynamic_type_debug.hpp"
#include "xtypes/dynamic_type_fixtures.hpp"
#include "xtypes/dynamic_type_resolution.hpp"
#include "xtypes/type_object_debug.hpp"
#include "xtypes/type_registry.hpp"

namespace zorvane::xtypes {
namespace {

using namespace test;
using Tag = DynamicTypeKind::Tag;

// Joins name and index, as in "g@0", so that one list comparison checks which members are present,
// their order and their numbering.
std::vector<std::string> member_names(const StructDescriptor& d) {
  std::vector<std::string> names;
  for (const auto& m : d.members) names.push_back(m.name.str() + "@" + std::to_string(m.index));
  return names;
}

TEST(DynamicError, DisplayAndDiagnosticForms) {
  struct Case {
    DynamicError error;
    const char* display;
    const char* debug;
  } cases[] = {
      {DynamicError::conversion_error("c"), "Conversion error: c", "ConversionError(\"c\")"},
      {DynamicError::field_not_found("x"), "Field not found: x", "FieldNotFound(\"x\")"},
      {DynamicError::invalid_operation("o"), "Invalid operation: o", "InvalidOperation(\"o\")"},
      {DynamicError::unsupported_type("u"), "Unsupported type: u", "UnsupportedType(\"u\")"},
  };
  // The display form carries the bare message, while the debug form puts it in quotes behind the
  // kind's name.
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.to_string(), c.display);
    EXPECT_EQ(c.error.debug_string(), c.debug);
  }
}

// Members carry ids 1, 2, 3 and 9 so that id and position differ: the last has id 9 but index 3.
// The first three each set one flag and must leave the other two booleans false; the last combines
// several bits and must turn on all three.
TEST(DynamicTypeBuild, StructTakesNamesFlagsAndIdentifier) {
  const auto id = TypeIdentifier::complete(fake_hash(7));
  auto object =
      CompleteTypeObject(struct_type("Point",
                                     {{1, "k", prim(IdKind::Int32), MemberFlag::kKey},
                                      {2, "o", prim(IdKind::Int32), MemberFlag::kOptional},
                                      {3, "m", prim(IdKind::Int32), MemberFlag::kMustUnderstand},
                                      {9, "all", prim(IdKind::Int32), 0x3B}},
                                     1));
  auto built = DynamicType::create(object, id);
  ASSERT_TRUE(built) << built.error().to_string();
  const DynamicType& t = **built;
  EXPECT_EQ(t.type_name(), "Point");
  EXPECT_EQ(t.extensibility(), ExtensibilityKind::Appendable);
  EXPECT_EQ(t.type_identifier(), id);
  EXPECT_EQ(t.type_object(), object);
  const StructDescriptor* d = t.struct_descriptor();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->members.size(), 4u);
  struct Flags {
    bool key, optional, must_understand;
  } expected[] = {
      {true, false, false}, {false, true, false}, {false, false, true}, {true, true, true}};
  for (std::size_t i = 0; i < 4; ++i) {
    const MemberDescriptor& m = d->members[i];
    EXPECT_EQ(m.index, i);
    EXPECT_EQ(m.is_key, expected[i].key) << i;
    EXPECT_EQ(m.is_optional, expected[i].optional) << i;
    EXPECT_EQ(m.is_must_understand, expected[i].must_understand) << i;
  }
  // Lookups are compared by address, so they must return the entry inside the members list and not
  // an equal copy. Names are case sensitive, and id 4 finds nothing although there are four
  // members, because ids are not positions.
  EXPECT_EQ(d->find_member_by_id(9), &d->members[3]);
  EXPECT_EQ(d->find_member_by_name("m"), &d->members[2]);
  EXPECT_EQ(d->find_member_by_name("M"), nullptr);
  EXPECT_EQ(d->find_member_by_id(4), nullptr);
  // The map keys and the list entries hold one text.
  EXPECT_TRUE(d->member_by_name.find("k")->first.shares_text_with(d->members[0].name));
}

// Only bits 0 and 1 count: 0x0006 has bit 2 set as well, yet its low bits are 2, which gives
// Mutable. Both low bits together, value 3, do not pick either kind but fall back to Final. Unions
// follow the same rule as structures.
TEST(DynamicTypeBuild, ExtensibilityFromTheTwoLowFlagBits) {
  const std::pair<std::uint16_t, ExtensibilityKind> cases[] = {
      {0, ExtensibilityKind::Final},
      {1, ExtensibilityKind::Appendable},
      {2, ExtensibilityKind::Mutable},
      {3, ExtensibilityKind::Final},
      {0x0006, ExtensibilityKind::Mutable}};
  for (const auto& [flags, kind] : cases) {
    auto t = build_plain(struct_type("S", {}, flags));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->extensibility(), kind) << flags;
    auto u = build_plain(union_type("U", prim(IdKind::Int32), {}, flags));
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->extensibility(), kind) << flags;
  }
}

// Repeats are accepted and all members are kept, but each lookup returns the later holder. Name
// and id are settled separately: "a" finds index 1, the second "a", while id 2 finds index 2,
// which is "b". So the member found by name "a" has id 2, yet id 2 does not lead back to it.
TEST(DynamicTypeBuild, EmptyStructAndRepeatedNamesOrIds) {
  auto empty = build_plain(struct_type("Empty", {}));
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->struct_descriptor()->members.empty());
  EXPECT_TRUE(empty->struct_descriptor()->member_by_name.empty());
  EXPECT_TRUE(empty->struct_descriptor()->member_by_id.empty());

  auto twice = build_plain(struct_type("Twice", {{1, "a", prim(IdKind::Int8)},
                                                 {2, "a", prim(IdKind::Int16)},
                                                 {2, "b", prim(IdKind::Int32)}}));
  ASSERT_NE(twice, nullptr);
  const StructDescriptor& d = *twice->struct_descriptor();
  EXPECT_EQ(d.members.size(), 3u);
  EXPECT_EQ(d.find_member_by_name("a")->index, 1u);
  EXPECT_EQ(d.find_member_by_id(2)->index, 2u);
}

// Members in scrambled order, some names and ids given twice: every name and id finds its
// later member, members of a repeated name share that member's slot, and names and ids absent
// before, between and after the present ones find nothing. Small structures are scanned, large
// ones searched: both sizes.
TEST(DynamicTypeBuild, ManyMembersInAnyOrder) {
  // Packed names exist only up to 8 members, so 8 tests that limit itself, 3 lies below it and 40
  // lies above it.
  for (const std::uint32_t count : {40u, 8u, 3u}) {
    SCOPED_TRACE(count);
    std::vector<MemberSpec> specs;
    for (std::uint32_t i = 0; i < count; ++i) {
      // Even names in scrambled order, ids from 1000 down by 10; every fifth member repeats the
      // name and id of the one before.
      const auto scrambled = [&](std::uint32_t k) { return (k * 17) % (count - 1) * 2; };
      // For 8 members the names come out as m0, m6, m12, m4, m4, m2, m8, m0. Members 3 and 4 share
      // both name and id 970. Members 0 and 7 share only the name, since 7 * 17 is a multiple of
      // 7, and keep ids 1000 and 930. That makes the later holder of a name differ from the later
      // holder of an id, which the checks below must tell apart.
      const bool repeat = i % 5 == 4;
      const std::string name = "m" + std::to_string(scrambled(repeat ? i - 1 : i));
      const std::uint32_t id = repeat ? 1000 - (i - 1) * 10 : 1000 - i * 10;
      specs.push_back({id, name, prim(IdKind::Int32)});
    }
    auto t = build_plain(struct_type("Many", specs));
    ASSERT_NE(t, nullptr);
    const StructDescriptor& d = *t->struct_descriptor();
    ASSERT_EQ(d.members.size(), specs.size());
    for (std::size_t i = 0; i < specs.size(); ++i) {
      std::size_t last_name = i;
      std::size_t last_id = i;
      // Works out the expected answers by a plain scan that runs to the end, so the last match
      // wins. This stays independent of how the descriptor does its own search.
      for (std::size_t j = 0; j < specs.size(); ++j) {
        if (specs[j].name == specs[i].name) last_name = j;
        if (specs[j].id == specs[i].id) last_id = j;
      }
      EXPECT_EQ(d.find_member_by_name(specs[i].name), &d.members[last_name]) << i;
      EXPECT_EQ(d.find_member_by_id(specs[i].id), &d.members[last_id]) << i;
      // The index is each member's own position even when its name is repeated, whereas the slot
      // moves to the last member of that name. With 8 members, member 0 has index 0 but slot 7.
      EXPECT_EQ(d.members[i].index, i);
      EXPECT_EQ(d.members[i].slot, last_name) << i;
      // The packed names give the slot of the member the name finds; a large structure has none.
      EXPECT_EQ(d.find_slot_by_packed_name(PackedName::of(specs[i].name)),
                count <= 8 ? d.members[last_name].slot : StructDescriptor::kNoSlot)
          << i;
    }
    // Generated names end in even numbers up to 76, so "m1" falls among them and "m77" just past
    // the highest. "m00" has the same number as "m0" but different text and must not match.
    for (const char* absent : {"", "a", "m1", "m77", "z", "m00"}) {
      EXPECT_EQ(d.find_member_by_name(absent), nullptr) << absent;
      EXPECT_EQ(d.find_slot_by_packed_name(PackedName::of(absent)), StructDescriptor::kNoSlot)
          << absent;
    }
    // Present ids are multiples of 10 no higher than 1000: 0 and 5 lie below them, 995 between two
    // of them, and 1001 above.
    for (const std::uint32_t absent : {0u, 5u, 995u, 1001u}) {
      EXPECT_EQ(d.find_member_by_id(absent), nullptr) << absent;
    }
  }
}

// Names of a small structure around the length that one word holds: each finds its own
// member, and a name equal to another in its first bytes, or one with trailing NULs, finds
// none.
TEST(DynamicTypeBuild, NamesAroundOneWord) {
  // Lengths 8, 9 and 7 sit on and on either side of eight bytes, and each of these names begins
  // with the shorter ones. The empty name is a valid member name here and must be found like the
  // others.
  const std::vector<std::string> names = {"abcdefgh", "abcdefghi", "abcdefg", "", "a"};
  std::vector<MemberSpec> specs;
  for (std::uint32_t i = 0; i < names.size(); ++i)
    specs.push_back({i, names[i], prim(IdKind::Int32)});
  auto t = build_plain(struct_type("Word", specs));
  ASSERT_NE(t, nullptr);
  const StructDescriptor& d = *t->struct_descriptor();
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(d.find_member_by_name(names[i]), &d.members[i]) << names[i];
  }
  using namespace std::string_view_literals;
  // The sv literals keep their NUL bytes, which a plain C string would cut off. "a\0" has length
  // 2, so a comparison that padded with zeros and ignored length would wrongly match it to "a",
  // and "\0" to the empty name. "abcdefghj" agrees with "abcdefghi" in the first eight bytes and
  // in length, so the ninth byte has to be compared too.
  for (const auto absent :
       {"abcdefgH"sv, "abcdefghj"sv, "abcdefghij"sv, "a\0"sv, "\0"sv, "abcdefg\0"sv, "b"sv}) {
    EXPECT_EQ(d.find_member_by_name(absent), nullptr) << absent;
  }
}

TEST(DynamicTypeResolve, IdentifiersWithoutRegistry) {
  // Bound zero is read differently by kind: a sequence or map with bound 0 is unbounded and shows
  // None, while a small string identifier with bound 0 keeps Some(0). Only the plain string kinds
  // give a string without a bound. The map factories take the value's identifier before the key's,
  // the reverse of the printed order.
  const PlainCollectionHeader h;
  const auto hashed = TypeIdentifier::minimal(fake_hash(3));
  struct Case {
    TypeIdentifier id;
    std::string kind;
  } cases[] = {
      {prim(IdKind::Boolean), "Primitive(Boolean)"},
      {prim(IdKind::Byte), "Primitive(Byte)"},
      {prim(IdKind::Int8), "Primitive(Int8)"},
      {prim(IdKind::Uint64), "Primitive(Uint64)"},
      {prim(IdKind::Float128), "Primitive(Float128)"},
      {prim(IdKind::Char16), "Primitive(Char16)"},
      {prim(IdKind::String8), "String { bound: None }"},
      {prim(IdKind::String16), "WString { bound: None }"},
      {TypeIdentifier::string8_small(0), "String { bound: Some(0) }"},
      {TypeIdentifier::string8_large(70000), "String { bound: Some(70000) }"},
      {TypeIdentifier::string16_small(5), "WString { bound: Some(5) }"},
      {TypeIdentifier::plain_sequence_small(h, 0, prim(IdKind::Int32)),
       "Sequence { element_type: Primitive(Int32), bound: None }"},
      {TypeIdentifier::plain_sequence_large(h, 300, prim(IdKind::Int32)),
       "Sequence { element_type: Primitive(Int32), bound: Some(300) }"},
      {TypeIdentifier::plain_array_small(h, {2, 3}, prim(IdKind::Int16)),
       "Array { element_type: Primitive(Int16), dimensions: [2, 3] }"},
      {TypeIdentifier::plain_array_large(h, {70000}, prim(IdKind::Int8)),
       "Array { element_type: Primitive(Int8), dimensions: [70000] }"},
      {TypeIdentifier::plain_map_small(h, 4, prim(IdKind::Int32), {}, prim(IdKind::String8)),
       "Map { key_type: String { bound: None }, value_type: Primitive(Int32), bound: Some(4) }"},
      {TypeIdentifier::plain_map_large(h, 0, prim(IdKind::Int32), {}, prim(IdKind::Int8)),
       "Map { key_type: Primitive(Int8), value_type: Primitive(Int32), bound: None }"},
      {hashed,
       "ExternalType { type_identifier: MinimalTypeId(" + debug_string(fake_hash(3)) + ") }"},
      {TypeIdentifier::plain_sequence_small(
           h, 0, TypeIdentifier::plain_array_small(h, {4}, prim(IdKind::Char8))),
       "Sequence { element_type: Array { element_type: Primitive(Char8), dimensions: [4] }, "
       "bound: None }"},
  };
  // The null source means nothing can be looked up. Plain collections still resolve, element by
  // element, because their identifiers carry the whole type; a hash identifier carries none of it
  // and becomes an ExternalType instead of an error.
  for (const auto& c : cases) {
    auto kind = resolve_type_identifier(c.id, nullptr);
    ASSERT_TRUE(kind) << c.kind << ": " << kind.error().to_string();
    EXPECT_EQ(debug_string(*kind), c.kind);
  }
}

// A None identifier is an error at every depth tried here, unlike a hash that cannot be looked up,
// which is kept as external.
TEST(DynamicTypeResolve, NoneIdentifierFailsWherever) {
  const PlainCollectionHeader h;
  const TypeIdentifier none;
  const TypeIdentifier ids[] = {
      none,
      TypeIdentifier::plain_sequence_small(h, 0, none),
      TypeIdentifier::plain_map_small(h, 0, prim(IdKind::Int32), {}, none),
      TypeIdentifier::plain_map_small(h, 0, none, {}, prim(IdKind::Int32)),
  };
  for (const auto& id : ids) {
    auto kind = resolve_type_identifier(id, nullptr);
    ASSERT_FALSE(kind) << debug_string(id);
    EXPECT_EQ(kind.error(), DynamicError::unsupported_type("None type identifier"));
  }
  // One bad part fails the whole build: a second member after a good one, a base type, a
  // discriminator, or a union member. An explicit None base is refused, although a structure for
  // which no base is passed builds normally.
  const CompleteTypeObject objects[] = {
      struct_type("S", {{1, "a", prim(IdKind::Int32)}, {2, "b", none}}),
      struct_type("S", {}, 0, none),
      union_type("U", none, {}),
      union_type("U", prim(IdKind::Int32), {{1, "a", none, {1}}}),
  };
  for (const auto& object : objects) {
    auto built = DynamicType::create(object, TypeIdentifier());
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().to_string(), "Unsupported type: None type identifier");
  }
}

TEST(DynamicTypeBuild, AliasIsRefusedAtTopAndThroughRegistry) {
  CompleteAliasType alias;
  alias.header.type_name = "Meters";
  alias.body.related_type = prim(IdKind::Int32);
  const DynamicError expected =
      DynamicError::unsupported_type("TypeObject kind 0x53 not yet supported for DynamicType");

  auto top = DynamicType::create(alias, TypeIdentifier());
  ASSERT_FALSE(top);
  EXPECT_EQ(top.error(), expected);
  EXPECT_EQ(top.error().to_string(),
            "Unsupported type: TypeObject kind 0x53 not yet supported for DynamicType");

  // The alias is now reached through a member. Once the source returns an object of a refused
  // kind, the error travels up and fails the outer type; the member does not fall back to
  // ExternalType as it does for a hash the source does not know.
  MapTypeSource source;
  const auto alias_id = source.add(1, alias);
  auto outer = DynamicType::with_registry(
      std::make_shared<const CompleteTypeObject>(struct_type("S", {{1, "len", alias_id}})),
      TypeIdentifier(), source);
  ASSERT_FALSE(outer);
  EXPECT_EQ(outer.error(), expected);
}

// The same object is built twice, without and with a source. Without one, the members keep the
// identifier so that a caller can still see which type was meant. With one, they hold a TypeRef to
// the built type.
TEST(DynamicTypeBuild, NamedMembersResolveOnlyThroughRegistry) {
  MapTypeSource source;
  const auto inner_id = source.add(1, struct_type("Inner", {{1, "v", prim(IdKind::Int32)}}));
  const auto object = struct_type("Outer", {{1, "a", inner_id}, {2, "b", inner_id}});

  auto plain = build_plain(object);
  ASSERT_NE(plain, nullptr);
  const auto& plain_a = plain->struct_descriptor()->members[0].member_type;
  ASSERT_EQ(plain_a.tag(), Tag::ExternalType);
  EXPECT_EQ(plain_a.get_if<Tag::ExternalType>()->type_identifier, inner_id);

  auto resolved = build_with(source, object);
  ASSERT_NE(resolved, nullptr);
  const auto& members = resolved->struct_descriptor()->members;
  const auto* a = members[0].member_type.get_if<Tag::TypeRef>();
  const auto* b = members[1].member_type.get_if<Tag::TypeRef>();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->type->type_name(), "Inner");
  EXPECT_EQ(a->type->type_identifier(), inner_id);
  // Built once, shared by both members.
  EXPECT_EQ(a->type, b->type);
  // Two members name the same type, but the source is asked once, so the second use has to come
  // from the result of the first. The target() call then sees through the TypeRef to the kind of
  // the named type.
  EXPECT_EQ(source.lookups, 1);
  EXPECT_EQ(members[0].member_type.target().tag(), Tag::Struct);
}

// Hash 2 is present in the registry, but only as a minimal object, which this source does not hand
// out. The member therefore ends up external, just as if the hash were absent, and the build still
// succeeds.
TEST(DynamicTypeBuild, TypeRegistryServesCompleteObjectsOnly) {
  TypeRegistry registry;
  const CompleteTypeObject inner = struct_type("Inner", {{1, "v", prim(IdKind::Int32)}});
  registry.insert_type_object(fake_hash(1), TypeObject{inner});
  MinimalStructType minimal;
  registry.insert_type_object(fake_hash(2), TypeObject{MinimalTypeObject(minimal)});
  const auto object = struct_type("Outer", {{1, "a", TypeIdentifier::complete(fake_hash(1))},
                                            {2, "b", TypeIdentifier::minimal(fake_hash(2))}});
  auto built = DynamicType::with_registry(std::make_shared<const CompleteTypeObject>(object),
                                          TypeIdentifier(), RegistryTypeSource(registry));
  ASSERT_TRUE(built);
  const auto& members = (*built)->struct_descriptor()->members;
  ASSERT_EQ(members[0].member_type.tag(), Tag::TypeRef);
  EXPECT_EQ(members[0].member_type.get_if<Tag::TypeRef>()->type->type_name(), "Inner");
  EXPECT_EQ(members[1].member_type.tag(), Tag::ExternalType);
}

// The enum is added under hash 1 and then requested through a minimal identifier with the same
// bytes. The lookup goes by those bytes and ignores which sort of identifier holds them.
TEST(DynamicTypeBuild, MinimalAndCompleteIdentifiersMatchByHashBytes) {
  MapTypeSource source;
  source.add(1, enum_type("Color", 32, {{"RED", 0}}));
  auto t = build_with(source, struct_type("S", {{1, "c", TypeIdentifier::minimal(fake_hash(1))}}));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->struct_descriptor()->members[0].member_type.target().tag(), Tag::Enum);
}

// Inherited members are flattened into one list, the most distant base first, and numbered
// through: g gets 0, b gets 1, o gets 2. Lookups by name and id cover the inherited members as
// well.
TEST(DynamicTypeBuild, InheritanceThroughRegistry) {
  MapTypeSource source;
  const auto grand_id = source.add(1, struct_type("Grand", {{1, "g", prim(IdKind::Int8)}}));
  const auto base_id =
      source.add(2, struct_type("Base", {{2, "b", prim(IdKind::Int16)}}, 0, grand_id));
  const auto object = struct_type("Own", {{3, "o", prim(IdKind::Int32)}}, 0, base_id);

  auto with = build_with(source, object);
  ASSERT_NE(with, nullptr);
  const StructDescriptor& d = *with->struct_descriptor();
  EXPECT_THAT(member_names(d), ::testing::ElementsAre("g@0", "b@1", "o@2"));
  EXPECT_EQ(d.find_member_by_name("g"), &d.members[0]);
  EXPECT_EQ(d.find_member_by_id(2), &d.members[1]);

  // Without a source the base cannot be read. Its members are left out without an error and the
  // structure's own members are numbered from 0, so an index depends on whether the bases were
  // resolved.
  auto without = build_plain(object);
  ASSERT_NE(without, nullptr);
  EXPECT_THAT(member_names(*without->struct_descriptor()), ::testing::ElementsAre("o@0"));
}

// If a member has the same identifier as the base, the base is taken to be held in that member,
// and its fields are not flattened in a second time. Here "b" is reachable through "inner" only.
TEST(DynamicTypeBuild, MemberOfTheBaseTypeMeansNoInheritance) {
  MapTypeSource source;
  const auto base_id = source.add(1, struct_type("Base", {{1, "b", prim(IdKind::Int8)}}));
  auto t = build_with(source, struct_type("Own", {{5, "inner", base_id}}, 0, base_id));
  ASSERT_NE(t, nullptr);
  EXPECT_THAT(member_names(*t->struct_descriptor()), ::testing::ElementsAre("inner@0"));
}

// The base identifier resolves, but to an enum, which has no structure members to inherit. That is
// not an error: the type is built with its own members alone.
TEST(DynamicTypeBuild, BaseOfAnotherKindContributesNothing) {
  MapTypeSource source;
  const auto enum_id = source.add(1, enum_type("E", 32, {{"A", 0}}));
  auto t = build_with(source, struct_type("Own", {{1, "o", prim(IdKind::Int8)}}, 0, enum_id));
  ASSERT_NE(t, nullptr);
  EXPECT_THAT(member_names(*t->struct_descriptor()), ::testing::ElementsAre("o@0"));
}

// The outer object is handed in directly, so its first reference to node_id still leads to a
// lookup and a second Node. Inside that one the same identifier is left external, which ends the
// recursion. The chain is Node, Node, ExternalType.
TEST(DynamicTypeBuild, SelfReferenceIsBuiltOnceMoreThenLeftExternal) {
  MapTypeSource source;
  const auto node_id = TypeIdentifier::complete(fake_hash(1));
  const auto node = struct_type("Node", {{1, "v", prim(IdKind::Int32)}, {2, "next", node_id}});
  source.add(1, node);
  auto built =
      DynamicType::with_registry(std::make_shared<const CompleteTypeObject>(node), node_id, source);
  ASSERT_TRUE(built);
  const auto* nested = (*built)->struct_descriptor()->members[1].member_type.get_if<Tag::TypeRef>();
  ASSERT_NE(nested, nullptr);
  const auto& inner_next = nested->type->struct_descriptor()->members[1].member_type;
  ASSERT_EQ(inner_next.tag(), Tag::ExternalType);
  EXPECT_EQ(inner_next.get_if<Tag::ExternalType>()->type_identifier, node_id);
}

TEST(DynamicTypeBuild, NamedTypesNestDeeperThan64AreLeftExternal) {
  MapTypeSource source;
  // Must stay above 64, so that the depth limit ends the chain and not an unknown hash. It must
  // also stay below 255, since i + 1 has to fit the uint8_t that selects the hash.
  constexpr int kChain = 70;
  for (int i = 1; i <= kChain; ++i) {
    source.add(
        static_cast<std::uint8_t>(i),
        struct_type(
            "S" + std::to_string(i),
            {{1, "next", TypeIdentifier::complete(fake_hash(static_cast<std::uint8_t>(i + 1)))}}));
  }
  auto top =
      build_with(source, struct_type("S0", {{1, "next", TypeIdentifier::complete(fake_hash(1))}}));
  ASSERT_NE(top, nullptr);
  int resolved = 0;
  const DynamicType* t = top.get();
  // Follows the first member down until it is no longer a TypeRef. S0 leads to S1 and so on to
  // S64, which is 64 steps; the member of S64 stays external although S65 is in the source. The
  // raw pointer is good because top keeps the whole chain alive.
  while (const auto* ref = t->struct_descriptor()->members[0].member_type.get_if<Tag::TypeRef>()) {
    ++resolved;
    t = ref->type.get();
  }
  EXPECT_EQ(resolved, 64);
  EXPECT_EQ(t->type_name(), "S64");
}

// A source that does not know the hash gives the same outcome as having no source: the member is
// external and the build succeeds.
TEST(DynamicTypeBuild, UnknownHashStaysExternal) {
  MapTypeSource source;
  auto t = build_with(source, struct_type("S", {{1, "x", TypeIdentifier::complete(fake_hash(9))}}));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->struct_descriptor()->members[0].member_type.tag(), Tag::ExternalType);
}

// For enum literals bit 0x01 marks the default and 0x40 does not, whereas 0x40 is the default bit
// for union members in the tests below. The two flag sets must not be mixed up.
TEST(DynamicTypeBuild, EnumLiterals) {
  auto t = build_plain(enum_type("Color", 16, {{"RED", 0, 0x01}, {"GREEN", 5, 0x40}, {"RED", 7}}));
  ASSERT_NE(t, nullptr);
  const auto* e = t->kind().get_if<Tag::Enum>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(t->type_name(), "Color");
  EXPECT_EQ(e->bit_bound, 16);
  ASSERT_EQ(e->literals.size(), 3u);
  EXPECT_TRUE(e->literals[0].is_default);
  EXPECT_FALSE(e->literals[1].is_default);
  EXPECT_EQ(e->find_literal_by_value(5)->name, "GREEN");
  EXPECT_EQ(e->find_literal_by_value(6), nullptr);
  // A name given twice: the map keeps the later literal.
  EXPECT_EQ(e->find_literal_by_name("RED")->index, 2u);
  EXPECT_TRUE(t->key_members().empty());
}

// The default member has no labels and is recognised by its flag alone, not by the empty list.
// Flag value 2 on the union makes it Mutable, as for structures.
TEST(DynamicTypeBuild, UnionMembers) {
  auto t = build_plain(union_type("Shape", prim(IdKind::Int16),
                                  {{10, "circle", prim(IdKind::Float32), {1, 2}},
                                   {11, "other", prim(IdKind::String8), {}, 0x40 | 0x10}},
                                  2));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->type_name(), "Shape");
  EXPECT_EQ(t->extensibility(), ExtensibilityKind::Mutable);
  const auto* u = t->kind().get_if<Tag::Union>();
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(debug_string(*u->discriminator_type), "Primitive(Int16)");
  ASSERT_EQ(u->members.size(), 2u);
  EXPECT_THAT(u->members[0].labels, ::testing::ElementsAre(1, 2));
  EXPECT_FALSE(u->members[0].is_default);
  EXPECT_TRUE(u->members[1].is_default);
  EXPECT_TRUE(u->members[1].is_must_understand);
  EXPECT_EQ(u->members[1].index, 1u);
  EXPECT_EQ(u->find_member_by_id(11), &u->members[1]);
}

TEST(DynamicTypeBuild, BitmaskAndBitset) {
  auto mask = build_plain(bitmask_type("Perm", 12, {{"R", 0}, {"W", 1}, {"X", 11}}));
  ASSERT_NE(mask, nullptr);
  const auto* m = mask->kind().get_if<Tag::Bitmask>();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->bit_bound, 12);
  ASSERT_EQ(m->flags.size(), 3u);
  EXPECT_EQ(m->flags[2].name.str(), "X");
  EXPECT_EQ(m->flags[2].position, 11);

  // The total is the highest end of a field, not the sum of widths: "b" starts at bit 8 with 4
  // bits, giving 12, while the widths add up to only 7. Swapping the fields must not change it, so
  // the last field listed cannot decide. No fields give 0.
  const std::pair<std::vector<FieldSpec>, std::uint16_t> cases[] = {
      {{{"a", 0, 3}, {"b", 8, 4}}, 12},
      {{{"b", 8, 4}, {"a", 0, 3}}, 12},
      {{}, 0},
  };
  for (const auto& [fields, total] : cases) {
    auto set = build_plain(bitset_type("Bits", fields));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->kind().get_if<Tag::Bitset>()->total_bits, total);
  }
}

// Key members are ordered by id, not by declaration, and "plain" is left out. The two keys with id
// 2 keep their declared order, b1 before b2, so the sort has to be stable for the result to be
// predictable.
TEST(DynamicTypeKeys, SortedByIdStably) {
  auto t = build_plain(struct_type("K", {{3, "c", prim(IdKind::Int8), MemberFlag::kKey},
                                         {9, "plain", prim(IdKind::Int8)},
                                         {1, "a", prim(IdKind::Int8), MemberFlag::kKey},
                                         {2, "b1", prim(IdKind::Int8), MemberFlag::kKey},
                                         {2, "b2", prim(IdKind::Int8), MemberFlag::kKey}}));
  ASSERT_NE(t, nullptr);
  std::vector<std::string> names;
  for (const auto* m : t->key_members()) names.push_back(m->name.str());
  EXPECT_THAT(names, ::testing::ElementsAre("a", "b1", "b2", "c"));
  auto u = build_plain(union_type("U", prim(IdKind::Int32), {}));
  EXPECT_TRUE(u->key_members().empty());
}

// The first member in declared order that carries the label wins: 3 is listed by both "one" and
// "again", and "one" is chosen. Labels are compared at full width, because cutting the
// discriminator to 32 bits would turn 4294967295 into -1 and pick "neg". Without a default member,
// a value that matches no label is an error.
TEST(DynamicTypeLookup, SelectUnionMember) {
  auto t = build_plain(union_type("U", prim(IdKind::Uint32),
                                  {{1, "neg", prim(IdKind::Int8), {-1}},
                                   {2, "one", prim(IdKind::Int8), {1, 3}},
                                   {3, "again", prim(IdKind::Int8), {3}}}));
  const auto& members = t->kind().get_if<Tag::Union>()->members;
  EXPECT_EQ((*select_union_member(members, -1))->name.str(), "neg");
  EXPECT_EQ((*select_union_member(members, 3))->name.str(), "one");
  // A Uint32 discriminator of 4294967295 is not the label -1.
  auto high = select_union_member(members, 4294967295);
  ASSERT_FALSE(high);
  EXPECT_EQ(high.error(), "no union member matches discriminator 4294967295");
  EXPECT_EQ(select_union_member(members, 7).error(), "no union member matches discriminator 7");

  // The default member is used only when no label matches: 7 goes to "d", while 1 still goes to
  // "a".
  auto with_default = build_plain(
      union_type("D", prim(IdKind::Int32),
                 {{1, "a", prim(IdKind::Int8), {1}}, {2, "d", prim(IdKind::Int8), {}, 0x40}}));
  const auto& dm = with_default->kind().get_if<Tag::Union>()->members;
  EXPECT_EQ((*select_union_member(dm, 7))->name.str(), "d");
  EXPECT_EQ((*select_union_member(dm, 1))->name.str(), "a");
}

// The count is limited to 32 bits even though it is returned in 64: 65535 * 65537 is 4294967295
// and just fits, while 65536 * 65536 is one more and fails. No dimensions give 1, the empty
// product. A zero anywhere gives 0, even after a partial product that is already past the limit,
// so overflow must not be reported before every dimension has been considered. Three dimensions of
// 0xFFFFFFFF would exceed 64 bits too and must not wrap to a small count.
TEST(DynamicTypeLookup, ArrayElementCount) {
  struct Case {
    std::vector<std::uint32_t> dims;
    std::optional<std::uint64_t> count;
  } cases[] = {
      {{2, 3}, 6},
      {{}, 1},
      {{0}, 0},
      {{65536, 65536, 0}, 0},
      {{65535, 65537}, 0xFFFFFFFFull},
      {{65536, 65536}, std::nullopt},
      {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto count = array_element_count(c.dims);
    if (c.count) {
      ASSERT_TRUE(count);
      EXPECT_EQ(*count, *c.count);
    } else {
      ASSERT_FALSE(count);
      EXPECT_EQ(count.error().kind(), DynamicError::Kind::UnsupportedType);
      EXPECT_THAT(count.error().message(),
                  ::testing::StartsWith("array dimensions overflow element count: ["));
    }
  }
  EXPECT_EQ(array_element_count(std::vector<std::uint32_t>{65536, 65536}).error().message(),
            "array dimensions overflow element count: [65536, 65536]");
}

// The descriptor text is compared in full, which fixes field names, their order and the lookup
// maps, printed as name or id to position: id 1 maps to 0. Changing any of these in the printer
// breaks this test.
TEST(DynamicTypeDebug, TypeAndDescriptorsShowFieldsInOrder) {
  auto t = build_plain(struct_type("P", {{1, "x", prim(IdKind::Int32), MemberFlag::kKey}}));
  EXPECT_EQ(debug_string(*t->struct_descriptor()),
            "StructDescriptor { members: [MemberDescriptor { name: \"x\", member_id: 1, "
            "member_type: Primitive(Int32), is_key: true, is_optional: false, "
            "is_must_understand: false, index: 0 }], member_by_name: {\"x\": 0}, "
            "member_by_id: {1: 0} }");
  // Only the beginning and one inner stretch of the type's text are matched, so the bytes of the
  // identifier's hash are not pinned here.
  EXPECT_THAT(
      debug_string(*t),
      ::testing::StartsWith("DynamicType { type_name: \"P\", kind: Struct(StructDescriptor {"));
  EXPECT_THAT(debug_string(*t), ::testing::HasSubstr("extensibility: Final, type_identifier: "
                                                     "CompleteTypeId("));
}

}  // namespace
}  // namespace zorvane::xtypes
