/*
 * Takes a subscriber through creating, finding, enabling and deleting data readers, in two bodies
 * that each run in a private network. The first starts with disabled entities, creates readers of
 * keyless and keyed topics, compares the limits of their histories with the QoS, tries requests
 * that must be refused and enables the entities last. The second starts enabled and follows one
 * reader through deletion and another through release, after which the subscriber keeps it until
 * its contained entities are deleted. Steps build on each other: handle counts and retained
 * readers carry over from earlier ones.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/child_process.hpp"
#include "data_reader/reader_test_support.hpp"
#include "dcps/subscription/data_reader_history.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "dcps/topic/topic.hpp"
#include "transport/bridge_test_support.hpp"

namespace zorvane::dcps::subscription {
namespace {

using entities_testing::fails_with;
using infrastructure::DdsError;
using rtps::dcps_bridge::bridge_testing::run_in_private_network;
using testing::keyed_type;
using testing::ReaderScene;
using ::zorvane::test_support::TempDir;
namespace qos = infrastructure::qos;

// Holds the history cell's lock for the length of the call and returns the limits by value, so the
// result can be used after the lock is gone.
ReaderLimits limits_of(const DataReader& reader) {
  auto locked = reader.history_cell()->lock();
  return DataReaderHistory::in(locked).limits();
}

// The participant and the subscriber stay disabled until the last block, so the readers made on
// the way are still disabled when the enabling is checked.
std::string creation_rules() {
  ReaderScene scene(false);
  ZORVANE_REQUIRE(scene.ready());
  auto& participant = *scene.participant;

  // Keyless and keyed types give the two reader kinds; a disabled subscriber leaves the reader
  // disabled.
  auto plain = scene.reader();
  ZORVANE_REQUIRE(plain && !(*plain)->is_enabled());
  // In RTPS entity ids, kind 0x04 is a reader without key and 0x07, expected below for the keyed
  // topic, a reader with key.
  ZORVANE_REQUIRE((*plain)->guid().entity_id.entity_kind.value == 0x04);
  ZORVANE_REQUIRE((*plain)->guid().prefix == participant.guid().prefix);
  // Creation itself hands out the first handle.
  ZORVANE_REQUIRE((*plain)->application_handles() == 1);
  auto keyed_topic = participant.create_topic("K", "Keyed", keyed_type(), std::nullopt, nullptr,
                                              infrastructure::STATUS_MASK_ALL);
  ZORVANE_REQUIRE(keyed_topic);
  auto keyed = scene.subscriber->create_datareader(*keyed_topic, std::nullopt, nullptr,
                                                   infrastructure::STATUS_MASK_ALL);
  ZORVANE_REQUIRE(keyed && (*keyed)->guid().entity_id.entity_kind.value == 0x07);

  // The history's capacities follow the QoS and the key.
  qos::DataReaderQos shallow;
  // The keep-last depth of 1 wins over the 5 samples per instance asked for, and 10 instances of 1
  // sample give a total of 10.
  shallow.history.kind = qos::HistoryQosPolicyKind::keep_last(1);
  shallow.resource_limits.max_samples_per_instance = 5;
  shallow.resource_limits.max_instances = 10;
  auto shallow_keyed = scene.subscriber->create_datareader(*keyed_topic, shallow, nullptr,
                                                           infrastructure::STATUS_MASK_ALL);
  ZORVANE_REQUIRE(shallow_keyed);
  const auto keyed_limits = limits_of(**shallow_keyed);
  ZORVANE_REQUIRE(keyed_limits.max_samples_per_instance == 1);
  ZORVANE_REQUIRE(keyed_limits.max_instances == 10 && keyed_limits.max_samples == 10);
  ZORVANE_REQUIRE(keyed_limits.evict_on_full);
  auto shallow_plain = scene.reader(shallow);
  // The same QoS on the keyless topic ends with a single instance, although it asks for 10.
  ZORVANE_REQUIRE(shallow_plain && limits_of(**shallow_plain).max_instances == 1);
  qos::DataReaderQos keep_all;
  keep_all.history.kind = qos::HistoryQosPolicyKind::keep_all();
  keep_all.reliability.kind = qos::ReliabilityQosPolicyKind::Reliable;
  auto all = scene.reader(keep_all);
  ZORVANE_REQUIRE(all && !limits_of(**all).evict_on_full);
  // With no sample limit set, the capacity is 0x7fffffff, the largest signed 32-bit value.
  ZORVANE_REQUIRE(limits_of(**all).max_samples == 0x7fffffff);

  // An inconsistent QoS is refused before anything is made.
  qos::DataReaderQos inconsistent;
  // Lowering max_samples alone, with the other limits left at their defaults, is enough to make
  // the QoS inconsistent.
  inconsistent.resource_limits.max_samples = 10;
  ZORVANE_REQUIRE(fails_with(scene.reader(inconsistent), DdsError::Kind::InconsistentPolicy));

  // A topic of another participant: refused by type name when the type is not registered
  // here, else because the topic is not this participant's.
  ReaderScene other(false);
  ZORVANE_REQUIRE(other.ready());
  auto foreign_type = other.participant->create_topic("F", "Foreign", keyed_type(), std::nullopt,
                                                      nullptr, infrastructure::STATUS_MASK_ALL);
  ZORVANE_REQUIRE(foreign_type);
  auto unregistered = scene.subscriber->create_datareader(*foreign_type, std::nullopt, nullptr,
                                                          infrastructure::STATUS_MASK_ALL);
  ZORVANE_REQUIRE(!unregistered &&
                  unregistered.error().message() ==
                      "Failed to create DataReader: Topic does not belong to the same "
                      "DomainParticipant as Subscriber.");
  // This topic comes from the same scene setup as the local one, so what sets it apart is the
  // participant that owns it.
  auto foreign = scene.subscriber->create_datareader(other.topic, std::nullopt, nullptr,
                                                     infrastructure::STATUS_MASK_ALL);
  ZORVANE_REQUIRE(fails_with(foreign, DdsError::Kind::BadParameter));

  // Lookup by topic name and sample type; each answer counts a handle.
  auto found = scene.subscriber->lookup_datareader("T", SampleType::ZorvaneData);
  ZORVANE_REQUIRE(found && (*found)->is_builtin() == false && (*found)->topic_name() == "T");
  // The handle from creation plus the one the lookup took; the latter is given back right after,
  // so the count does not drift.
  ZORVANE_REQUIRE((*found)->application_handles() == 2);
  (*found)->release_handle();
  // The name alone is not enough: a reader of "T" exists, but not for this sample type.
  auto wrong_type = scene.subscriber->lookup_datareader("T", SampleType::DynamicData);
  ZORVANE_REQUIRE(!wrong_type && wrong_type.error().message() == "DataReader not found.");
  // An error from the query counts as a failure too, because value_or(false) turns it into "no".
  ZORVANE_REQUIRE(
      scene.subscriber->has_datareader_for_topic(scene.topic->instance_handle()).value_or(false));
  ZORVANE_REQUIRE(participant.contains_entity((*plain)->instance_handle()).value_or(false));
  // The topic is in use: it cannot be deleted.
  ZORVANE_REQUIRE(
      fails_with(participant.delete_topic(scene.topic), DdsError::Kind::PreconditionNotMet));

  // The disabled readers are enabled by their subscriber once it is enabled.
  ZORVANE_REQUIRE(participant.enable());
  // The participant goes first, since DDS does not let an entity be enabled while its factory is
  // disabled.
  ZORVANE_REQUIRE(scene.subscriber->enable());
  ZORVANE_REQUIRE((*plain)->is_enabled() && (*keyed)->is_enabled() && (*all)->is_enabled());
  // Once enabled, the reader has an RTPS reader behind it.
  ZORVANE_REQUIRE((*plain)->get_rtps_reader());
  return "ok";
}

TEST(DataReaderCreation, KindsCapacitiesRefusalsLookupAndLaterEnabling) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), creation_rules));
}

std::string deletion_and_retention() {
  ReaderScene scene(true);
  ZORVANE_REQUIRE(scene.ready());
  auto& participant = *scene.participant;
  auto reader = scene.reader();
  ZORVANE_REQUIRE(reader && (*reader)->is_enabled());
  // Taken while the reader is alive, to ask the participant about it after the deletion.
  const auto handle = (*reader)->instance_handle();

  // Another subscriber refuses, and does not keep the reader.
  auto foreign = scene.Scene::subscriber();
  ZORVANE_REQUIRE(foreign);
  ZORVANE_REQUIRE(
      fails_with((*foreign)->delete_datareader(*reader), DdsError::Kind::PreconditionNotMet));
  // A refused delete must not leave the reader in the retained set of a subscriber that does not
  // own it.
  ZORVANE_REQUIRE((*foreign)->retained_reader_count() == 0);
  ZORVANE_REQUIRE(!(*reader)->is_deleted());
  // The subscriber and the participant refuse while the reader lives.
  ZORVANE_REQUIRE(fails_with(participant.delete_subscriber(scene.subscriber),
                             DdsError::Kind::PreconditionNotMet));

  // Deleted: its RTPS reader goes, it answers AlreadyDeleted, a second delete too.
  auto rtps_participant = participant.get_rtps_participant().value();
  // The endpoint is looked up before the delete as well, so its absence afterwards can be put down
  // to the delete.
  const auto entity = (*reader)->guid().entity_id;
  ZORVANE_REQUIRE(rtps_participant->local_endpoints().reader(entity));
  ZORVANE_REQUIRE(scene.subscriber->delete_datareader(*reader));
  ZORVANE_REQUIRE(!rtps_participant->local_endpoints().reader(entity));
  ZORVANE_REQUIRE((*reader)->is_deleted());
  ZORVANE_REQUIRE(
      fails_with(scene.subscriber->delete_datareader(*reader), DdsError::Kind::AlreadyDeleted));
  ZORVANE_REQUIRE(scene.subscriber->retained_reader_count() == 0);
  ZORVANE_REQUIRE(fails_with((*reader)->get_qos(), DdsError::Kind::AlreadyDeleted));
  ZORVANE_REQUIRE(fails_with((*reader)->get_status_changes(), DdsError::Kind::AlreadyDeleted));
  ZORVANE_REQUIRE(fails_with((*reader)->get_subscriber(), DdsError::Kind::AlreadyDeleted));
  ZORVANE_REQUIRE(fails_with((*reader)->enable(), DdsError::Kind::AlreadyDeleted));
  // Not each call turns into an error after deletion: this one answers false, and the topic can
  // still be fetched.
  ZORVANE_REQUIRE(!(*reader)->is_coherent_access());
  ZORVANE_REQUIRE((*reader)->get_topic());
  // The fallback is true here because the expected answer is "no"; an error must not pass for it.
  ZORVANE_REQUIRE(!participant.contains_entity(handle).value_or(true));

  // A released, undeleted reader is kept by its subscriber and found again; deleting the
  // subscriber's readers ends it.
  std::weak_ptr<DataReader> dropped;
  {
    // The shared pointer ends with this block, so a weak pointer that is still live afterwards
    // shows that the subscriber holds the reader.
    auto kept = scene.reader();
    ZORVANE_REQUIRE(kept);
    dropped = *kept;
    (*kept)->release_handle();
  }
  ZORVANE_REQUIRE(!dropped.expired());
  ZORVANE_REQUIRE(scene.subscriber->retained_reader_count() == 1);
  auto again = scene.subscriber->lookup_datareader("T", SampleType::ZorvaneData);
  // The lookup must give back the very object that was released, not a new reader.
  ZORVANE_REQUIRE(again && *again == dropped.lock());
  (*again)->release_handle();
  // Drops the test's own pointer, which would otherwise keep the reader from expiring below.
  // Releasing the same reader a second time leaves the retained count at 1.
  again = {};
  ZORVANE_REQUIRE(scene.subscriber->retained_reader_count() == 1);
  ZORVANE_REQUIRE(scene.subscriber->delete_contained_entities());
  ZORVANE_REQUIRE(scene.subscriber->retained_reader_count() == 0);
  ZORVANE_REQUIRE(dropped.expired());
  ZORVANE_REQUIRE(!scene.subscriber->has_datareaders().value_or(true));
  // The delete that was refused while a reader lived now succeeds, as the subscriber is empty.
  ZORVANE_REQUIRE(participant.delete_subscriber(scene.subscriber));
  return "ok";
}

TEST(DataReaderDeletion, ForeignRefusalDeletionAndRetentionOfReleasedReaders) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), deletion_and_retention));
}

}  // namespace
}  // namespace zorvane::dcps::subscription
