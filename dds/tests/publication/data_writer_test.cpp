/*
 * Drives a data writer through its life: creation under a publisher, enabling, writing, loaned
 * buffers, expiry and deletion. Each body builds its own scene, checks results step by step and
 * returns at the first failed condition, so later steps may rely on the state that earlier ones
 * left. Writes are judged by the change that newest_change finds afterwards, and refusals by their
 * error kind or, where the wording matters, the whole error. The deadline helpers count threads of
 * the whole process, so their results are compared with a count taken beforehand.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>

#include "common/child_process.hpp"
#include "dcps/publication/data_writer.hpp"
#include "dcps/topic/raw_type_support.hpp"
#include "dcps_entities/entities_test_support.hpp"
#include "publication/writer_test_support.hpp"
#include "rtps/entities/writer/rtps_writer.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "transport/bridge_test_support.hpp"
#include "xtypes/dynamic_data.hpp"
#include "xtypes/dynamic_type_support.hpp"

namespace zorvane::dcps::publication {
namespace {

using entities_testing::fails_with;
using entities_testing::Scene;
using infrastructure::DdsError;
using infrastructure::Time;
using testing::make_writer;
using testing::newest_change;
using testing::run_writer_body;
using testing::WriterScene;
namespace qos = infrastructure::qos;

// The threads of this process named "deadline_monitor" (of which the kernel keeps 15 bytes).
int deadline_threads() {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    // A thread may end between the listing and this open; the name then stays empty and is not
    // counted.
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    // The name has 16 characters, so the kernel's copy reads "deadline_monito" and a comparison
    // with the full name would never match.
    if (name == std::string_view("deadline_monitor").substr(0, 15)) ++count;
  }
  return count;
}

// Whether their count comes to satisfy `wanted` within a second: a thread names itself once it
// runs, and one that an earlier writer of this process started may still be ending.
template <class Wanted>
bool deadline_threads_come_to(Wanted wanted) {
  // Up to 100 looks, 10 ms apart. The first match ends the wait, so true means the count was
  // reached once, not that it stays there.
  for (int i = 0; i < 100; ++i) {
    if (wanted(deadline_threads())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}
bool deadline_threads_become(int count) {
  return deadline_threads_come_to([count](int now) { return now == count; });
}

// The first writer stays alive through all the refused attempts, as the checks on the topic, the
// publisher and the deletion at the end need it.
std::string creation_and_deletion() {
  Scene scene;
  ZORVANE_REQUIRE(scene.participant);
  auto topic = scene.topic("Square");
  auto publisher = scene.publisher();
  ZORVANE_REQUIRE(topic && publisher && (*publisher)->is_enabled());

  auto writer = make_writer(**publisher, *topic);
  ZORVANE_REQUIRE(writer && (*writer)->is_enabled());
  // 0x03 is the RTPS entity kind of a user-defined writer without a key; the keyed writer in
  // write_path gets 0x02.
  ZORVANE_REQUIRE((*writer)->guid().entity_id.entity_kind.value == 0x03);
  ZORVANE_REQUIRE((*writer)->guid().prefix == scene.participant->guid().prefix);
  ZORVANE_REQUIRE((*writer)->get_qos().value() == qos::DataWriterQos{});
  ZORVANE_REQUIRE((*publisher)->has_datawriters().value());
  ZORVANE_REQUIRE((*publisher)->has_datawriter_for_topic((*topic)->instance_handle()).value());
  ZORVANE_REQUIRE((*publisher)->contains_entity((*writer)->instance_handle()).value());
  // A second enable keeps the RTPS writer.
  const auto rtps = (*writer)->get_rtps_writer().value();
  ZORVANE_REQUIRE((*writer)->enable());
  ZORVANE_REQUIRE((*writer)->get_rtps_writer().value() == rtps);
  // Neither the topic nor the publisher can go while the writer is there.
  ZORVANE_REQUIRE(
      fails_with(scene.participant->delete_topic(*topic), DdsError::Kind::PreconditionNotMet));
  // The same call succeeds at the end of this body, once the last writer is gone.
  ZORVANE_REQUIRE(fails_with(scene.participant->delete_publisher(*publisher),
                             DdsError::Kind::PreconditionNotMet));

  // Resource limits against the history.
  const struct {
    // -1 means unlimited. A keep-last depth must fit the per-instance limit, so depth 6 against 5
    // is refused, and the per-instance limit must fit the total: 5 against 4 is refused, and so is
    // unlimited against 10, even with depth 1.
    std::int32_t max_samples, per_instance;
    qos::HistoryQosPolicyKind history;
    bool accepted;
  } limits[] = {
      {-1, -1, qos::HistoryQosPolicyKind::keep_last(1000), true},
      {10, -1, qos::HistoryQosPolicyKind::keep_last(1), false},
      {10, 5, qos::HistoryQosPolicyKind::keep_last(6), false},
      {10, 5, qos::HistoryQosPolicyKind::keep_all(), true},
      {4, 5, qos::HistoryQosPolicyKind::keep_all(), false},
  };
  for (const auto& row : limits) {
    qos::DataWriterQos q;
    q.resource_limits.max_samples = row.max_samples;
    q.resource_limits.max_samples_per_instance = row.per_instance;
    q.history.kind = row.history;
    auto made = make_writer(**publisher, *topic, q);
    ZORVANE_REQUIRE(row.accepted ? made.has_value()
                                 : fails_with(made, DdsError::Kind::InconsistentPolicy));
    // Accepted writers are deleted at once, because the publisher has to be empty after the first
    // writer's deletion below.
    if (made) ZORVANE_REQUIRE((*publisher)->delete_datawriter(*made));
  }

  // Another participant's topics: a type this participant does not know, then one it knows.
  Scene other;
  auto unknown_type =
      other.participant->create_topic("Elsewhere", "OtherType", entities_testing::test_type(),
                                      std::nullopt, nullptr, infrastructure::STATUS_MASK_ALL);
  auto known_type = other.topic("Square");
  ZORVANE_REQUIRE(unknown_type && known_type);
  auto refused = make_writer(**publisher, *unknown_type);
  // The whole error is compared, text included. The two foreign topics are refused differently:
  // the unknown type with this message, the known one with BadParameter.
  ZORVANE_REQUIRE(!refused &&
                  refused.error() == DdsError::error("Failed to create DataWriter: Topic does not "
                                                     "belong to the same DomainParticipant as "
                                                     "Publisher."));
  ZORVANE_REQUIRE(fails_with(make_writer(**publisher, *known_type), DdsError::Kind::BadParameter));

  // A topic deleted before the writer is filed.
  auto doomed = scene.topic("Doomed");
  ZORVANE_REQUIRE(doomed);
  (*doomed)->mark_deleted();
  // The topic is only marked as deleted, not removed through the participant, so the refusal has
  // to come from the mark itself.
  ZORVANE_REQUIRE(fails_with(make_writer(**publisher, *doomed), DdsError::Kind::AlreadyDeleted));
  // The failed creation must leave no entry under the topic's handle.
  ZORVANE_REQUIRE(!(*publisher)->has_datawriter_for_topic((*doomed)->instance_handle()).value());

  // The builtin kind of publisher makes no writers.
  auto builtin = Publisher::create({.builtin = true,
                                    .qos = {},
                                    .listener = nullptr,
                                    .mask = infrastructure::STATUS_MASK_ALL,
                                    .handle = scene.participant->new_entity_handle().value(),
                                    .link = scene.participant,
                                    .participant = scene.participant});
  // The topic is the one that served the first writer, so only the kind of publisher can cause
  // this refusal.
  ZORVANE_REQUIRE(fails_with(make_writer(*builtin, *topic), DdsError::Kind::PreconditionNotMet));

  // Deletion: only by its own publisher, once.
  auto second = scene.publisher();
  ZORVANE_REQUIRE(second);
  ZORVANE_REQUIRE(
      fails_with((*second)->delete_datawriter(*writer), DdsError::Kind::PreconditionNotMet));
  ZORVANE_REQUIRE((*publisher)->delete_datawriter(*writer));
  ZORVANE_REQUIRE((*writer)->is_deleted());
  // The test's own pointer keeps the object alive after deletion, and calls on it answer
  // AlreadyDeleted.
  ZORVANE_REQUIRE(fails_with((*writer)->get_qos(), DdsError::Kind::AlreadyDeleted));
  ZORVANE_REQUIRE(
      fails_with((*publisher)->delete_datawriter(*writer), DdsError::Kind::AlreadyDeleted));
  ZORVANE_REQUIRE(!(*publisher)->has_datawriter_for_topic((*topic)->instance_handle()).value());
  ZORVANE_REQUIRE(!(*publisher)->has_datawriters().value());
  ZORVANE_REQUIRE(scene.participant->delete_publisher(*publisher));
  return "ok";
}

std::string enabling() {
  // A publisher made before its participant is enabled stays disabled, and so do its writers.
  Scene scene(false);
  ZORVANE_REQUIRE(scene.participant);
  auto topic = scene.topic("Square");
  auto publisher = scene.publisher();
  ZORVANE_REQUIRE(topic && publisher);
  // Enabling the participant does not reach back to the publisher made before it, so the writer
  // created next succeeds but starts disabled.
  ZORVANE_REQUIRE(scene.participant->enable());
  auto writer = make_writer(**publisher, *topic);
  ZORVANE_REQUIRE(writer && !(*writer)->is_enabled());
  // A writer cannot be enabled ahead of its publisher.
  ZORVANE_REQUIRE(fails_with((*writer)->enable(), DdsError::Kind::PreconditionNotMet));
  ZORVANE_REQUIRE(fails_with((*writer)->write(std::vector<std::uint8_t>{0, 1, 0, 0}),
                             DdsError::Kind::NotEnabled));
  // The RTPS writer comes with enabling; until then both this getter and announce report that it
  // is missing.
  ZORVANE_REQUIRE((*writer)->get_rtps_writer().error() ==
                  DdsError::error("RTPS Writer is not initialized"));
  ZORVANE_REQUIRE((*writer)->announce(qos::DataWriterQos{}).error() ==
                  DdsError::error("RTPS Writer is not initialized"));
  // Enabling the publisher enables what it holds.
  ZORVANE_REQUIRE((*publisher)->enable());
  ZORVANE_REQUIRE((*writer)->is_enabled());
  ZORVANE_REQUIRE((*writer)->announce((*writer)->get_qos().value()));

  // Values the writer does not carry: refused by enabling.
  qos::PublisherQos manual;
  // With autoenabling off, creation succeeds and the refusal shows up in the separate enable call,
  // where it can be told apart from a failed creation.
  manual.entity_factory.autoenable_created_entities = false;
  auto holding = scene.publisher(manual);
  ZORVANE_REQUIRE(holding && (*holding)->is_enabled());
  // Each entry departs from the defaults in a single value, so a refusal points to that value.
  std::vector<qos::DataWriterQos> unsupported(4);
  unsupported[0].latency_budget.duration = {0, 1};
  unsupported[1].transport_priority.value = 1;
  unsupported[2].writer_reliability_extension.push_mode = false;
  unsupported[3].writer_reliability_extension.nack_suppression_duration = {0, 1};
  for (const auto& q : unsupported) {
    auto disabled = make_writer(**holding, *topic, q);
    ZORVANE_REQUIRE(disabled && !(*disabled)->is_enabled());
    ZORVANE_REQUIRE(fails_with((*disabled)->enable(), DdsError::Kind::Unsupported));
    ZORVANE_REQUIRE(!(*disabled)->is_enabled());
    // Under an autoenabling publisher the creation fails and leaves nothing behind.
    ZORVANE_REQUIRE(fails_with(make_writer(**publisher, *topic, q), DdsError::Kind::Unsupported));
  }
  // The one left is the writer from the start. The four refused here were not kept, and the four
  // disabled ones belong to the other publisher.
  ZORVANE_REQUIRE((*publisher)->get_all_datawriters().value().size() == 1);

  // Manual liveliness: each write asserts it, and so can the participant for its writers.
  ZORVANE_REQUIRE(scene.participant->assert_liveliness());
  qos::DataWriterQos manual_liveliness;
  manual_liveliness.liveliness.kind = qos::LivelinessQosPolicyKind::ManualByParticipant;
  auto asserting = make_writer(**publisher, *topic, manual_liveliness);
  ZORVANE_REQUIRE(asserting && (*asserting)->write(std::vector<std::uint8_t>{0, 1, 0, 0}));
  // The earlier call found only a writer with default liveliness under this publisher; now there
  // is a manual one to assert for.
  ZORVANE_REQUIRE(scene.participant->assert_liveliness());
  return "ok";
}

std::string write_path() {
  WriterScene scene;
  ZORVANE_REQUIRE(scene.writer);
  // Wrapped in optionals so that these handles are dereferenced just like the results of
  // make_writer.
  const auto topic = std::optional(scene.square);
  const auto publisher = std::optional(scene.group);
  const auto writer = std::optional(scene.writer);
  const std::vector<std::uint8_t> sample{0, 1, 0, 0, 7, 0, 0, 0};

  const struct {
    // Seconds must not be negative and nanoseconds must stay below 1,000,000,000. The one
    // exception here is 0xffffffff together with zero seconds, which is accepted while 0xfffffffe
    // is not.
    Time time;
    bool accepted;
  } times[] = {
      {{-1, 0}, false},
      {{0x7fffffff, 0x7fffffff}, false},
      // Nanoseconds that are no part of a second would wrap in the conversion.
      {{0x7fffffff, 0x7ffffffe}, false},
      {{0x7fffffff, 999'999'999}, true},
      {{0, 1'000'000'000}, false},
      {{0, 0xfffffffe}, false},
      {{0, 0xffffffff}, true},
      {{1, 500'000'000}, true},
  };
  std::uint32_t last_number = 0;
  for (const auto& row : times) {
    auto written = (*writer)->write_w_timestamp(sample, std::nullopt, row.time);
    ZORVANE_REQUIRE(row.accepted ? written.has_value()
                                 : fails_with(written, DdsError::Kind::BadParameter));
    if (!row.accepted) continue;
    auto change = newest_change(**writer);
    // A refused write uses up no sequence number: the three accepted rows get 1, 2 and 3, although
    // refused rows lie between them.
    ZORVANE_REQUIRE(change && change->sequence_number.low == last_number + 1);
    last_number = change->sequence_number.low;
    ZORVANE_REQUIRE(change->source_timestamp &&
                    change->source_timestamp->seconds == static_cast<std::uint32_t>(row.time.sec));
  }
  auto change = newest_change(**writer);
  // The last accepted row had 500,000,000 ns. The RTPS fraction counts in units of 1/2^32 second,
  // so half a second is 2^31, or 0x80000000.
  ZORVANE_REQUIRE(change->source_timestamp->fraction == 0x80000000u);
  ZORVANE_REQUIRE(change->data_payload.bytes().size() == sample.size());
  ZORVANE_REQUIRE(change->instance_handle.is_nil());

  // A keyless writer has only the nil instance.
  types::InstanceHandle other;
  other.value[0] = 5;
  other.is_defined = true;
  // The handle is made non-nil by its byte and its flag. The refusal must come before a sequence
  // number is taken, as the count below shows.
  ZORVANE_REQUIRE(fails_with((*writer)->write(sample, other), DdsError::Kind::PreconditionNotMet));
  // Naming the nil instance is accepted, just like naming none.
  ZORVANE_REQUIRE((*writer)->write(sample, types::HANDLE_NIL));

  // Dynamic data, in the first representation that is not XML.
  const xtypes::DynamicTypeSupport support = xtypes::DynamicTypeSupport::defaults();
  const xtypes::DynamicData data(support.dynamic_type());
  ZORVANE_REQUIRE((*writer)->write(data, types::HANDLE_NIL));
  // The write with the nil handle took number 4 and this one 5, two past the 3 left by the loop;
  // the refused write in between is not counted.
  ZORVANE_REQUIRE(newest_change(**writer)->sequence_number.low == last_number + 2);
  qos::DataWriterQos xml;
  // XML is the only representation offered, so the writer can be created but a dynamic write finds
  // none it can use.
  xml.data_representation.value = {qos::DataRepresentationId::XmlDataRepresentation};
  auto xml_writer = make_writer(**publisher, *topic, xml);
  ZORVANE_REQUIRE(xml_writer);
  ZORVANE_REQUIRE((*xml_writer)->write(data, types::HANDLE_NIL).error() ==
                  DdsError::error("No supported DataRepresentationId found in QoS policy"));

  // A keyed type whose key cannot be read: an empty payload is the nil instance, any other is
  // refused.
  auto keyed_support = std::make_shared<topic::RawTypeSupport>(
      topic::RawTypeSupport::Attributes{.type_name = "Keyed", .has_key = true});
  auto keyed_topic = scene.participant->create_topic("Keyed", "Keyed", keyed_support, std::nullopt,
                                                     nullptr, infrastructure::STATUS_MASK_ALL);
  ZORVANE_REQUIRE(keyed_topic);
  auto keyed = make_writer(**publisher, *keyed_topic);
  ZORVANE_REQUIRE(keyed && (*keyed)->guid().entity_id.entity_kind.value == 0x02);
  ZORVANE_REQUIRE((*keyed)->write(std::vector<std::uint8_t>{}));
  ZORVANE_REQUIRE(newest_change(**keyed)->instance_handle.is_nil());
  // The same type accepted an empty payload just above; with bytes present the key would have to
  // be read from them, so the write fails instead of falling back to the nil instance.
  ZORVANE_REQUIRE(fails_with((*keyed)->write(sample), DdsError::Kind::PreconditionNotMet));
  return "ok";
}

std::string loans_and_deadline() {
  WriterScene scene;
  ZORVANE_REQUIRE(scene.writer);
  const auto topic = std::optional(scene.square);
  const auto publisher = std::optional(scene.group);
  const auto writer = std::optional(scene.writer);

  auto loan = (*writer)->prepare_serialized_write(64);
  ZORVANE_REQUIRE(loan && loan->data_mut().size() == 64);
  // Remembered because the next loan of the same size must offer the same capacity, and because it
  // bounds the length that a commit may name.
  const std::size_t capacity = loan->data_mut().capacity();
  std::fill(loan->data_mut().begin(), loan->data_mut().end(), std::uint8_t{9});
  // Only the first two bytes are replaced, so byte 5 still holds the 9 that is looked for in the
  // stored payload.
  loan->data_mut()[0] = 0;
  loan->data_mut()[1] = 1;
  // The loan is moved into the commit and must not be used afterwards; the length says how many of
  // its bytes become the payload.
  ZORVANE_REQUIRE((*writer)->commit_serialized_write(std::move(*loan), 64));
  auto change = newest_change(**writer);
  ZORVANE_REQUIRE(change && change->data_payload.bytes().size() == 64 &&
                  change->data_payload.bytes()[5] == 9);
  auto too_long = (*writer)->prepare_serialized_write(64);
  ZORVANE_REQUIRE(too_long);
  ZORVANE_REQUIRE(too_long->data_mut().capacity() == capacity);
  // One byte more than the buffer can hold.
  ZORVANE_REQUIRE(fails_with((*writer)->commit_serialized_write(std::move(*too_long), capacity + 1),
                             DdsError::Kind::BadParameter));
  // This compares the change itself and not its contents, so a refused commit has put nothing
  // newer in the history.
  ZORVANE_REQUIRE(newest_change(**writer) == change);
  // A buffer that cannot be had is refused, not a fault.
  ZORVANE_REQUIRE(
      fails_with((*writer)->prepare_serialized_write(std::numeric_limits<std::size_t>::max()),
                 DdsError::Kind::OutOfResources));

  // One monitor thread per writer with a finite deadline.
  const int before = deadline_threads();
  qos::DataWriterQos finite;
  finite.deadline.period = {5, 0};
  auto watched = make_writer(**publisher, *topic, finite);
  ZORVANE_REQUIRE(watched && (*watched)->has_deadline_monitor());
  ZORVANE_REQUIRE(deadline_threads_become(before + 1));
  ZORVANE_REQUIRE(!(*writer)->has_deadline_monitor());
  ZORVANE_REQUIRE((*publisher)->delete_datawriter(*watched));
  // At most, not exactly: a thread counted beforehand may have belonged to an earlier writer and
  // ended since.
  ZORVANE_REQUIRE(deadline_threads_come_to([before](int now) { return now <= before; }));
  return "ok";
}

std::string retention() {
  Scene scene;
  ZORVANE_REQUIRE(scene.participant);
  auto topic = scene.topic("Square");
  auto publisher = scene.publisher();
  auto writer = make_writer(**publisher, *topic);
  // Creation hands the application one handle. Releasing it below moves the writer to the
  // publisher's retained ones instead of deleting it.
  ZORVANE_REQUIRE(writer && (*writer)->application_handles() == 1);
  std::weak_ptr<DataWriter> weak = *writer;
  (*writer)->release_handle();
  ZORVANE_REQUIRE((*publisher)->retained_writer_count() == 1);
  // Drops the test's last strong pointer, so the weak one can only be locked if the publisher
  // holds the writer.
  writer->reset();
  // Still there and still writing, held by its publisher alone.
  auto kept = weak.lock();
  ZORVANE_REQUIRE(kept && kept->write(std::vector<std::uint8_t>{0, 1, 0, 0}));
  // This pointer must go too, or the writer would outlive its deletion and the check for expiry
  // below would fail.
  kept.reset();
  // A retained writer still counts as contained, though the application no longer has a handle to
  // it.
  ZORVANE_REQUIRE(fails_with(scene.participant->delete_publisher(*publisher),
                             DdsError::Kind::PreconditionNotMet));
  ZORVANE_REQUIRE(scene.participant->delete_contained_entities());
  ZORVANE_REQUIRE(weak.expired());
  return "ok";
}

std::string lifespan() {
  Scene scene;
  ZORVANE_REQUIRE(scene.participant);
  auto topic = scene.topic("Square");
  auto publisher = scene.publisher();
  qos::DataWriterQos brief;
  brief.lifespan.duration = {0, 300'000'000};
  // Keeping all means the second write cannot push out the first, so a change can only leave by
  // its lifespan.
  brief.history.kind = qos::HistoryQosPolicyKind::keep_all();
  // Kept for late joiners: a volatile writer without readers need not keep its changes at all.
  brief.durability.kind = qos::DurabilityQosPolicyKind::TransientLocal;
  auto writer = make_writer(**publisher, *topic, brief);
  ZORVANE_REQUIRE(writer);
  ZORVANE_REQUIRE((*writer)->write(std::vector<std::uint8_t>{0, 1, 0, 0}));
  ZORVANE_REQUIRE((*writer)->write(std::vector<std::uint8_t>{0, 1, 0, 0}));
  auto newest = newest_change(**writer);
  ZORVANE_REQUIRE(newest && newest->lifespan_duration == brief.lifespan.duration);
  // Held separately from the writer, so that the timers can still be inspected after its deletion.
  const auto timers = (*writer)->history()->lock()->lifespan_timers();
  // Two changes are waiting but share a single timer.
  ZORVANE_REQUIRE(timers->lock()->size() == 1);
  // Both expire, from the history and from the RTPS writer's cache.
  bool expired = false;
  // Waits up to about 3 seconds, ten times the 300 ms lifespan, and stops as soon as both places
  // are empty.
  for (int i = 0; i < 300 && !expired; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    expired = (*writer)->history()->lock()->changes().empty() && !newest_change(**writer);
  }
  ZORVANE_REQUIRE(expired);
  // The timer leaves with the writer.
  ZORVANE_REQUIRE((*publisher)->delete_datawriter(*writer));
  ZORVANE_REQUIRE(timers->lock()->empty());
  return "ok";
}

TEST(DataWriter, CreationAndDeletion) { run_writer_body(creation_and_deletion); }
TEST(DataWriter, Enabling) { run_writer_body(enabling); }
TEST(DataWriter, WritePath) { run_writer_body(write_path); }
TEST(DataWriter, LoansAndDeadlineMonitor) { run_writer_body(loans_and_deadline); }
TEST(DataWriter, ChangesExpireByTheirLifespan) { run_writer_body(lifespan); }
TEST(DataWriter, ARetainedWriterLivesUntilItsPublisherEmpties) { run_writer_body(retention); }

}  // namespace
}  // namespace zorvane::dcps::publication
