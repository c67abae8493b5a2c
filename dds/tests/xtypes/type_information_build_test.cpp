// The type information an endpoint announces, built from its type support's list.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "xtypes/minimal_form.hpp"
#include "xtypes/registry_test_types.hpp"
#include "xtypes/type_information.hpp"
#include "xtypes/type_object_xcdr2_writer.hpp"
#include "xtypes/type_registry.hpp"

namespace zorvane::xtypes {
namespace {

using namespace test;

// Sizes are measured by serializing, so the expectations in these tests follow the XCDR2 writer
// and are not fixed byte counts.
std::uint32_t size_of(const TypeObject& object) {
  return static_cast<std::uint32_t>(serialize_type_object_xcdr2(object).size());
}

// The identifier and size of an object's minimal form converted with `table`.
TypeIdentifierWithSize minimal_of(const CompleteTypeObject& object, const MinimalHashTable& table) {
  // `table` supplies the minimal hash for a complete hash that the object refers to. An empty
  // table is enough when the members are primitive, as in a struct with one Int32. Hash and size
  // are both taken from this one converted object, so they describe the same bytes.
  const TypeObject minimal{to_minimal_type_object(object, table)};
  return with_size(TypeIdentifier::minimal(compute_equivalence_hash(minimal)), size_of(minimal));
}

TEST(TypeInformationBuild, EmptyListGivesNothing) {
  // Without a first entry there is no root to announce, so the result is nullopt and not a default
  // TypeInformation.
  EXPECT_EQ(TypeInformation::from_type_objects({}), std::nullopt);
}

TEST(TypeInformationBuild, RootAloneNamesItsMinimalForm) {
  const CompleteTypeObject root = numbered_struct("Root", {TypeIdentifier(Kind::Int32)});
  const std::vector<TypePair> list{pair_of(root)};
  // The first pair of a list is its root, and the pairs after it are candidate dependents. With a
  // single pair, both dependent lists stay empty.
  const auto info = TypeInformation::from_type_objects(list);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->complete.typeid_with_size,
            with_size(complete_id(root), size_of(TypeObject{root})));
  EXPECT_THAT(info->complete.dependent_typeids, IsEmpty());
  EXPECT_EQ(info->minimal.typeid_with_size, minimal_of(root, {}));
  EXPECT_THAT(info->minimal.dependent_typeids, IsEmpty());
}

TEST(TypeInformationBuild, RootWithoutMinimalFormCopiesTheCompletePart) {
  const CompleteTypeObject root = numbered_struct("Root", {TypeIdentifier(Kind::Int32)});
  const CompleteTypeObject dep = test::numbered_enum("Dep", {"x"});
  const TypeObject minimal_root{to_minimal_type_object(root, {})};
  // Neither root comes with a complete-hash identifier, so there is no minimal form to announce
  // for it. Dep could be converted in both lists, which shows that the root decides whether the
  // minimal part is a copy.
  const std::vector<std::vector<TypePair>> lists{
      // An identifier that is not hashed.
      {{TypeIdentifier(), TypeObject{root}}, pair_of(dep)},
      // A root given in its minimal form.
      {{TypeIdentifier::minimal(compute_equivalence_hash(minimal_root)), minimal_root},
       pair_of(dep)},
  };
  for (const auto& list : lists) {
    const auto info = TypeInformation::from_type_objects(list);
    ASSERT_TRUE(info);
    // The root's identifier is announced as given, even a default one, and is not recomputed from
    // the object.
    EXPECT_EQ(info->complete.typeid_with_size.type_id, list[0].first);
    EXPECT_THAT(info->complete.dependent_typeids,
                ElementsAre(with_size(complete_id(dep), size_of(TypeObject{dep}))));
    // This compares the whole parts, so the minimal part must also list Dep under its complete
    // identifier and complete size.
    EXPECT_EQ(info->minimal, info->complete);
  }
}

TEST(TypeInformationBuild, RootWithTwoDependentsListsBothForms) {
  const CompleteTypeObject color = test::numbered_enum("Color", {"red", "blue"});
  const CompleteTypeObject point = numbered_struct("Point", {TypeIdentifier(Kind::Float64)});
  const CompleteTypeObject root =
      numbered_struct("Shape", {complete_id(point), complete_id(color)});
  // Shape refers to both dependents by complete hash. The order after the root matters: Point
  // before Color here is the order expected in both dependent lists.
  const std::vector<TypePair> list{pair_of(root), pair_of(point), pair_of(color)};
  const auto info = TypeInformation::from_type_objects(list);
  ASSERT_TRUE(info);

  EXPECT_THAT(info->complete.dependent_typeids,
              ElementsAre(with_size(complete_id(point), size_of(TypeObject{point})),
                          with_size(complete_id(color), size_of(TypeObject{color}))));
  // Point holds a Float64 and Color is an enum, so neither refers to a hashed type and both
  // convert with an empty table. Their minimal hashes have to be known before the root's expected
  // form can be built from them.
  const TypeIdentifierWithSize point_min = minimal_of(point, {});
  const TypeIdentifierWithSize color_min = minimal_of(color, {});
  EXPECT_THAT(info->minimal.dependent_typeids, ElementsAre(point_min, color_min));
  // The root's minimal form refers to its dependents by their minimal hashes.
  EXPECT_EQ(info->minimal.typeid_with_size,
            minimal_of(root, {{complete_id(point).hash(), point_min.type_id.hash()},
                              {complete_id(color).hash(), color_min.type_id.hash()}}));
}

TEST(TypeInformationBuild, DependentsAreListedOnceAndNeverAsTheRoot) {
  const CompleteTypeObject root = numbered_struct("Root", {TypeIdentifier(Kind::Int8)});
  const CompleteTypeObject dep = test::numbered_enum("Dep", {"x"});
  const CompleteTypeObject other = test::numbered_enum("Other", {"y"});
  // Of the five entries after the root, three are kept: the first Dep and both copies of Other.
  // The second Dep goes because its hash was already listed, and the unhashed copy of Root goes
  // because its bytes match the root's.
  const std::vector<TypePair> list{
      pair_of(root),
      pair_of(dep),
      pair_of(dep),                           // a hashed repeat
      {TypeIdentifier(), TypeObject{root}},   // serializes like the root
      {TypeIdentifier(), TypeObject{other}},  // unhashed: never a repeat
      {TypeIdentifier(), TypeObject{other}},
  };
  const auto info = TypeInformation::from_type_objects(list);
  ASSERT_TRUE(info);
  // The two Other entries have the same default identifier and the same size, so the expected list
  // holds two equal elements. Dropping equal elements from the result would break this.
  const std::uint32_t other_size = size_of(TypeObject{other});
  EXPECT_THAT(info->complete.dependent_typeids,
              ElementsAre(with_size(complete_id(dep), size_of(TypeObject{dep})),
                          with_size(TypeIdentifier(), other_size),
                          with_size(TypeIdentifier(), other_size)));
  // Only the hashed dependent has a minimal identifier to list.
  EXPECT_THAT(info->minimal.dependent_typeids, ElementsAre(minimal_of(dep, {})));
}

TEST(TypeInformationBuild, MinimalDependentIsListedOnlyAmongTheCompleteOnes) {
  const CompleteTypeObject root = numbered_struct("Root", {TypeIdentifier(Kind::Int8)});
  // The dependent enters the list already in minimal form, so there is no complete hash from which
  // to derive a minimal entry.
  const TypeObject minimal_dep{to_minimal_type_object(test::numbered_enum("Dep", {"x"}), {})};
  const TypeIdentifier dep_id = TypeIdentifier::minimal(compute_equivalence_hash(minimal_dep));
  const std::vector<TypePair> list{pair_of(root), {dep_id, minimal_dep}};
  const auto info = TypeInformation::from_type_objects(list);
  ASSERT_TRUE(info);
  EXPECT_THAT(info->complete.dependent_typeids,
              ElementsAre(with_size(dep_id, size_of(minimal_dep))));
  // The list stays empty although dep_id is itself a minimal identifier: it is not carried over
  // from the complete part.
  EXPECT_THAT(info->minimal.dependent_typeids, IsEmpty());
  // A minimal dependent does not turn the root into a copy; the root is still converted on its
  // own.
  EXPECT_EQ(info->minimal.typeid_with_size, minimal_of(root, {}));
}

TEST(TypeInformationBuild, AgreesWithTheRegistryBuiltFromTheSameList) {
  // Root uses A and B, which refer to each other, and an enum used by A.
  const TypeIdentifier ia = TypeIdentifier::complete(fake_hash(1));
  // The hashes of A and B are chosen by hand. Each type contains the other's identifier, so
  // neither hash could be computed first.
  const TypeIdentifier ib = TypeIdentifier::complete(fake_hash(2));
  const CompleteTypeObject e = test::numbered_enum("E", {"x"});
  const CompleteTypeObject a = numbered_struct("A", {ib, complete_id(e)});
  const CompleteTypeObject b = numbered_struct("B", {ia});
  const CompleteTypeObject root = numbered_struct("Root", {ia, ib});
  // A and B are paired with their chosen identifiers, while Root and E use the one-argument
  // pair_of.
  const std::vector<TypePair> list{pair_of(root), pair_of(ia, a), pair_of(ib, b), pair_of(e)};

  TypeRegistry registry;
  // Registry and type information get the same list separately, so the checks below compare two
  // conversions, including the handling of the A and B cycle.
  registry.register_type_objects(list);
  const auto info = TypeInformation::from_type_objects(list);
  ASSERT_TRUE(info);

  const auto& c2m = registry.complete_to_minimal();
  EXPECT_EQ(info->minimal.typeid_with_size.type_id,
            TypeIdentifier::minimal(c2m.at(complete_id(root).hash())));
  std::vector<TypeIdentifier> minimal_deps;
  // Only identifiers are collected here; the sizes are checked below against the objects the
  // registry stored.
  for (const auto& d : info->minimal.dependent_typeids) minimal_deps.push_back(d.type_id);
  EXPECT_THAT(minimal_deps, ElementsAre(TypeIdentifier::minimal(c2m.at(ia.hash())),
                                        TypeIdentifier::minimal(c2m.at(ib.hash())),
                                        TypeIdentifier::minimal(c2m.at(complete_id(e).hash()))));
  // Each announced minimal identifier resolves to a stored object of the announced size.
  for (const auto& d : info->minimal.dependent_typeids) {
    const auto object = registry.get_type_object(d.type_id);
    // The assertion has to come before the dereference below, since a failed lookup has no object
    // to measure.
    ASSERT_TRUE(object && object->is_minimal());
    EXPECT_EQ(size_of(*object), d.typeobject_serialized_size);
  }
  // The three are A, B and E. The cycle between A and B must neither loop nor count one of them
  // twice.
  EXPECT_EQ(registry.collect_dependencies(root).size(), 3u);
}

TEST(MinimalTypeidWithSize, OnlyHashedIdentifiersInTheTable) {
  MinimalForm form;
  // The complete hash is also the key under which the form is stored in the table below.
  form.complete_hash = fake_hash(1);
  form.minimal_hash = fake_hash(2);
  form.minimal_serialized_size = 44;
  const MinimalFormTable table{{fake_hash(1), form}};
  EXPECT_EQ(minimal_typeid_with_size(table, TypeIdentifier::complete(fake_hash(1))),
            with_size(TypeIdentifier::minimal(fake_hash(2)), 44));
  // The lookup goes by the hash bytes, not by whether the identifier is complete or minimal, so
  // both kinds with hash 1 find the same form.
  EXPECT_EQ(minimal_typeid_with_size(table, TypeIdentifier::minimal(fake_hash(1))),
            with_size(TypeIdentifier::minimal(fake_hash(2)), 44));
  // Two ways to find nothing: a hash the table lacks, and a primitive identifier that has no hash
  // at all.
  EXPECT_EQ(minimal_typeid_with_size(table, TypeIdentifier::complete(fake_hash(3))), std::nullopt);
  EXPECT_EQ(minimal_typeid_with_size(table, TypeIdentifier(Kind::Int32)), std::nullopt);
}

}  // namespace
}  // namespace zorvane::xtypes
