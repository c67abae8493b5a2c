// The type test of the SEDP matcher: announced type objects decide at once, a type known only by
// its hash waits (one entry per remote endpoint) until it is registered or five seconds have
// gone, and the reader's force_type_validation then decides.

#include <gtest/gtest.h>

#include <chrono>

#include "common/clock.hpp"
#include "rtps/logic/sedp_matching_test_util.hpp"
#include "xtypes/registry_test_types.hpp"
#include "xtypes/type_registry.hpp"
#include "xtypes/type_test_util.hpp"

namespace zorvane::rtps::logic::test_support {
namespace {

using namespace std::chrono_literals;
using xtypes::TypeIdentifier;

const xtypes::CompleteTypeObject& shape_type() {
  static const xtypes::CompleteTypeObject type =
      xtypes::test::numbered_struct(kType, {TypeIdentifier(TypeIdentifier::Kind::Int32)});
  return type;
}

const xtypes::CompleteTypeObject& peer_type() {
  static const xtypes::CompleteTypeObject type = xtypes::test::numbered_struct(
      "peer::ShapeType", {TypeIdentifier(TypeIdentifier::Kind::Int32)});
  return type;
}

class SedpTypeMatchTest : public SedpMatchingTest {
 protected:
  // A local reader announcing the shape type with its object.
  std::shared_ptr<entities::reader::StatefulReader> typed_reader(bool force_validation = false) {
    SubscriptionData data;
    data.type_identifier = xtypes::test::complete_id(shape_type());
    data.type_object = xtypes::test::complete_object(shape_type());
    data.type_consistency_enforcement.force_type_validation = force_validation;
    return add_reader(data);
  }
  // A remote writer announcing its own type of the same shape by its hash only (an equal hash
  // would need no object to decide).
  PublicationData hash_only_writer(std::uint8_t key) {
    PublicationData data = remote_writer(key);
    data.type_identifier = xtypes::test::complete_id(peer_type());
    return data;
  }
  // A typed reader examined once against a hash-only writer that is recorded as announced, so
  // that re-examining its participant finds it.
  struct WaitingPair {
    std::shared_ptr<entities::reader::StatefulReader> reader;
    PublicationData writer;
  };
  WaitingPair waiting_pair(bool force_validation) {
    WaitingPair pair{typed_reader(force_validation), hash_only_writer(1)};
    participant->insert_publication(kTopic, pair.writer.endpoint_guid, pair.writer);
    EXPECT_TRUE(sedp->match_local_reader(pair.reader, pair.writer));
    return pair;
  }
  std::size_t pending() { return sedp->pending_type_resolutions().lock()->size(); }

  common::ManualClock clock{100s};
  common::ScopedClockOverride use_clock{clock};
};

TEST_F(SedpTypeMatchTest, AnnouncedTypeObjectsDecideAtTheFirstExamination) {
  const auto reader = typed_reader();
  PublicationData same = hash_only_writer(1);
  same.type_object = xtypes::test::complete_object(peer_type());
  ASSERT_TRUE(sedp->match_local_reader(reader, same));
  EXPECT_TRUE(reader->has_matched_writer(same.endpoint_guid));

  PublicationData other = remote_writer(2);
  const auto text = xtypes::test::numbered_struct(kType, {TypeIdentifier::string8_small(0)});
  other.type_identifier = xtypes::test::complete_id(text);
  other.type_object = xtypes::test::complete_object(text);
  ASSERT_TRUE(sedp->match_local_reader(reader, other));
  EXPECT_FALSE(reader->has_matched_writer(other.endpoint_guid));
  EXPECT_EQ(reader->requested_incompatible_type_status().total_count, 1);
  EXPECT_EQ(pending(), 0u);
}

TEST_F(SedpTypeMatchTest, HashOnlyTypeWaitsOnceAndMatchesAfterFiveSecondsWithoutValidation) {
  const auto first = typed_reader();
  const auto second = typed_reader();
  const PublicationData writer = hash_only_writer(1);
  ASSERT_TRUE(sedp->match_local_reader(first, writer));
  ASSERT_TRUE(sedp->match_local_reader(second, writer));
  EXPECT_FALSE(first->has_matched_writer(writer.endpoint_guid));
  EXPECT_FALSE(second->has_matched_writer(writer.endpoint_guid));
  EXPECT_EQ(pending(), 1u) << "one entry per remote endpoint";

  participant->insert_publication(kTopic, writer.endpoint_guid, writer);
  clock.advance(4999ms);
  sedp->rematch_participant(peer_prefix(1));
  EXPECT_FALSE(first->has_matched_writer(writer.endpoint_guid));
  clock.advance(1ms);
  sedp->rematch_participant(peer_prefix(1));
  EXPECT_TRUE(first->has_matched_writer(writer.endpoint_guid));
  // The first examination after the wait decides and ends it; the second reader, examined next,
  // starts a wait of its own.
  EXPECT_EQ(pending(), 1u);
}

TEST_F(SedpTypeMatchTest, ForcedValidationRefusesAnUnresolvedTypeAfterTheWait) {
  const auto [reader, writer] = waiting_pair(true);
  clock.advance(5s);
  sedp->rematch_participant(peer_prefix(1));
  EXPECT_FALSE(reader->has_matched_writer(writer.endpoint_guid));
  EXPECT_EQ(reader->requested_incompatible_type_status().total_count, 1);
  EXPECT_EQ(pending(), 0u);
}

TEST_F(SedpTypeMatchTest, RegisteredTypeEndsTheWaitAtOnce) {
  const auto [reader, writer] = waiting_pair(true);
  ASSERT_EQ(pending(), 1u);

  register_remote_type_object(*participant, writer.type_identifier,
                              xtypes::test::complete_object(peer_type()));
  sedp->rematch_participant(peer_prefix(1));
  EXPECT_TRUE(reader->has_matched_writer(writer.endpoint_guid));
  EXPECT_EQ(pending(), 0u);
}

// The object goes under the identifier it was announced with, even where our own hash of it
// would differ.
TEST_F(SedpTypeMatchTest, AnnouncedObjectIsKeptUnderItsIdentifier) {
  const xtypes::EquivalenceHash announced = xtypes::test::fake_hash(7);
  register_remote_type_object(*participant, TypeIdentifier::complete(announced),
                              xtypes::test::complete_object(shape_type()));
  register_remote_type_object(*participant, std::nullopt, std::nullopt);
  const auto registry = participant->type_registry()->read();
  EXPECT_TRUE(registry->complete_objects().contains(announced));
  EXPECT_EQ(registry->complete_objects().size(), 1u);
}

}  // namespace
}  // namespace zorvane::rtps::logic::test_support
