// Type objects and minimal-form claims from peers are checked before the registry keeps them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "xtypes/md5.hpp"
#include "xtypes/minimal_form.hpp"
#include "xtypes/registry_test_types.hpp"
#include "xtypes/type_compatibility.hpp"
#include "xtypes/type_object_xcdr2_reader.hpp"
#include "xtypes/type_object_xcdr2_writer.hpp"
#include "xtypes/type_registry.hpp"

namespace zorvane::xtypes {
namespace {

using namespace test;

// A received object is kept under the identifier it came with, even when our own hash of it
// differs (a peer's flags need not follow ours); only an identifier of the other form refuses it.
TEST(RemoteTypeObject, StoredUnderTheIdentifierItCameWithWhenTheFormsAgree) {
  const CompleteTypeObject s = numbered_struct("S", {TypeIdentifier(Kind::Int32)});
  const TypeObject complete = complete_object(s);
  const EquivalenceHash ch = complete_id(s).hash();
  const TypeObject minimal{to_minimal_type_object(s, {})};
  const EquivalenceHash mh = compute_equivalence_hash(minimal);
  struct Case {
    const char* what;
    TypeIdentifier id;
    TypeObject object;
    bool accepted;
  };
  const Case cases[] = {
      {"complete with its hash", TypeIdentifier::complete(ch), complete, true},
      {"minimal with its hash", TypeIdentifier::minimal(mh), minimal, true},
      {"no identifier: its own hash", TypeIdentifier(), complete, true},
      {"complete under another hash", TypeIdentifier::complete(fake_hash(1)), complete, true},
      {"minimal under another hash", TypeIdentifier::minimal(fake_hash(1)), minimal, true},
      {"complete under a minimal id of its hash", TypeIdentifier::minimal(ch), complete, false},
      {"minimal under a complete id of its hash", TypeIdentifier::complete(mh), minimal, false},
      {"identifier of a primitive", TypeIdentifier(Kind::Int32), complete, false},
  };
  for (const Case& c : cases) {
    TypeRegistry r;
    EXPECT_EQ(r.insert_remote_type_object(c.id, c.object), c.accepted) << c.what;
    if (c.accepted) {
      const EquivalenceHash key =
          c.id.is_hashed() ? c.id.hash() : compute_equivalence_hash(c.object);
      EXPECT_EQ(r.get_type_object(TypeIdentifier::complete(key)), c.object) << c.what;
    } else {
      EXPECT_THAT(r.complete_objects(), IsEmpty()) << c.what;
      EXPECT_THAT(r.minimal_objects(), IsEmpty()) << c.what;
      EXPECT_THAT(r.hash_by_name(), IsEmpty()) << c.what;
      EXPECT_THAT(r.dependencies_by_hash(), IsEmpty()) << c.what;
    }
  }
}

// Another implementation writes an enum's extensibility into its enum flags, which our form
// always writes as zero: its hash over the bytes it sent differs from ours. The object is kept
// under the sender's identifier, and a struct of the sender that refers to it by that hash is
// assignable to our own struct of the same shape.
TEST(RemoteTypeObject, PeerEnumWithFlagsIsKeptUnderItsHashAndResolvesInAssignability) {
  const CompleteEnumeratedType color = test::numbered_enum("Color", {"red", "green"});
  std::vector<std::uint8_t> sent = serialize_type_object_xcdr2(complete_object(color));
  // The enum's kind byte, then its flags (two zero bytes, after alignment to 2).
  const auto kind = std::find(sent.begin() + 1, sent.end(), std::uint8_t{0x40});
  ASSERT_NE(kind, sent.end());
  auto flags = kind + 1;
  if ((flags - sent.begin()) % 2 != 0) ++flags;
  ASSERT_EQ(flags[0], 0);
  ASSERT_EQ(flags[1], 0);
  flags[0] = 0x02;  // appendable
  const Md5Digest digest = md5(sent);
  EquivalenceHash peer_hash{};
  std::copy_n(digest.begin(), peer_hash.size(), peer_hash.begin());
  const auto decoded = deserialize_type_object_xcdr2(sent);
  ASSERT_TRUE(decoded);
  const TypeObject& received = decoded->first;
  ASSERT_NE(compute_equivalence_hash(received), peer_hash);

  TypeRegistry r;
  ASSERT_TRUE(r.insert_remote_type_object(TypeIdentifier::complete(peer_hash), received));
  EXPECT_EQ(r.get_type_object(TypeIdentifier::complete(peer_hash)), received);

  const CompleteTypeObject theirs = numbered_struct("Paint", {TypeIdentifier::complete(peer_hash)});
  const CompleteTypeObject ours = numbered_struct("Paint", {complete_id(color)});
  r.register_type_object(complete_id(color), complete_object(color));
  const TypeConsistencyEnforcementQosPolicy policy;
  const TypeCompatibility answer =
      check_type_compatibility(complete_id(theirs), complete_id(ours), complete_object(theirs),
                               complete_object(ours), policy, r);
  EXPECT_TRUE(answer.is_compatible()) << debug_string(answer);
}

TEST(RemoteTypeObject, NeverReplacesWhatWasRegisteredLocally) {
  // Type flags of an enum take no part in the canonical form: a peer can send a different
  // object under the same hash.
  CompleteEnumeratedType local = test::numbered_enum("Color", {"red", "green"});
  local.enum_flags = {0};
  CompleteEnumeratedType remote = local;
  remote.enum_flags = {2};
  const TypeIdentifier id = complete_id(local);
  ASSERT_EQ(complete_id(remote), id);

  TypeRegistry r;
  ASSERT_TRUE(r.register_type_object(id, complete_object(local)));
  EXPECT_TRUE(r.insert_remote_type_object(id, complete_object(remote)));
  EXPECT_EQ(r.complete_objects().at(id.hash()), CompleteTypeObject(local));

  // A peer's different type of the same name is stored, but the name stays with ours.
  const CompleteTypeObject other = test::numbered_enum("Color", {"cyan"});
  EXPECT_TRUE(r.insert_remote_type_object(complete_id(other), complete_object(other)));
  EXPECT_TRUE(r.complete_objects().contains(complete_id(other).hash()));
  EXPECT_EQ(r.hash_by_name().at("Color"), id.hash());

  // The same for a minimal object held already.
  const MinimalTypeObject local_min = to_minimal_type_object(local, {});
  MinimalTypeObject remote_min = to_minimal_type_object(remote, {});
  const TypeIdentifier mid =
      TypeIdentifier::minimal(compute_equivalence_hash(TypeObject{local_min}));
  ASSERT_EQ(r.complete_to_minimal().at(id.hash()), mid.hash());
  EXPECT_TRUE(r.insert_remote_type_object(mid, TypeObject{remote_min}));
  EXPECT_EQ(r.minimal_objects().at(mid.hash()), local_min);
}

TEST(RemoteTypeObject, PeersNameTakesOverOnlyFromOtherPeers) {
  TypeRegistry r;
  const CompleteTypeObject first = test::numbered_enum("Mode", {"a"});
  const CompleteTypeObject second = test::numbered_enum("Mode", {"b"});
  ASSERT_TRUE(r.insert_remote_type_object(complete_id(first), complete_object(first)));
  ASSERT_TRUE(r.insert_remote_type_object(complete_id(second), complete_object(second)));
  EXPECT_EQ(r.hash_by_name().at("Mode"), complete_id(second).hash());
  // Local registration always wins.
  r.register_type_object(complete_id(first), complete_object(first));
  EXPECT_EQ(r.hash_by_name().at("Mode"), complete_id(first).hash());
}

TEST(RemoteMinimalPair, RecordedOnlyWhenDerivedHereWithTheClaimedHash) {
  const CompleteTypeObject member = test::numbered_enum("Color", {"red"});
  const CompleteTypeObject s = numbered_struct("S", {complete_id(member)});
  const TypeIdentifier sid = complete_id(s);
  const TypeIdentifier true_min =
      TypeIdentifier::minimal(compute_equivalence_hash(TypeObject{to_minimal_type_object(
          s, {{complete_id(member).hash(),
               compute_equivalence_hash(TypeObject{to_minimal_type_object(member, {})})}})}));
  const TypeIdentifier claimed_wrong = TypeIdentifier::minimal(fake_hash(3));

  TypeRegistry r;
  // Unknown complete type: nothing to derive from, nothing recorded.
  EXPECT_FALSE(r.record_remote_minimal_pair(sid, true_min));
  EXPECT_THAT(r.complete_to_minimal(), IsEmpty());
  EXPECT_THAT(r.minimal_to_complete(), IsEmpty());

  // Known, but its member type is not: still cannot be derived.
  ASSERT_TRUE(r.insert_remote_type_object(sid, complete_object(s)));
  EXPECT_FALSE(r.record_remote_minimal_pair(sid, true_min));
  EXPECT_THAT(r.complete_to_minimal(), IsEmpty());

  ASSERT_TRUE(r.insert_remote_type_object(complete_id(member), complete_object(member)));
  ASSERT_TRUE(r.register_minimal_form(complete_id(member).hash()));
  EXPECT_FALSE(r.record_remote_minimal_pair(sid, claimed_wrong));
  EXPECT_FALSE(r.minimal_to_complete().contains(fake_hash(3)));
  EXPECT_EQ(r.complete_to_minimal().at(sid.hash()), true_min.hash()) << "our own derivation";
  EXPECT_TRUE(r.record_remote_minimal_pair(sid, true_min));

  // Identifiers of the wrong kinds are refused outright.
  EXPECT_FALSE(r.record_remote_minimal_pair(true_min, sid));
}

TEST(RemoteTypeObjects, ReplyDerivesMinimalFormsPassAfterPassAndSkipsMismatchedForms) {
  // Listed users first: A uses B uses C.
  const CompleteTypeObject c = test::numbered_enum("C", {"x"});
  const CompleteTypeObject b = numbered_struct("B", {complete_id(c)});
  const CompleteTypeObject a = numbered_struct("A", {complete_id(b)});
  const CompleteTypeObject other = numbered_struct("Other", {});
  const std::vector<TypePair> reply{pair_of(a), pair_of(b),
                                    pair_of(TypeIdentifier::minimal(complete_id(c).hash()), other),
                                    pair_of(c)};
  TypeRegistry r;
  EXPECT_EQ(r.register_remote_type_objects(reply), 3u);
  EXPECT_FALSE(r.hash_by_name().contains("Other"));
  EXPECT_EQ(r.complete_objects().at(complete_id(c).hash()), c);
  for (const CompleteTypeObject* t : {&a, &b, &c}) {
    EXPECT_TRUE(r.complete_to_minimal().contains(complete_id(*t).hash())) << type_name(*t);
  }
  const auto& am = std::get<MinimalStructType>(
      r.minimal_objects().at(r.complete_to_minimal().at(complete_id(a).hash())));
  EXPECT_EQ(am.member_seq[0].common.member_type_id,
            TypeIdentifier::minimal(r.complete_to_minimal().at(complete_id(b).hash())));
}

TEST(RemoteTypeObjects, ADerivedTypeListedBeforeItsBaseNamesTheMinimalBase) {
  const CompleteTypeObject base = numbered_struct("Base", {TypeIdentifier(Kind::Int32)});
  const CompleteTypeObject derived =
      numbered_struct("Derived", {TypeIdentifier(Kind::Int8)}, complete_id(base));
  const EquivalenceHash base_min =
      compute_equivalence_hash(TypeObject{to_minimal_type_object(base, {})});
  const MinimalTypeObject derived_min =
      to_minimal_type_object(derived, {{complete_id(base).hash(), base_min}});
  const TypeIdentifier claimed =
      TypeIdentifier::minimal(compute_equivalence_hash(TypeObject{derived_min}));
  ASSERT_EQ(std::get<MinimalStructType>(derived_min).header.base_type,
            TypeIdentifier::minimal(base_min));

  TypeRegistry r;
  // Without its base the derived type cannot be derived, and the base is what is missing.
  ASSERT_TRUE(r.insert_remote_type_object(complete_id(derived), complete_object(derived)));
  EXPECT_FALSE(r.record_remote_minimal_pair(complete_id(derived), claimed));
  EXPECT_THAT(r.missing_dependencies(complete_id(derived).hash()),
              ElementsAre(complete_id(base).hash()));

  const std::vector<TypePair> reply{pair_of(derived), pair_of(base)};
  EXPECT_EQ(r.register_remote_type_objects(reply), 2u);
  EXPECT_EQ(r.complete_to_minimal().at(complete_id(base).hash()), base_min);
  EXPECT_TRUE(r.record_remote_minimal_pair(complete_id(derived), claimed));
}

}  // namespace
}  // namespace zorvane::xtypes
