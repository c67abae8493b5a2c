/*
 * Checks how a type registry stores type objects by hash and how it links each complete type to a
 * minimal form derived from it. The tests build small structs and enums, put them in either by
 * plain insertion, which only stores and indexes, or by registration, which also tries to derive
 * the minimal form, and then read the registry's maps. Derivation has an order: a type registered
 * singly waits until the types it refers to have minimal forms, while a list may name them in any
 * order. Later tests look objects up by either hash, walk the dependency graph through cycles, and
 * check when the shared registry's lock is taken.
 */
#include "xtypes/type_registry.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "xtypes/minimal_form.hpp"
#include "xtypes/registry_test_types.hpp"
#include "xtypes/type_object_xcdr2_writer.hpp"

namespace zorvane::xtypes {
namespace {

using namespace test;

// The table gives the minimal hash for a complete hash. A reference with no entry keeps its
// complete identifier in the minimal form, so the same object hashes differently with an empty
// table than with a filled one.
EquivalenceHash minimal_hash_of(const CompleteTypeObject& object, const MinimalHashTable& table) {
  return compute_equivalence_hash(TypeObject{to_minimal_type_object(object, table)});
}

// Every pair of the complete-to-minimal relation is backed by stored objects both ways.
void expect_invariant(const TypeRegistry& r) {
  for (const auto& [complete, minimal] : r.complete_to_minimal()) {
    EXPECT_TRUE(r.complete_objects().contains(complete));
    EXPECT_TRUE(r.minimal_objects().contains(minimal));
    // Only presence is checked, not that the entry leads back to this complete hash: types of one
    // shape share a minimal hash, and its reverse entry names just one of them. A failed ASSERT
    // leaves this helper only; the calling test goes on.
    ASSERT_TRUE(r.minimal_to_complete().contains(minimal));
  }
}

TEST(TypeRegistryInsert, StoresEachFormInItsOwnMaps) {
  TypeRegistry r;
  const EquivalenceHash used = fake_hash(1);
  const CompleteTypeObject s = numbered_struct("S", {TypeIdentifier::complete(used)});
  // Insertion files the object under the hash it is handed without comparing it with the object's
  // own. The type it refers to is not stored, yet the reference is still recorded as a dependency.
  r.insert_type_object(fake_hash(2), complete_object(s));
  EXPECT_EQ(r.complete_objects().at(fake_hash(2)), s);
  EXPECT_EQ(r.hash_by_name().at("S"), fake_hash(2));
  EXPECT_THAT(r.dependencies_by_hash().at(fake_hash(2)), ElementsAre(used));
  EXPECT_THAT(r.minimal_objects(), IsEmpty());
  EXPECT_THAT(r.complete_to_minimal(), IsEmpty());

  // A complete object without references leaves an earlier dependency list as it was.
  r.insert_type_object(fake_hash(2), complete_object(numbered_struct("S", {})));
  EXPECT_THAT(r.dependencies_by_hash().at(fake_hash(2)), ElementsAre(used));

  const MinimalTypeObject m = MinimalStructType{};
  r.insert_type_object(fake_hash(3), TypeObject{m});
  EXPECT_EQ(r.minimal_objects().at(fake_hash(3)), m);
  EXPECT_FALSE(r.complete_objects().contains(fake_hash(3)));
  // Still the single entry for "S": a minimal object brings no name to index.
  EXPECT_EQ(r.hash_by_name().size(), 1u);
}

TEST(TypeRegistryInsert, LatestRegistrationOfANameWins) {
  TypeRegistry r;
  const CompleteTypeObject v1 = numbered_struct("Shape", {TypeIdentifier(Kind::Int32)});
  const CompleteTypeObject v2 = numbered_struct("Shape", {TypeIdentifier(Kind::Int64)});
  r.register_type_object(complete_id(v1), complete_object(v1));
  r.register_type_object(complete_id(v2), complete_object(v2));
  // The two versions differ in their member type and so in their hash. Only the name moves to the
  // newer one; the older object stays reachable by hash for whoever still refers to it.
  EXPECT_EQ(r.hash_by_name().at("Shape"), complete_id(v2).hash());
  EXPECT_TRUE(r.complete_objects().contains(complete_id(v1).hash()));
  EXPECT_TRUE(r.complete_objects().contains(complete_id(v2).hash()));
}

// Room made for each one-type batch must grow the tables geometrically: rehashing on every
// registration would make a run of them quadratic.
TEST(TypeRegistryInsert, RoomForOneMoreTypeAtATimeGrowsGeometrically) {
  TypeRegistry r;
  std::size_t growths = 0;
  // A changed bucket count is the visible sign of a rehash. Reading it before the first reserve
  // makes the first growth count as well.
  std::size_t buckets = r.complete_objects().bucket_count();
  for (int i = 0; i < 2000; ++i) {
    r.reserve(1);
    const CompleteTypeObject s = numbered_struct("S" + std::to_string(i), {});
    EXPECT_TRUE(r.register_complete_type(complete_id(s).hash(), "S" + std::to_string(i), s));
    if (r.complete_objects().bucket_count() != buckets) {
      ++growths;
      buckets = r.complete_objects().bucket_count();
    }
  }
  EXPECT_EQ(r.complete_objects().size(), 2000u);
  EXPECT_EQ(r.minimal_objects().size(), 1u);  // the same shape under every name
  EXPECT_EQ(r.complete_to_minimal().size(), 2000u);
  // Doubling from one bucket passes 2000 after 11 steps (2048), so 16 leaves some slack for the
  // bucket sizes a library picks. Growing by one type at each reserve would count far more.
  EXPECT_LE(growths, 16u);
  expect_invariant(r);
}

TEST(TypeRegistryMinimalForm, WaitsForTheTypesItRefersTo) {
  TypeRegistry r;
  const CompleteTypeObject member = test::numbered_enum("Color", {"red"});
  const CompleteTypeObject s = numbered_struct("S", {complete_id(member)});
  const EquivalenceHash sh = complete_id(s).hash();
  const EquivalenceHash mh = complete_id(member).hash();

  EXPECT_FALSE(r.register_minimal_form(sh)) << "not stored";
  r.insert_type_object(sh, complete_object(s));
  r.insert_type_object(mh, complete_object(member));
  // Storing the member is not enough. The struct's minimal form has to name the member's minimal
  // hash, which does not exist until the member's own form has been derived.
  EXPECT_FALSE(r.register_minimal_form(sh)) << "member type has no minimal form yet";
  // A refused derivation leaves all three maps untouched, so a later attempt starts clean and no
  // link points to an object that is not there.
  EXPECT_THAT(r.minimal_objects(), IsEmpty());
  EXPECT_THAT(r.complete_to_minimal(), IsEmpty());
  EXPECT_THAT(r.minimal_to_complete(), IsEmpty());

  // The member goes first: its minimal hash is an input to the struct's form, and with the two
  // calls swapped the struct would be refused again.
  ASSERT_TRUE(r.register_minimal_form(mh));
  ASSERT_TRUE(r.register_minimal_form(sh));
  const EquivalenceHash member_min = r.complete_to_minimal().at(mh);
  const EquivalenceHash s_min = r.complete_to_minimal().at(sh);
  // The expected hash is computed outside the registry with the member's entry in the table, which
  // shows that the stored form was converted with that entry and not with the complete identifier
  // left in place.
  EXPECT_EQ(s_min, minimal_hash_of(s, {{mh, member_min}}));
  EXPECT_EQ(r.minimal_to_complete().at(s_min), sh);
  EXPECT_EQ(std::get<MinimalStructType>(r.minimal_objects().at(s_min))
                .member_seq[0]
                .common.member_type_id,
            TypeIdentifier::minimal(member_min));
  expect_invariant(r);
  // Once derived, it is answered without deriving again.
  EXPECT_TRUE(r.register_minimal_form(sh));
}

// Types of one shape share one derived minimal object, each linked to it; a minimal object
// received under that hash before is still replaced by the derived one.
TEST(TypeRegistryMinimalForm, OneShapeSharesItsDerivedObject) {
  TypeRegistry r;
  // A and B differ only in their type name, which the minimal form does not carry, so both lead to
  // the same minimal hash.
  const CompleteTypeObject a = numbered_struct("A", {TypeIdentifier(Kind::Int32)});
  const CompleteTypeObject b = numbered_struct("B", {TypeIdentifier(Kind::Int32)});
  const MinimalTypeObject want = to_minimal_type_object(a, {});
  const EquivalenceHash shape = minimal_hash_of(a, {});
  // An empty struct filed under the hash of a one-member shape: the content does not match the
  // hash, so the test can tell the received object from the derived one.
  const MinimalTypeObject received = MinimalStructType{};
  ASSERT_TRUE(r.insert_remote_type_object(TypeIdentifier::minimal(shape), TypeObject{received}));

  EXPECT_TRUE(r.register_type_object(complete_id(a), complete_object(a)));
  EXPECT_EQ(r.minimal_objects().at(shape), want);
  EXPECT_TRUE(r.register_type_object(complete_id(b), complete_object(b)));
  EXPECT_EQ(r.minimal_objects().size(), 1u);
  EXPECT_EQ(r.minimal_objects().at(shape), want);
  EXPECT_EQ(r.complete_to_minimal().at(complete_id(a).hash()), shape);
  EXPECT_EQ(r.complete_to_minimal().at(complete_id(b).hash()), shape);
  // The latest type of the shape is the one its minimal hash leads to.
  EXPECT_EQ(r.minimal_to_complete().at(shape), complete_id(b).hash());
  expect_invariant(r);
}

TEST(TypeRegistryMinimalForm, SelfReferenceDoesNotWait) {
  TypeRegistry r;
  // The hash is made up because a real one would have to be computed over an object that already
  // contains it.
  const TypeIdentifier self = TypeIdentifier::complete(fake_hash(1));
  ASSERT_TRUE(r.register_type_object(self, complete_object(numbered_struct("Node", {self}))));
  const auto& node =
      std::get<MinimalStructType>(r.minimal_objects().at(r.complete_to_minimal().at(fake_hash(1))));
  // The reference stays a complete identifier: the node's minimal hash is computed over this very
  // form, so it cannot be known while the form is being built.
  EXPECT_EQ(node.member_seq[0].common.member_type_id, self);
}

// Base <- Mid <- Leaf, each with a member of its own.
struct Chain {
  // The order of these members matters. Each initializer takes the identifier of the member above
  // it, and members are initialized in declaration order, so moving one up would read an object
  // not yet constructed.
  CompleteTypeObject base = numbered_struct("Base", {TypeIdentifier(Kind::Int32)});
  CompleteTypeObject mid = numbered_struct("Mid", {TypeIdentifier(Kind::Int8)}, complete_id(base));
  CompleteTypeObject leaf =
      numbered_struct("Leaf", {TypeIdentifier(Kind::Int16)}, complete_id(mid));

  // The base each derived type's minimal form names is the minimal form of its base.
  void expect_minimal_bases(const TypeRegistry& r) const {
    const auto& c2m = r.complete_to_minimal();
    // Gives an empty optional when the type has no minimal form yet, so a missing derivation shows
    // up as a failed comparison below instead of an exception from at().
    const auto minimal_base = [&](const CompleteTypeObject& t) {
      const auto found = c2m.find(complete_id(t).hash());
      if (found == c2m.end()) return std::optional<TypeIdentifier>();
      return std::get<MinimalStructType>(r.minimal_objects().at(found->second)).header.base_type;
    };
    // The expected hashes are built from the bottom up, since each one goes into the next: base
    // with an empty table, mid with the base's entry, leaf with mid's. A table needs only the
    // direct base, because mid's hash already covers what lies below it.
    const EquivalenceHash base_min = minimal_hash_of(base, {});
    const EquivalenceHash mid_min = minimal_hash_of(mid, {{complete_id(base).hash(), base_min}});
    EXPECT_EQ(minimal_base(mid), TypeIdentifier::minimal(base_min));
    EXPECT_EQ(minimal_base(leaf), TypeIdentifier::minimal(mid_min));
    EXPECT_EQ(c2m.at(complete_id(leaf).hash()),
              minimal_hash_of(leaf, {{complete_id(mid).hash(), mid_min}}));
    expect_invariant(r);
  }
};

TEST(TypeRegistryMinimalForm, ADerivedTypeWaitsForItsBase) {
  const Chain chain;
  {
    // Bases first: each derives at once.
    TypeRegistry r;
    for (const auto& t : {chain.base, chain.mid, chain.leaf}) {
      EXPECT_TRUE(r.register_type_object(complete_id(t), complete_object(t))) << type_name(t);
    }
    chain.expect_minimal_bases(r);
  }
  // Derived types first: each waits until its base has a minimal form.
  TypeRegistry r;
  // False means that no minimal form was derived, not that the object was turned away: the leaf is
  // stored and its dependency recorded, as the next checks show. Only the direct base is listed;
  // the leaf does not know of Base.
  EXPECT_FALSE(r.register_type_object(complete_id(chain.leaf), complete_object(chain.leaf)));
  EXPECT_THAT(r.dependencies_by_hash().at(complete_id(chain.leaf).hash()),
              ElementsAre(complete_id(chain.mid).hash()));
  EXPECT_THAT(r.missing_dependencies(complete_id(chain.leaf).hash()),
              ElementsAre(complete_id(chain.mid).hash()));
  EXPECT_FALSE(r.register_type_object(complete_id(chain.mid), complete_object(chain.mid)));
  // Mid is stored by now but has no minimal form itself, so the leaf still has to wait. The wait
  // passes down the whole chain.
  EXPECT_FALSE(r.register_minimal_form(complete_id(chain.leaf).hash()));
  EXPECT_THAT(r.complete_to_minimal(), IsEmpty());
  EXPECT_TRUE(r.register_type_object(complete_id(chain.base), complete_object(chain.base)));
  // Mid has to come before leaf here, as each call needs the minimal form of the type's direct
  // base.
  EXPECT_TRUE(r.register_minimal_form(complete_id(chain.mid).hash()));
  EXPECT_TRUE(r.register_minimal_form(complete_id(chain.leaf).hash()));
  chain.expect_minimal_bases(r);
  // The walks reach the bases.
  EXPECT_THAT(r.collect_dependencies(chain.leaf),
              ElementsAre(::testing::Pair(complete_id(chain.mid), chain.mid),
                          ::testing::Pair(complete_id(chain.base), chain.base)));
  const std::vector<EquivalenceHash> leaf{complete_id(chain.leaf).hash()};
  // The closure starts from hashes and returns hashes, without the starting one, while the walk
  // above starts from an object and returns identifiers paired with objects.
  EXPECT_THAT(r.dependency_closure(leaf),
              ElementsAre(complete_id(chain.mid).hash(), complete_id(chain.base).hash()));
}

TEST(TypeRegistryList, DerivedTypesListedBeforeTheirBasesNameTheMinimalBases) {
  const Chain chain;
  // The worst order for a single pass: leaf and mid would both meet a base without a minimal form.
  // The outcome has to equal that of registering the bases first.
  const std::vector<TypePair> list{pair_of(chain.leaf), pair_of(chain.mid), pair_of(chain.base)};
  TypeRegistry r;
  r.register_type_objects(list);
  chain.expect_minimal_bases(r);
}

TEST(TypeRegistryMinimalForm, MinimalObjectIsStoredButAnswersFalse) {
  TypeRegistry r;
  const MinimalTypeObject m = MinimalStructType{};
  const TypeIdentifier id = TypeIdentifier::minimal(compute_equivalence_hash(TypeObject{m}));
  // The result tells whether a complete type has its minimal form. A minimal object has nothing to
  // derive, so the answer is false although the object is kept.
  EXPECT_FALSE(r.register_type_object(id, TypeObject{m}));
  EXPECT_EQ(r.minimal_objects().at(id.hash()), m);
}

TEST(TypeRegistryList, DerivesTheMinimalFormsOfAnEndpointsTypes) {
  // Root uses A and B; A and B refer to each other; listed root first as a type support does.
  const TypeIdentifier ia = TypeIdentifier::complete(fake_hash(1));
  const TypeIdentifier ib = TypeIdentifier::complete(fake_hash(2));
  // A and B contain each other's identifier, so neither hash can be computed before the other;
  // both get made-up ones. Waiting for each other's minimal form would never end, so the list has
  // to settle such a cycle in another way.
  const CompleteTypeObject a = numbered_struct("A", {ib});
  const CompleteTypeObject b = numbered_struct("B", {ia});
  const CompleteTypeObject root = numbered_struct("Root", {ia, ib, TypeIdentifier(Kind::Int32)});
  const MinimalTypeObject extra = MinimalStructType{};
  const std::vector<TypePair> list{
      pair_of(root), pair_of(ia, a), pair_of(ib, b), {TypeIdentifier(), TypeObject{extra}}};
  TypeRegistry r;
  r.register_type_objects(list);

  EXPECT_EQ(r.complete_objects().size(), 3u);
  EXPECT_EQ(r.complete_to_minimal().size(), 3u);
  // This entry came with an empty identifier, so it is filed under the hash computed from the
  // object. It adds no complete-to-minimal link, which is why the count above is three for a list
  // of four.
  EXPECT_TRUE(r.minimal_objects().contains(compute_equivalence_hash(TypeObject{extra})));
  expect_invariant(r);
  // A's minimal form keeps B's complete identifier (cycle), and the root's was converted from
  // the same table.
  const EquivalenceHash a_min = r.complete_to_minimal().at(ia.hash());
  EXPECT_EQ(a_min, minimal_hash_of(a, {}));
  // The empty table matches because the root's form also names A and B by their complete
  // identifiers. With minimal ones in their place the hash would differ.
  EXPECT_EQ(r.complete_to_minimal().at(complete_id(root).hash()), minimal_hash_of(root, {}));

  // The walk over the cycle ends and lists each type once.
  EXPECT_THAT(r.collect_dependencies(root),
              ElementsAre(::testing::Pair(ib, b), ::testing::Pair(ia, a)));
}

TEST(TypeRegistryList, BatchDoesNotMapTypesOutsideTheList) {
  TypeRegistry r;
  const CompleteTypeObject known = test::numbered_enum("Known", {"x"});
  ASSERT_TRUE(r.register_type_object(complete_id(known), complete_object(known)));
  const CompleteTypeObject user = numbered_struct("User", {complete_id(known)});
  const std::vector<TypePair> list{pair_of(user)};
  r.register_type_objects(list);
  const auto& min = std::get<MinimalStructType>(
      r.minimal_objects().at(r.complete_to_minimal().at(complete_id(user).hash())));
  // Known already has a minimal form, yet User's form keeps the complete identifier, because a
  // list converts only references to its own types. Registering User singly would use Known's
  // minimal hash instead, so the two routes give the same type different minimal hashes.
  EXPECT_EQ(min.member_seq[0].common.member_type_id, complete_id(known));
}

TEST(TypeRegistryLookup, FindsObjectsByEitherHash) {
  TypeRegistry r;
  const CompleteTypeObject s = numbered_struct("S", {TypeIdentifier(Kind::Int32)});
  const TypeIdentifier cid = complete_id(s);
  ASSERT_TRUE(r.register_type_object(cid, complete_object(s)));
  const TypeIdentifier mid = TypeIdentifier::minimal(r.complete_to_minimal().at(cid.hash()));
  const TypeObject complete = complete_object(s);
  const TypeObject minimal{r.minimal_objects().at(mid.hash())};
  // A minimal object stored under a complete-looking id, and a complete under a minimal one.
  const MinimalTypeObject odd_min = MinimalEnumeratedType{};
  // Insertion takes a bare hash, so the kind of object alone picks the map: 5 ends up among the
  // minimal objects and 6 among the complete ones. Neither gets a link to the other form.
  r.insert_type_object(fake_hash(5), TypeObject{odd_min});
  r.insert_type_object(fake_hash(6), complete);

  struct Case {
    const char* what;
    TypeIdentifier id;
    std::optional<TypeObject> object;
    // What get_complete_type_object should return. For a minimal id it follows the link back to
    // the complete type; it is empty where only a minimal object is held, as for hash 5.
    std::optional<TypeObject> complete_object;
  };
  const Case cases[] = {
      {"complete id", cid, complete, complete},
      {"minimal id", mid, minimal, complete},
      {"complete id, minimal object under its bytes", TypeIdentifier::complete(fake_hash(5)),
       TypeObject{odd_min}, std::nullopt},
      {"minimal id, complete object under its bytes", TypeIdentifier::minimal(fake_hash(6)),
       complete, complete},
      {"unknown", TypeIdentifier::complete(fake_hash(9)), std::nullopt, std::nullopt},
      {"string", TypeIdentifier::string8_small(3), std::nullopt, std::nullopt},
      {"primitive", TypeIdentifier(Kind::Int32), std::nullopt, std::nullopt},
  };
  // The identifier's form does not limit the search: hash 6 is asked for as minimal and still
  // finds the complete object. Identifiers that carry no hash, such as a string or a primitive,
  // find nothing.
  for (const Case& c : cases) {
    EXPECT_EQ(r.get_type_object(c.id), c.object) << c.what;
    EXPECT_EQ(r.get_complete_type_object(c.id), c.complete_object) << c.what;
  }
}

TEST(TypeRegistryWalks, CollectDependenciesIsDepthFirstLastReferenceFirst) {
  // Root -> A, C; A -> B, unknown; B -> A; C -> nothing.
  TypeRegistry r;
  const auto id = [](std::uint8_t s) { return TypeIdentifier::complete(fake_hash(s)); };
  const CompleteTypeObject a = numbered_struct("A", {id(2), id(9)});
  const CompleteTypeObject b = numbered_struct("B", {id(1)});
  const CompleteTypeObject c = numbered_struct("C", {});
  r.insert_type_object(fake_hash(1), complete_object(a));
  r.insert_type_object(fake_hash(2), complete_object(b));
  r.insert_type_object(fake_hash(3), complete_object(c));
  const CompleteTypeObject root = numbered_struct("Root", {id(1), id(3)});
  // Traced: the root refers to 1 and 3, and the last comes first, so C (3) leads. Then A (1)
  // brings 2 and 9; 9 is not stored and is skipped, B (2) is listed, and its reference back to 1
  // is already seen.
  EXPECT_THAT(
      r.collect_dependencies(root),
      ElementsAre(::testing::Pair(id(3), c), ::testing::Pair(id(1), a), ::testing::Pair(id(2), b)));
  // The root shows up only when reachable from itself.
  EXPECT_THAT(r.collect_dependencies(a),
              ElementsAre(::testing::Pair(id(2), b), ::testing::Pair(id(1), a)));
  // The root is passed as an object and need not be stored. References that the registry cannot
  // resolve are left out of the result.
  EXPECT_THAT(TypeRegistry().collect_dependencies(root), IsEmpty());
}

TEST(TypeRegistryWalks, DependencyClosureAndMissingHashes) {
  TypeRegistry r;
  const auto id = [](std::uint8_t s) { return TypeIdentifier::complete(fake_hash(s)); };
  // 1 -> 2, 3; 2 -> 4; 3 -> 1 (a cycle back to the start); 4 has no references.
  r.insert_type_object(fake_hash(1), complete_object(numbered_struct("T1", {id(2), id(3)})));
  r.insert_type_object(fake_hash(2), complete_object(numbered_struct("T2", {id(4)})));
  r.insert_type_object(fake_hash(3), complete_object(numbered_struct("T3", {id(1)})));
  r.insert_type_object(fake_hash(4), complete_object(numbered_struct("T4", {})));

  const std::vector<EquivalenceHash> start{fake_hash(1)};
  EXPECT_THAT(r.dependency_closure(start), ElementsAre(fake_hash(2), fake_hash(3), fake_hash(4)));
  const std::vector<EquivalenceHash> two{fake_hash(2), fake_hash(3)};
  // Starting hashes are never listed, even when a cycle returns to them: 3 leads to 1 and 2 leads
  // to 4, while 1's own references to 2 and 3 add nothing. The order is asserted too, with 1
  // before 4 although 2 is given first.
  EXPECT_THAT(r.dependency_closure(two), ElementsAre(fake_hash(1), fake_hash(4)));
  const std::vector<EquivalenceHash> unknown{fake_hash(7)};
  EXPECT_THAT(r.dependency_closure(unknown), IsEmpty());

  r.insert_type_object(fake_hash(5), TypeObject{MinimalTypeObject{MinimalStructType{}}});
  const std::vector<EquivalenceHash> asked{fake_hash(8), fake_hash(1), fake_hash(5), fake_hash(7)};
  // A hash counts as held when either form is stored under it: 1 is complete and 5 is minimal. The
  // others come back in the order asked, 8 before 7.
  EXPECT_THAT(r.missing_hashes(asked), ElementsAre(fake_hash(8), fake_hash(7)));
}

TEST(SharedTypeRegistry, EmptyListDoesNotTakeTheLock) {
  const auto shared = TypeRegistry::new_shared();
  const CompleteTypeObject s = numbered_struct("S", {TypeIdentifier(Kind::Int32)});
  const std::vector<TypePair> list{pair_of(s)};
  // Declared outside the block on purpose. The destructor of a future from std::async waits for
  // its task, so a future destroyed while the write guard is still held would wait for a task that
  // is itself waiting for the lock.
  std::future<void> empty, full;
  {
    auto held = shared->write();
    empty = std::async(std::launch::async, [&] { register_type_objects(*shared, {}); });
    // Ten seconds is only an upper limit, as the wait returns once the task is done. If the empty
    // call did need the lock, this would fail after that time instead of hanging.
    EXPECT_EQ(empty.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    full = std::async(std::launch::async, [&] { register_type_objects(*shared, list); });
    // Here the timeout is the expected result, so the test always spends these 50 ms. The map is
    // then read through the held guard to confirm that nothing was written meanwhile.
    EXPECT_EQ(full.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    EXPECT_THAT(held->complete_objects(), IsEmpty());
  }
  // Must come after the block: the task can finish only once the guard is released, and waiting
  // for it inside would deadlock.
  full.get();
  const auto reader = shared->read();
  EXPECT_TRUE(reader->complete_objects().contains(complete_id(s).hash()));
  EXPECT_EQ(reader->complete_to_minimal().size(), 1u);
}

}  // namespace
}  // namespace zorvane::xtypes
