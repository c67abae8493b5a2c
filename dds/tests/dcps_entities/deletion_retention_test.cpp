/*
 * Checks who may delete an entity of a domain participant, what happens to entities that are
 * released without being deleted, and when the participant itself can be deleted. Each scenario is
 * a function that builds its own Scene objects, runs its steps in a fixed order and returns "ok";
 * the test after it hands the function to run_in_private_network with a temporary directory. The
 * steps build on each other, since retained counts and use counts are compared before and after a
 * deletion. Shared pointers held by a scenario let it question entities after they were deleted.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/child_process.hpp"
#include "dcps_entities/entities_test_support.hpp"
#include "transport/bridge_test_support.hpp"

namespace zorvane::dcps::domain {
namespace {

using entities_testing::fails_with;
using entities_testing::Scene;
using entities_testing::use_count;
using infrastructure::DdsError;
using rtps::dcps_bridge::bridge_testing::run_in_private_network;
using test_support::TempDir;

// Another participant's entity is refused and left as it was; a second deletion is
// AlreadyDeleted; a builtin topic is never deleted.
std::string refusals() {
  Scene own(true);
  Scene other(true);
  ZORVANE_REQUIRE(own.participant && other.participant);
  auto topic = other.topic("T").value();
  auto publisher = other.publisher().value();
  auto subscriber = other.subscriber().value();
  // own did not create these entities, so each refusal is PreconditionNotMet, the kind for a
  // foreign entity. AlreadyDeleted is kept for the repeated deletions further down.
  ZORVANE_REQUIRE(
      fails_with(own.participant->delete_topic(topic), DdsError::Kind::PreconditionNotMet));
  ZORVANE_REQUIRE(
      fails_with(own.participant->delete_publisher(publisher), DdsError::Kind::PreconditionNotMet));
  ZORVANE_REQUIRE(fails_with(own.participant->delete_subscriber(subscriber),
                             DdsError::Kind::PreconditionNotMet));
  // Not retained by the participant that refused them, and still working.
  ZORVANE_REQUIRE(own.participant->retained_count() == 0);
  ZORVANE_REQUIRE(other.participant->retained_count() == 0);
  // get_qos serves as the sign of life here: a refused call must not have marked the entity as
  // deleted.
  ZORVANE_REQUIRE(topic->get_qos() && publisher->get_qos() && subscriber->get_qos());

  // The count is 1 while topic, publisher and subscriber all exist, and deleting the topic alone
  // brings it to 0. The publisher and subscriber, still undeleted at that point, therefore do not
  // add to it.
  ZORVANE_REQUIRE(use_count(*other.participant) == 1);
  ZORVANE_REQUIRE(other.participant->delete_topic(topic));
  ZORVANE_REQUIRE(use_count(*other.participant) == 0);
  ZORVANE_REQUIRE(other.participant->delete_publisher(publisher));
  ZORVANE_REQUIRE(other.participant->delete_subscriber(subscriber));
  // The local pointers still refer to the deleted entities, which makes a second deletion through
  // the right participant possible at all.
  ZORVANE_REQUIRE(
      fails_with(other.participant->delete_topic(topic), DdsError::Kind::AlreadyDeleted));
  ZORVANE_REQUIRE(
      fails_with(other.participant->delete_publisher(publisher), DdsError::Kind::AlreadyDeleted));
  ZORVANE_REQUIRE(
      fails_with(other.participant->delete_subscriber(subscriber), DdsError::Kind::AlreadyDeleted));
  // A deleted entity is not kept alive by its refused deletion.
  ZORVANE_REQUIRE(other.participant->retained_count() == 0);
  // As a topic description, a deleted topic still answers its handle.
  ZORVANE_REQUIRE(fails_with(topic->get_instance_handle(), DdsError::Kind::AlreadyDeleted));
  // The two accessors differ on purpose in this check: get_instance_handle reports the deletion,
  // while instance_handle goes on giving a defined handle.
  ZORVANE_REQUIRE(topic->instance_handle().is_defined);

  // These topics belong to the very participant that is asked, and still the answer is the same
  // PreconditionNotMet as for a foreign entity.
  for (const auto& builtin : own.participant->builtin_topics()) {
    ZORVANE_REQUIRE(
        fails_with(own.participant->delete_topic(builtin), DdsError::Kind::PreconditionNotMet));
    ZORVANE_REQUIRE(builtin->get_qos() && !builtin->is_deleted());
  }
  ZORVANE_REQUIRE(own.participant->retained_count() == 0);
  // Deleting everything contained must succeed and yet pass over the builtin topics, which the
  // loop below confirms.
  ZORVANE_REQUIRE(own.participant->delete_contained_entities());
  for (const auto& builtin : own.participant->builtin_topics()) {
    ZORVANE_REQUIRE(!builtin->is_deleted());
  }
  // The builtin topic must also still be found by its name, not just be unmarked in the list.
  ZORVANE_REQUIRE(own.participant->find_topic("DCPSPublication", {0, 0}));
  return "ok";
}

TEST(DeletionAndRetention, ForeignDeletedAndBuiltinEntitiesAreRefused) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), refusals));
}

// Released undeleted entities keep working until `delete_contained_entities`; while they
// exist the participant cannot be deleted.
std::string released_entities_live_on() {
  Scene scene(true);
  ZORVANE_REQUIRE(scene.participant);
  // Weak pointers watch the entities without keeping them alive, so expired() tells whether
  // something else still holds them.
  std::weak_ptr<topic::Topic> topic;
  std::weak_ptr<publication::Publisher> publisher;
  std::weak_ptr<subscription::Subscriber> subscriber;
  {
    // These strong pointers end with the block. From then on nothing in this function owns the
    // entities, and only what the participant retains can keep them working.
    auto t = scene.topic("T").value();
    auto p = scene.publisher().value();
    auto s = scene.subscriber().value();
    topic = t;
    publisher = p;
    subscriber = s;
    t->release_handle();
    p->release_handle();
    s->release_handle();
  }
  ZORVANE_REQUIRE(scene.participant->retained_count() == 3);
  ZORVANE_REQUIRE(!topic.expired() && !publisher.expired() && !subscriber.expired());
  ZORVANE_REQUIRE(topic.lock()->get_qos() && publisher.lock()->get_qos() &&
                  subscriber.lock()->get_qos());
  // Found again, a new handle; released again, retained once.
  auto found = scene.participant->find_topic("T", {0, 0}).value();
  found->release_handle();
  // The local pointer has to go: it would keep the topic alive and make the later topic.expired()
  // check fail.
  found.reset();
  // The topic was retained already, so its second release leaves the count at 3 instead of raising
  // it to 4.
  ZORVANE_REQUIRE(scene.participant->retained_count() == 3);

  // Entities whose handles were all released still block the deletion, just as a publisher in use
  // does.
  ZORVANE_REQUIRE(fails_with(scene.factory->delete_participant(scene.participant),
                             DdsError::Kind::PreconditionNotMet));
  // This call ends the retention: the count falls from 3 to 0 and the weak pointers expire. It has
  // to come before the second attempt to delete the participant, which then succeeds.
  ZORVANE_REQUIRE(scene.participant->delete_contained_entities());
  ZORVANE_REQUIRE(scene.participant->retained_count() == 0);
  ZORVANE_REQUIRE(topic.expired() && publisher.expired() && subscriber.expired());
  ZORVANE_REQUIRE(scene.factory->delete_participant(scene.participant));
  return "ok";
}

TEST(DeletionAndRetention, ReleasedEntitiesWorkUntilTheParticipantDeletesThem) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), released_entities_live_on));
}

// A single undeleted publisher is enough to refuse the participant's deletion, and deleting that
// publisher is enough to allow it.
std::string publisher_blocks_participant_deletion() {
  Scene scene(false);
  ZORVANE_REQUIRE(scene.participant);
  auto publisher = scene.publisher().value();
  ZORVANE_REQUIRE(fails_with(scene.factory->delete_participant(scene.participant),
                             DdsError::Kind::PreconditionNotMet));
  // The refusal must not leave the participant half deleted; the next call depends on it still
  // accepting work.
  ZORVANE_REQUIRE(!scene.participant->is_deleted());
  ZORVANE_REQUIRE(scene.participant->delete_publisher(publisher));
  ZORVANE_REQUIRE(scene.factory->delete_participant(scene.participant));
  // Everything the participant made answers AlreadyDeleted now.
  ZORVANE_REQUIRE(fails_with(scene.publisher(), DdsError::Kind::AlreadyDeleted));
  ZORVANE_REQUIRE(fails_with(scene.topic("T"), DdsError::Kind::AlreadyDeleted));
  ZORVANE_REQUIRE(
      fails_with(scene.participant->get_builtin_subscriber(), DdsError::Kind::AlreadyDeleted));
  // Nothing is left to delete by now, but the call still reports the deleted participant and does
  // not succeed as an empty operation.
  ZORVANE_REQUIRE(
      fails_with(scene.participant->delete_contained_entities(), DdsError::Kind::AlreadyDeleted));
  return "ok";
}

TEST(DeletionAndRetention, AParticipantWithAPublisherIsNotDeleted) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(
      run_in_private_network({}, dir.path(), publisher_blocks_participant_deletion));
}

// The debug forms say whether the listener and the own reference are there, not what they
// hold; deletion empties the own reference.
std::string debug_forms() {
  Scene scene(false);
  ZORVANE_REQUIRE(scene.participant);
  auto topic = scene.topic("T").value();
  auto publisher = scene.publisher().value();
  // The guid text comes from its own debug_string, so only its place in the form is checked here.
  const auto guid = types::debug_string(topic->guid());
  const auto form = topic->debug_string();
  ZORVANE_REQUIRE(form.starts_with("Topic { guid: " + guid + ", qos: TopicQos { "));
  // The form is searched piecewise because the QoS and mask texts between the pieces are not
  // pinned by this test.
  ZORVANE_REQUIRE(form.find(", listener: None, mask: StatusKind(") != std::string::npos);
  ZORVANE_REQUIRE(form.find(", self_ref: Some(Topic), enabled: false, deleted: false, "
                            "inconsistent_topic_status: InconsistentTopicStatus {") !=
                  std::string::npos);
  ZORVANE_REQUIRE(publisher->debug_string().starts_with(
      "Publisher { guid: " + types::debug_string(publisher->guid()) + ", qos: "));
  // The local pointers keep topic and publisher in memory past this call, so their forms can be
  // asked for again and compared with the earlier state.
  ZORVANE_REQUIRE(scene.participant->delete_contained_entities());
  ZORVANE_REQUIRE(topic->debug_string().find(", self_ref: None, enabled: false, deleted: true") !=
                  std::string::npos);
  // For a publisher the deleted flag closes the form, hence ends_with. A topic prints its
  // inconsistent-topic status after that flag, so its check has to search instead.
  ZORVANE_REQUIRE(
      publisher->debug_string().ends_with(", self_ref: None, enabled: false, deleted: true }"));
  return "ok";
}

TEST(DeletionAndRetention, DebugFormsShowPresenceAndDeletion) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), debug_forms));
}

std::string membership() {
  Scene own(false);
  Scene other(false);
  ZORVANE_REQUIRE(own.participant && other.participant);
  const auto handle_of = [](const auto& entity) { return entity->get_instance_handle().value(); };
  auto& participant = *own.participant;
  // The new publisher is a temporary that lives until the end of the full expression, so it still
  // exists while contains_entity looks for its handle. The same holds for the entities made in the
  // lines below.
  ZORVANE_REQUIRE(participant.contains_entity(handle_of(own.publisher().value())).value());
  ZORVANE_REQUIRE(participant.contains_entity(handle_of(own.subscriber().value())).value());
  ZORVANE_REQUIRE(participant.contains_entity(handle_of(own.topic("T").value())).value());
  // A participant does not count as an entity contained in itself.
  ZORVANE_REQUIRE(!participant.contains_entity(participant.get_instance_handle().value()).value());
  ZORVANE_REQUIRE(!participant.contains_entity(handle_of(other.publisher().value())).value());
  // This topic has the same name as the one made in own, so a positive answer here would mean that
  // names were matched instead of handles.
  ZORVANE_REQUIRE(!participant.contains_entity(handle_of(other.topic("T").value())).value());
  // The builtin subscriber is not looked for; the builtin topics are topics like the others.
  ZORVANE_REQUIRE(
      !participant.contains_entity(handle_of(participant.get_builtin_subscriber().value()))
           .value());
  ZORVANE_REQUIRE(participant.contains_entity(handle_of(participant.builtin_topics()[0])).value());
  return "ok";
}

TEST(DeletionAndRetention, ContainsEntityKnowsOnlyTheParticipantsOwnEntities) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), membership));
}

}  // namespace
}  // namespace zorvane::dcps::domain
