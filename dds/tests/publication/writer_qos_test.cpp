/*
 * Checks what a DataWriter does with its QoS before enabling, while enabled and after deletion,
 * along with the deadline, liveliness and acknowledgement calls that depend on it. Each body
 * builds its own WriterScene, drives real writers through set_qos, enable and write, and returns
 * "ok" once its requirements hold; a TEST hands that body to run_writer_body. Effects are read
 * back from three places: get_qos for the stored value, the publication data of the RTPS writer
 * for what is announced, and the history or the missed-deadline status for run-time behaviour.
 * Writers that must start disabled come from a publisher whose autoenable is off, and the order
 * set_qos, enable, write is what those cases depend on.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "common/child_process.hpp"
#include "publication/writer_test_support.hpp"
#include "rtps/dcps_bridge/dcps_bridge.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"

namespace zorvane::dcps::publication {
namespace {

using entities_testing::fails_with;
using infrastructure::DdsError;
using testing::keyed_square;
using testing::WriterScene;
namespace qos = infrastructure::qos;

using QosEdit = std::function<void(qos::DataWriterQos&)>;

// The publication the writer's RTPS writer announces.
std::optional<zorvane::builtin::topic::PublicationBuiltinTopicData> announced(
    const DataWriter& writer) {
  // Empty when the writer has no RTPS writer or that one has no publication data, so callers that
  // dereference the result directly must have an enabled, linked writer.
  auto rtps = writer.get_rtps_writer();
  if (!rtps) return std::nullopt;
  auto data = (*rtps)->publication_data();
  if (!data) return std::nullopt;
  return std::move(*data);
}

// Goes from refusals to accepted changes on the same scene writer. The refusals come first because
// each compares the stored QoS with `original`, which the accepted edits would alter.
std::string set_qos_table() {
  WriterScene scene;
  ZORVANE_REQUIRE(scene.ready());
  auto& writer = *scene.writer;
  // Baseline for the whole body: the refusal rows edit a copy of it, and it serves later as a
  // valid QoS for the builtin and deleted writers, so their refusals cannot come from its
  // contents.
  const qos::DataWriterQos original = writer.get_qos().value();

  // Refused before anything changes, enabled or not.
  const struct {
    const char* name;
    QosEdit edit;
    // The exact error kind expected, so a row refused for another reason fails too.
    DdsError::Kind refused;
  } refusals[] = {
      {"latency budget",
       [](auto& q) {
         // Durations are seconds and nanoseconds, so this asks for a single nanosecond: even the
         // smallest non-zero budget is refused.
         q.latency_budget.duration = {0, 1};
       },
       DdsError::Kind::Unsupported},
      {"transport priority", [](auto& q) { q.transport_priority.value = 1; },
       DdsError::Kind::Unsupported},
      {"push mode", [](auto& q) { q.writer_reliability_extension.push_mode = false; },
       DdsError::Kind::Unsupported},
      {"nack suppression",
       [](auto& q) {
         q.writer_reliability_extension.nack_suppression_duration = {0, 1};
       },
       DdsError::Kind::Unsupported},
      {"max samples without per instance", [](auto& q) { q.resource_limits.max_samples = 10; },
       DdsError::Kind::InconsistentPolicy},
      {"max samples below per instance",
       [](auto& q) {
         // A total of 3 could not hold one instance filled to its limit of 4, so the two limits
         // contradict each other.
         q.resource_limits.max_samples = 3;
         q.resource_limits.max_samples_per_instance = 4;
       },
       DdsError::Kind::InconsistentPolicy},
      {"depth above per instance",
       [](auto& q) {
         // Keeping the last 5 samples of an instance cannot be met when an instance may hold at
         // most 4.
         q.resource_limits.max_samples_per_instance = 4;
         q.history.kind = qos::HistoryQosPolicyKind::keep_last(5);
       },
       DdsError::Kind::InconsistentPolicy},
      // Kept for the life of an enabled writer.
      {"reliability kind",
       [](auto& q) { q.reliability.kind = qos::ReliabilityQosPolicyKind::BestEffort; },
       DdsError::Kind::ImmutablePolicy},
      {"max blocking time",
       [](auto& q) {
         // The value has to differ from the writer's current one: an unchanged policy would give
         // set_qos nothing to refuse.
         q.reliability.max_blocking_time = {2, 0};
       },
       DdsError::Kind::ImmutablePolicy},
      {"history depth", [](auto& q) { q.history.kind = qos::HistoryQosPolicyKind::keep_last(2); },
       DdsError::Kind::ImmutablePolicy},
      {"history strict", [](auto& q) { q.history.strict = !q.history.strict; },
       DdsError::Kind::ImmutablePolicy},
      {"resource limit", [](auto& q) { q.resource_limits.max_instances = 7; },
       DdsError::Kind::ImmutablePolicy},
      {"durability",
       [](auto& q) { q.durability.kind = qos::DurabilityQosPolicyKind::TransientLocal; },
       DdsError::Kind::ImmutablePolicy},
      {"durability service", [](auto& q) { q.durability_service.max_instances = 3; },
       DdsError::Kind::ImmutablePolicy},
      {"ownership", [](auto& q) { q.ownership.kind = qos::OwnershipQosPolicyKind::Exclusive; },
       DdsError::Kind::ImmutablePolicy},
      {"destination order",
       [](auto& q) {
         q.destination_order.kind = qos::DestinationOrderQosPolicyKind::BySourceTimestamp;
       },
       DdsError::Kind::ImmutablePolicy},
      {"liveliness lease",
       [](auto& q) {
         q.liveliness.lease_duration = {3, 0};
       },
       DdsError::Kind::ImmutablePolicy},
      {"heartbeat period",
       [](auto& q) {
         q.writer_reliability_extension.heartbeat_period = {1, 1};
       },
       DdsError::Kind::ImmutablePolicy},
      {"data representation",
       [](auto& q) {
         q.data_representation.value = {qos::DataRepresentationId::Xcdr2DataRepresentation};
       },
       DdsError::Kind::ImmutablePolicy},
  };
  // An enabled writer whose RTPS writer is gone (as in a deletion under way) refuses alike.
  auto orphan = testing::make_writer(*scene.group, scene.square).value();
  {
    // The bridge stays locked for this block only, so the removal is complete and the lock
    // released before set_qos is called on the orphan.
    auto bridge = scene.participant->lock_dcps_bridge();
    ZORVANE_REQUIRE(*bridge);
    ZORVANE_REQUIRE(
        (*bridge)->rtps_participant()->remove_local_writer("Square", orphan->guid().entity_id));
  }
  // Both halves matter: still enabled, so the immutable policies stay locked, yet with no RTPS
  // writer to ask about them.
  ZORVANE_REQUIRE(orphan->is_enabled() && !orphan->get_rtps_writer());
  for (DataWriter* refusing : {&writer, orphan.get()}) {
    const std::string which = refusing == &writer ? "linked " : "orphaned ";
    for (const auto& row : refusals) {
      // A fresh copy for each row keeps the edits apart, so a refusal can only come from the
      // policy the row names.
      qos::DataWriterQos next = original;
      row.edit(next);
      ZORVANE_REQUIRE_FOR(fails_with(refusing->set_qos(next), row.refused), which + row.name);
      // A refusal must leave nothing half stored. For the orphan this also relies on it having
      // been created with the same QoS as the scene writer.
      ZORVANE_REQUIRE_FOR(refusing->get_qos().value() == original, which + row.name);
    }
  }

  // Changeable at any time: stored and announced again.
  const struct {
    const char* name;
    QosEdit edit;
    // Looks for the new value in the announced publication. The autodispose row accepts any
    // publication, so for it only the stored QoS is really compared.
    std::function<bool(const zorvane::builtin::topic::PublicationBuiltinTopicData&)> carried;
  } changes[] = {
      {"user data",
       [](auto& q) {
         q.user_data.value = {1, 2, 3};
       },
       [](const auto& p) {
         return p.user_data.value == std::vector<std::uint8_t>{1, 2, 3};
       }},
      {"deadline",
       [](auto& q) {
         q.deadline.period = {4, 0};
       },
       [](const auto& p) {
         return p.deadline.period == infrastructure::Duration{4, 0};
       }},
      {"lifespan",
       [](auto& q) {
         q.lifespan.duration = {5, 0};
       },
       [](const auto& p) {
         return p.lifespan.duration == infrastructure::Duration{5, 0};
       }},
      {"ownership strength", [](auto& q) { q.ownership_strength.value = 6; },
       [](const auto& p) { return p.ownership_strength.value == 6; }},
      {"autodispose",
       [](auto& q) {
         // Flipped rather than set, so the row is a real change whatever the default is.
         q.writer_data_lifecycle.autodispose_unregistered_instances =
             !q.writer_data_lifecycle.autodispose_unregistered_instances;
       },
       [](const auto&) { return true; }},
      {"data frag", [](auto& q) { q.data_frag.max_size = 1200; },
       [](const auto& p) { return p.data_frag.max_size == 1200; }},
  };
  // Unlike the refusals, these edits pile up: by the last row `next` carries all six, and each
  // comparison with get_qos also proves that the earlier changes survived.
  qos::DataWriterQos next = original;
  for (const auto& row : changes) {
    row.edit(next);
    ZORVANE_REQUIRE_FOR(writer.set_qos(next), row.name);
    ZORVANE_REQUIRE_FOR(writer.get_qos().value() == next, row.name);
    // Read straight after set_qos with no wait, so the new announcement data must be in place by
    // the time that call returns.
    const auto publication = announced(writer);
    ZORVANE_REQUIRE_FOR(publication && row.carried(*publication), row.name);
  }

  // Not enabled yet: every consistent QoS is stored and succeeds; enabling announces it.
  qos::PublisherQos holding;
  // Writers created by this publisher stay disabled until enable is called on them.
  holding.entity_factory.autoenable_created_entities = false;
  auto held = scene.publisher(holding).value();
  auto disabled = testing::make_writer(*held, scene.square).value();
  qos::DataWriterQos before_enable;
  // The reliability kind is refused as immutable on an enabled writer above; here the same change
  // must be accepted because the writer has not been enabled.
  before_enable.reliability.kind = qos::ReliabilityQosPolicyKind::BestEffort;
  before_enable.user_data.value = {9};
  ZORVANE_REQUIRE(disabled->set_qos(before_enable));
  ZORVANE_REQUIRE(disabled->get_qos().value() == before_enable);
  ZORVANE_REQUIRE(disabled->enable());
  // The optional is dereferenced unchecked, which holds only after enable has succeeded.
  ZORVANE_REQUIRE(announced(*disabled)->user_data.value == std::vector<std::uint8_t>{9});
  ZORVANE_REQUIRE(announced(*disabled)->reliability.kind ==
                  qos::ReliabilityQosPolicyKind::BestEffort);

  // A builtin writer keeps its QoS; a deleted one refuses.
  DataWriterAttributes builtin_attributes;
  // Built directly through DataWriter::create, not by a publisher, because the builtin flag is set
  // in the attributes. The GUID is borrowed from the scene writer.
  builtin_attributes.builtin = true;
  builtin_attributes.guid = scene.writer->guid();
  builtin_attributes.type_support = entities_testing::test_type();
  builtin_attributes.topic = scene.square;
  auto builtin = DataWriter::create(std::move(builtin_attributes));
  ZORVANE_REQUIRE(fails_with(builtin->set_qos(original), DdsError::Kind::PreconditionNotMet));
  ZORVANE_REQUIRE(held->delete_datawriter(disabled));
  // `disabled` still holds the object after the publisher deleted it, so the call reaches a live
  // object that must report its own deletion.
  ZORVANE_REQUIRE(fails_with(disabled->set_qos(original), DdsError::Kind::AlreadyDeleted));
  return "ok";
}

TEST(DataWriterQos, SetQosRefusesChangesAndAnnounces) { testing::run_writer_body(set_qos_table); }

// A writer not enabled yet keeps its samples as the QoS it was given last says.
std::string history_follows_set_qos_before_enabling() {
  WriterScene scene;
  ZORVANE_REQUIRE(scene.ready());
  qos::PublisherQos holding;
  holding.entity_factory.autoenable_created_entities = false;
  auto held = scene.publisher(holding).value();
  // Each row writes samples of the instances `ids` in turn to a writer of the default QoS
  // (reliable, keep last 1) changed by `edit` before enabling.
  const struct {
    const char* name;
    QosEdit edit;
    std::vector<std::int32_t> ids;
    // Changes left in the history after the last write, counted over all instances.
    std::size_t kept;
    // When set, the final write must fail with this kind; the writes before it must still succeed.
    std::optional<DdsError::Kind> last_refused;
  } rows[] = {
      {"keep last 2",
       [](auto& q) { q.history.kind = qos::HistoryQosPolicyKind::keep_last(2); },
       {1, 1, 1},
       2,
       std::nullopt},
      {"one instance",
       [](auto& q) { q.resource_limits.max_instances = 1; },
       {1, 2},
       1,
       DdsError::Kind::OutOfResources},
      // Volatile, best effort, non-strict keep all: each change only passes through.
      {"write through",
       [](auto& q) {
         q.reliability.kind = qos::ReliabilityQosPolicyKind::BestEffort;
         q.history.kind = qos::HistoryQosPolicyKind::keep_all();
         q.history.strict = false;
       },
       {1, 1, 1},
       0,
       std::nullopt},
  };
  for (const auto& row : rows) {
    auto writer = testing::make_writer(*held, scene.keyed_topic).value();
    qos::DataWriterQos next = writer->get_qos().value();
    row.edit(next);
    // Must come before enable: the history kind and the resource limits are immutable afterwards.
    ZORVANE_REQUIRE_FOR(writer->set_qos(next), row.name);
    ZORVANE_REQUIRE_FOR(writer->enable(), row.name);
    // For "one instance" the ids 1, 2 give one accepted write, then OutOfResources for the second
    // instance, leaving 1 change. For "keep last 2" three writes to instance 1 all succeed and the
    // oldest is dropped, leaving 2.
    for (std::size_t i = 0; i < row.ids.size(); ++i) {
      auto written = writer->write(keyed_square(row.ids[i], static_cast<std::int32_t>(i)));
      const bool last = i + 1 == row.ids.size();
      if (last && row.last_refused) {
        ZORVANE_REQUIRE_FOR(fails_with(written, *row.last_refused), row.name);
      } else {
        ZORVANE_REQUIRE_FOR(written, row.name);
      }
    }
    ZORVANE_REQUIRE_FOR(writer->history()->lock()->changes().size() == row.kept, row.name);
    // Each write reuses the change the one before gave back: writes draw from the pool of the
    // history made again, not from the one it replaced.
    if (row.kept == 0) {
      ZORVANE_REQUIRE_FOR(writer->history()->lock()->pool()->idle_count() <= 1, row.name);
    }
    ZORVANE_REQUIRE_FOR(held->delete_datawriter(writer), row.name);
  }
  return "ok";
}

TEST(DataWriterQos, AWriterNotEnabledYetGetsTheHistoryOfItsNewQos) {
  testing::run_writer_body(history_follows_set_qos_before_enabling);
}

// The writer's missed deadlines within `wait`.
std::int32_t misses_within(DataWriter& writer, std::chrono::milliseconds wait) {
  // The count returned is the writer's running total, not the difference over the wait, so a
  // caller that expects no new misses compares it with a total read earlier.
  std::this_thread::sleep_for(wait);
  return writer.get_offered_deadline_missed_status().value().total_count;
}

// Walks one keyed writer through deadline infinite, finite, infinite and finite again, because the
// monitor has to be created and dropped by set_qos and must pick up instances that existed before
// it.
std::string deadline_follows_set_qos() {
  WriterScene scene;
  ZORVANE_REQUIRE(scene.ready());
  auto writer = scene.keyed_writer().value();
  ZORVANE_REQUIRE(!writer->has_deadline_monitor());
  ZORVANE_REQUIRE(writer->write(keyed_square(1)));
  ZORVANE_REQUIRE(writer->write(keyed_square(2)));
  // Instance 2 is disposed before any monitor exists, so a monitor started later must leave it out
  // and watch instance 1 alone.
  ZORVANE_REQUIRE(writer->dispose(keyed_square(2)));
  // A finite period set later is watched for the registered instances only.
  qos::DataWriterQos q = writer->get_qos().value();
  // 100 ms. The 450 ms wait below spans four full periods, while a single miss is enough to pass,
  // which leaves room for a slow machine.
  q.deadline.period = {0, 100'000'000};
  ZORVANE_REQUIRE(writer->set_qos(q));
  ZORVANE_REQUIRE(writer->has_deadline_monitor());
  ZORVANE_REQUIRE(misses_within(*writer, std::chrono::milliseconds(450)) > 0);
  auto status = writer->get_offered_deadline_missed_status().value();
  ZORVANE_REQUIRE(status.last_instance_handle == writer->lookup_instance(keyed_square(1)).value());
  // Back to infinite: no monitor, no more misses.
  q.deadline.period = infrastructure::kDurationInfinite;
  ZORVANE_REQUIRE(writer->set_qos(q));
  ZORVANE_REQUIRE(!writer->has_deadline_monitor());
  // Taken once the monitor is gone, so the total can no longer move; three more periods' worth of
  // waiting must leave it unchanged.
  const auto settled = writer->get_offered_deadline_missed_status().value().total_count;
  ZORVANE_REQUIRE(misses_within(*writer, std::chrono::milliseconds(300)) == settled);

  // Once a period is set again, writes refresh their instance and a new instance is watched
  // from its first write: only that one misses.
  q.deadline.period = {0, 100'000'000};
  ZORVANE_REQUIRE(writer->set_qos(q));
  // Written once and then left alone, so its deadline runs out during the loop below.
  ZORVANE_REQUIRE(writer->write(keyed_square(3)));
  // 15 rounds of 30 ms make about 450 ms. Instance 1 is refreshed well inside its 100 ms period,
  // while instance 3 goes over four periods without a write. The pause must stay clearly below the
  // period, or instance 1 would miss as well.
  for (int i = 0; i < 15; ++i) {
    ZORVANE_REQUIRE(writer->write(keyed_square(1)));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  status = writer->get_offered_deadline_missed_status().value();
  ZORVANE_REQUIRE(status.total_count > settled);
  ZORVANE_REQUIRE(status.last_instance_handle == writer->lookup_instance(keyed_square(3)).value());

  // A keyless writer that has written is watched too.
  auto& keyless = *scene.writer;
  // A bare four-byte encapsulation header with no body. The write precedes the deadline change, so
  // the monitor has to pick up a writer that is already active.
  ZORVANE_REQUIRE(keyless.write(std::vector<std::uint8_t>{0, 1, 0, 0}));
  qos::DataWriterQos k = keyless.get_qos().value();
  k.deadline.period = {0, 100'000'000};
  ZORVANE_REQUIRE(keyless.set_qos(k));
  ZORVANE_REQUIRE(misses_within(keyless, std::chrono::milliseconds(450)) > 0);
  return "ok";
}

TEST(DataWriterQos, ADeadlineSetLaterIsEnforced) {
  testing::run_writer_body(deadline_follows_set_qos);
}

std::string liveliness_and_acknowledgments() {
  WriterScene scene;
  ZORVANE_REQUIRE(scene.ready());
  auto& writer = *scene.writer;
  ZORVANE_REQUIRE(writer.assert_liveliness());
  // Reliable without readers, and best effort whatever the wait: at once.
  ZORVANE_REQUIRE(writer.write(std::vector<std::uint8_t>{0, 1, 0, 0}));
  // A zero timeout leaves no time to wait, so success shows that the sample just written counts as
  // acknowledged when no reader is matched.
  ZORVANE_REQUIRE(writer.wait_for_acknowledgments({0, 0}));
  qos::DataWriterQos best_effort;
  best_effort.reliability.kind = qos::ReliabilityQosPolicyKind::BestEffort;
  auto hasty = testing::make_writer(*scene.group, scene.square, best_effort).value();
  ZORVANE_REQUIRE(hasty->write(std::vector<std::uint8_t>{0, 1, 0, 0}));
  ZORVANE_REQUIRE(hasty->wait_for_acknowledgments({0, 0}));
  ZORVANE_REQUIRE(writer.get_matched_subscriptions().value().empty());

  // The scene writer covered the default kind; both manual kinds must accept an explicit assertion
  // too.
  for (const auto kind : {qos::LivelinessQosPolicyKind::ManualByParticipant,
                          qos::LivelinessQosPolicyKind::ManualByTopic}) {
    qos::DataWriterQos manual;
    manual.liveliness.kind = kind;
    auto asserting = testing::make_writer(*scene.group, scene.square, manual).value();
    ZORVANE_REQUIRE(asserting->assert_liveliness());
  }

  // Not enabled: refused.
  qos::PublisherQos holding;
  holding.entity_factory.autoenable_created_entities = false;
  auto held = scene.publisher(holding).value();
  auto disabled = testing::make_writer(*held, scene.square).value();
  ZORVANE_REQUIRE(fails_with(disabled->assert_liveliness(), DdsError::Kind::NotEnabled));
  // The writer's state is checked ahead of the arguments: neither the one second allowed here nor
  // the handle below, which belongs to a writer and not to a matched reader, changes the
  // NotEnabled answer.
  ZORVANE_REQUIRE(
      fails_with(disabled->wait_for_acknowledgments({1, 0}), DdsError::Kind::NotEnabled));
  ZORVANE_REQUIRE(fails_with(disabled->get_matched_subscriptions(), DdsError::Kind::NotEnabled));
  ZORVANE_REQUIRE(fails_with(disabled->get_matched_subscription_data(writer.instance_handle()),
                             DdsError::Kind::NotEnabled));
  return "ok";
}

TEST(DataWriterQos, LivelinessAcknowledgmentsAndMatchedReaders) {
  testing::run_writer_body(liveliness_and_acknowledgments);
}

}  // namespace
}  // namespace zorvane::dcps::publication
