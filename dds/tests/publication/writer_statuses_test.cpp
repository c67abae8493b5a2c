/*
 * Checks how a data writer turns status events into running counts, changed bits and listener
 * calls. Three test bodies build a WriterScene, feed its writers by hand through on_status_event
 * or by real deadline misses and discovery, and read the outcome through the status getters, the
 * changed bits of writer, publisher and participant, and a log shared by the recording listeners.
 * The steps of a body depend on each other: counts pile up on one writer and reads reset the
 * changes, so an inserted or moved event shifts the numbers expected further down. A body reports
 * by the string it returns.
 */
#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "common/child_process.hpp"
#include "data_reader/reader_test_support.hpp"
#include "dcps/domain/domain_participant_listener.hpp"
#include "dcps/publication/data_writer_listener.hpp"
#include "dcps/publication/publisher_listener.hpp"
#include "dcps/subscription/data_reader.hpp"
#include "publication/writer_test_support.hpp"

namespace zorvane::dcps::publication {
namespace {

using entities_testing::fails_with;
using infrastructure::DdsError;
using infrastructure::StatusKind;
using testing::keyed_square;
using testing::WriterScene;
namespace status = infrastructure;
namespace qos = infrastructure::qos;

// The bit that goes with PublicationMatchedStatus payloads. The other kinds appear as literals
// below: 0x2 for a missed deadline, 0x8 for an incompatible type, 0x20 for incompatible QoS and
// 0x800 for lost liveliness.
constexpr std::uint32_t kPublicationMatched = 0x2000;

// Records every callback under `who`; `on_call` (when set) runs after each, inside it.
template <class Base>
class WriterRecording : public Base {
 public:
  // The recorders of a test share one log, which makes the order of calls between different
  // listeners visible. Shared ownership also keeps the log alive for a callback that comes after
  // the test has let go of its own pointer.
  WriterRecording(std::shared_ptr<subscription::testing::CallLog> log, std::string who)
      : log_(std::move(log)), who_(std::move(who)) {}
  // Empty by default. What it throws leaves through note() and the callback into the writer, which
  // is how the cascade test makes a listener fail.
  std::function<void(DataWriter&)> on_call;

  void on_offered_deadline_missed(DataWriter& w,
                                  const status::OfferedDeadlineMissedStatus& s) override {
    // The first number is the total so far, the second the change since the status was last
    // consumed.
    note(w, fmt::format("deadline {} {}", s.total_count, s.total_count_change));
  }
  void on_offered_incompatible_qos(DataWriter& w,
                                   const status::OfferedIncompatibleQosStatus& s) override {
    note(w, fmt::format("qos {} {}", s.total_count, s.total_count_change));
  }
  void on_liveliness_lost(DataWriter& w, const status::LivelinessLostStatus& s) override {
    note(w, fmt::format("lost {} {}", s.total_count, s.total_count_change));
  }
  void on_publication_matched(DataWriter& w, const status::PublicationMatchedStatus& s) override {
    // Four numbers in this order: total, its change, current, its change. A first match reads
    // "matched 1 1 1 1"; losing one of two readers would read "matched 2 0 1 -1".
    note(w, fmt::format("matched {} {} {} {}", s.total_count, s.total_count_change, s.current_count,
                        s.current_count_change));
  }

 private:
  // Logs before it runs the hook, so that the entry exists even when the hook throws.
  void note(DataWriter& writer, const std::string& what) {
    log_->add(who_ + " " + what);
    if (on_call) on_call(writer);
  }
  std::shared_ptr<subscription::testing::CallLog> log_;
  std::string who_;
};

using WriterRecorder = WriterRecording<DataWriterListener>;
using PublisherRecorder = WriterRecording<PublisherListener>;
using ParticipantWriterRecorder = WriterRecording<domain::DomainParticipantListener>;

// Wraps a status the way the writer receives it. The std::any remembers the exact type stored, so
// a payload of the wrong status type can be told from the right one.
template <class Status>
DataWriter::StatusSnapshot writer_event(Status s) {
  return std::make_shared<const std::any>(std::move(s));
}

// Builds the handle of a made-up reader. The argument goes into both the prefix and the entity id,
// so reader_handle(1) and reader_handle(2) differ in both; no such reader has to exist for an
// event to name it.
types::InstanceHandle reader_handle(std::uint8_t n) {
  types::Guid guid;
  guid.prefix[0] = 0x55;
  guid.prefix[11] = n;
  guid.entity_id = types::EntityId{{0, 0, n}, {0x07}};
  return types::InstanceHandle::from_guid(guid);
}

// Builds a match (delta 1) or an unmatch (delta -1) of the given made-up reader. Only the delta
// and the handle are meant to count.
status::PublicationMatchedStatus matched_event(std::int32_t delta, std::uint8_t reader) {
  status::PublicationMatchedStatus s;
  s.current_count_change = delta;
  // Counts of the payload never reach the writer's record.
  s.total_count = 99;
  s.current_count = 99;
  s.last_subscription_handle = reader_handle(reader);
  return s;
}

// True when the read succeeded and all the given bits are on: changes of 0x2800 satisfy 0x2000,
// while changes of 0x800 do not satisfy 0x2800. A failed read gives false.
bool bits_on(const infrastructure::DdsResult<infrastructure::StatusMask>& changes,
             std::uint32_t bits) {
  return changes && (changes->to_bits() & bits) == bits;
}

// Works without listeners, so nothing but the getters consumes the changes, and the numbers below
// follow from the events and reads alone.
std::string refused_events_and_counts() {
  WriterScene scene;
  ZORVANE_REQUIRE(scene.ready());
  auto& writer = *scene.writer;
  // The rows cover the ways kind and payload can disagree: a payload missing where one is needed,
  // a payload of another status, a payload where none belongs (0x800), two bits in one event
  // (0x2002), no bit at all, and kinds refused whatever comes with them here.
  const struct {
    std::uint32_t kind;
    DataWriter::StatusSnapshot payload;
  } refused[] = {
      {0x400, nullptr},
      {0x400, writer_event(status::LivelinessLostStatus{})},
      {0x2, nullptr},
      {0x2, writer_event(status::PublicationMatchedStatus{})},
      {0x4, writer_event(status::OfferedDeadlineMissedStatus{})},
      {0x8, nullptr},
      {0x20, writer_event(status::RequestedIncompatibleQosStatus{})},
      {0x800, writer_event(status::LivelinessLostStatus{})},
      {kPublicationMatched, nullptr},
      {kPublicationMatched, writer_event(status::SubscriptionMatchedStatus{})},
      {0x2002, writer_event(status::PublicationMatchedStatus{})},
      {0, nullptr},
  };
  for (const auto& event : refused) {
    ZORVANE_REQUIRE_FOR(
        fails_with(writer.on_status_event(event.kind, event.payload), DdsError::Kind::BadParameter),
        fmt::format("kind {:#x}", event.kind));
  }
  // A refused event must leave no trace. The bits are read first, before any status is taken, and
  // the two statuses must still equal freshly constructed ones.
  ZORVANE_REQUIRE(writer.get_status_changes().value().to_bits() == 0);
  ZORVANE_REQUIRE(writer.take_publication_matched_status() == status::PublicationMatchedStatus{});
  ZORVANE_REQUIRE(writer.take_liveliness_lost_status() == status::LivelinessLostStatus{});

  // Matched arithmetic: the writer's own counts, current never below 0.
  ZORVANE_REQUIRE(writer.on_status_event(kPublicationMatched, writer_event(matched_event(1, 1))));
  // The unmatch lowers the current count but not the total. Unread changes add up, so +1 and -1
  // give a current change of 0 while the total change stays 1.
  ZORVANE_REQUIRE(writer.on_status_event(kPublicationMatched, writer_event(matched_event(-1, 1))));
  auto unmatched = writer.get_publication_matched_status().value();
  ZORVANE_REQUIRE(unmatched.total_count == 1 && unmatched.total_count_change == 1 &&
                  unmatched.current_count == 0 && unmatched.current_count_change == 0);
  // One more unmatch with the current count already at 0. The count stays at 0, yet the change
  // still records the -1; the total change is 0 because the getter above reset it.
  ZORVANE_REQUIRE(writer.on_status_event(kPublicationMatched, writer_event(matched_event(-1, 2))));
  auto below = writer.get_publication_matched_status().value();
  ZORVANE_REQUIRE(below.total_count == 1 && below.total_count_change == 0 &&
                  below.current_count == 0 && below.current_count_change == -1);
  // The handle follows the latest event, also when that event is an unmatch.
  ZORVANE_REQUIRE(below.last_subscription_handle == reader_handle(2));
  // The getter cleared the bit on all three conditions.
  for (const auto& changes : {writer.get_status_changes(), scene.group->get_status_changes(),
                              scene.participant->get_status_changes()}) {
    ZORVANE_REQUIRE(changes && (changes->to_bits() & kPublicationMatched) == 0);
  }

  // Deadline: the instance of the payload, counted by the writer; read twice.
  status::OfferedDeadlineMissedStatus missed;
  // A decoy: the writer must report 2 after two events, not the 7 of the payload.
  missed.total_count = 7;
  missed.last_instance_handle = reader_handle(9);
  ZORVANE_REQUIRE(writer.on_status_event(0x2, writer_event(missed)));
  ZORVANE_REQUIRE(writer.on_status_event(0x2, writer_event(missed)));
  auto first = writer.get_offered_deadline_missed_status().value();
  // The second read shows what a getter resets: the change drops from 2 to 0 while the total stays
  // 2.
  auto second = writer.get_offered_deadline_missed_status().value();
  ZORVANE_REQUIRE(first.total_count == 2 && first.total_count_change == 2 &&
                  first.last_instance_handle == reader_handle(9));
  ZORVANE_REQUIRE(second.total_count == 2 && second.total_count_change == 0);

  // Incompatible QoS takes the payload's policy and list; the getter leaves them.
  status::OfferedIncompatibleQosStatus incompatible;
  // Another decoy. After one event the total must be 1, whereas the policy and the list are taken
  // over as they are.
  incompatible.total_count = 5;
  incompatible.last_policy_id = status::QosPolicyId::Reliability;
  incompatible.policies = {{status::QosPolicyId::Reliability, 3}};
  ZORVANE_REQUIRE(writer.on_status_event(0x20, writer_event(incompatible)));
  for (int i = 0; i < 2; ++i) {
    auto policies = writer.get_offered_incompatible_qos_status().value();
    ZORVANE_REQUIRE(policies.total_count == 1 && policies.policies == incompatible.policies);
    ZORVANE_REQUIRE(policies.last_policy_id == status::QosPolicyId::Reliability);
  }

  // Liveliness lost has no payload; a getter of another status leaves its bit.
  ZORVANE_REQUIRE(writer.on_status_event(0x800, nullptr));
  // This read goes to the deadline status on purpose. If a getter cleared more than its own bit,
  // the 0x800 checked next would be gone.
  ZORVANE_REQUIRE(writer.get_offered_deadline_missed_status());
  ZORVANE_REQUIRE(bits_on(writer.get_status_changes(), 0x800));
  auto lost = writer.get_liveliness_lost_status().value();
  ZORVANE_REQUIRE(lost.total_count == 1 && lost.total_count_change == 1);
  ZORVANE_REQUIRE(!bits_on(writer.get_status_changes(), 0x800));

  // A deleted writer refuses; events of a writer that is gone are dropped.
  ZORVANE_REQUIRE(scene.group->delete_datawriter(scene.writer));
  // The scene's shared pointer still holds the writer object after the deletion, so these calls
  // reach a live object that answers AlreadyDeleted.
  ZORVANE_REQUIRE(
      fails_with(writer.on_status_event(0x800, nullptr), DdsError::Kind::AlreadyDeleted));
  ZORVANE_REQUIRE(fails_with(writer.get_liveliness_lost_status(), DdsError::Kind::AlreadyDeleted));
  return "ok";
}

// run_writer_body takes a plain function pointer, so a body is a free function without captures.
// It runs in a child process, where its participants have a private network namespace.
TEST(DataWriterStatuses, RefusedEventsCountsAndGetters) {
  testing::run_writer_body(refused_events_and_counts);
}

// Goes through the listener combinations on one writer. The matched and lost counts carry over
// from step to step, and log->take() empties the log, so each comparison covers just the calls
// since the previous one.
std::string listener_cascade() {
  auto log = std::make_shared<subscription::testing::CallLog>();
  WriterScene scene;
  ZORVANE_REQUIRE(scene.ready());
  auto own = std::make_shared<WriterRecorder>(log, "writer");
  auto group = std::make_shared<PublisherRecorder>(log, "publisher");
  auto everyone = std::make_shared<ParticipantWriterRecorder>(log, "participant");
  auto& writer = *scene.writer;
  // The three entities hold their own changed bits, and an event has to raise them on all three
  // together.
  const auto bits_everywhere = [&](std::uint32_t bits) {
    return bits_on(writer.get_status_changes(), bits) &&
           bits_on(scene.group->get_status_changes(), bits) &&
           bits_on(scene.participant->get_status_changes(), bits);
  };

  // The writer's listener sees the counts after the update; the change counts are reset then,
  // the bits stay.
  ZORVANE_REQUIRE(writer.set_listener(own, infrastructure::STATUS_MASK_ALL));
  ZORVANE_REQUIRE(writer.on_status_event(kPublicationMatched, writer_event(matched_event(1, 1))));
  ZORVANE_REQUIRE(log->take() == (std::vector<std::string>{"writer matched 1 1 1 1"}));
  ZORVANE_REQUIRE(bits_everywhere(kPublicationMatched));
  // The bit was still on, but the changes are already 0: the callback consumed them. This read
  // clears the bit, which gives the later matched steps a clean start.
  auto after = writer.get_publication_matched_status().value();
  ZORVANE_REQUIRE(after.total_count == 1 && after.total_count_change == 0 &&
                  after.current_count == 1 && after.current_count_change == 0);

  // All three, in order, each with the same counts; their own masks are not consulted.
  ZORVANE_REQUIRE(scene.group->set_listener(group, infrastructure::STATUS_MASK_NONE));
  ZORVANE_REQUIRE(scene.participant->set_listener(everyone, infrastructure::STATUS_MASK_NONE));
  ZORVANE_REQUIRE(writer.on_status_event(0x800, nullptr));
  ZORVANE_REQUIRE(log->take() == (std::vector<std::string>{"writer lost 1 1", "publisher lost 1 1",
                                                           "participant lost 1 1"}));
  // Without the bit in the writer's mask nobody hears it and the changes keep growing.
  ZORVANE_REQUIRE(writer.set_listener(own, StatusKind::PUBLICATION_MATCHED));
  ZORVANE_REQUIRE(writer.on_status_event(0x800, nullptr));
  ZORVANE_REQUIRE(writer.on_status_event(0x800, nullptr));
  ZORVANE_REQUIRE(log->take().empty());
  // The total is 3 by now, but the first loss was consumed by the listeners above, so the change
  // counts just the two unheard ones.
  ZORVANE_REQUIRE(writer.take_liveliness_lost_status().total_count_change == 2);
  // Incompatible type never reaches a listener, and sets 0x8 on the three conditions.
  ZORVANE_REQUIRE(writer.set_listener(own, infrastructure::STATUS_MASK_ALL));
  ZORVANE_REQUIRE(
      writer.on_status_event(0x8, writer_event(status::OfferedIncompatibleTypeStatus{})));
  ZORVANE_REQUIRE(log->take().empty());
  ZORVANE_REQUIRE(bits_everywhere(0x8));
  ZORVANE_REQUIRE(writer.get_offered_incompatible_type_status().value().total_count_change == 1);
  // Only the participant's listener: it alone is called and the change is taken.
  ZORVANE_REQUIRE(writer.remove_listener());
  // With the writer's listener removed and the publisher's set to null, the participant's recorder
  // is the one left. It still has STATUS_MASK_NONE from above and is called nevertheless.
  ZORVANE_REQUIRE(scene.group->set_listener(nullptr, infrastructure::STATUS_MASK_ALL));
  ZORVANE_REQUIRE(
      writer.on_status_event(0x20, writer_event(status::OfferedIncompatibleQosStatus{})));
  ZORVANE_REQUIRE(log->take() == (std::vector<std::string>{"participant qos 1 1"}));
  ZORVANE_REQUIRE(writer.take_offered_incompatible_qos_status().total_count_change == 0);

  // A listener that reads the status from inside: it gets the counts, and its read clears the
  // bit, which stays clear.
  ZORVANE_REQUIRE(scene.participant->set_listener(nullptr, infrastructure::STATUS_MASK_ALL));
  // Filled by the hook during the callback, to compare what a getter returns there with what the
  // callback was given.
  status::PublicationMatchedStatus inside;
  own->on_call = [&inside](DataWriter& w) { inside = w.get_publication_matched_status().value(); };
  ZORVANE_REQUIRE(writer.set_listener(own, infrastructure::STATUS_MASK_ALL));
  ZORVANE_REQUIRE(writer.on_status_event(kPublicationMatched, writer_event(matched_event(1, 2))));
  // The second match makes the total 2 and the current count 2, each with a change of 1. The
  // changes are therefore reset after the callback and not before it; otherwise the hook would
  // have read zeros.
  ZORVANE_REQUIRE(inside.total_count == 2 && inside.total_count_change == 1 &&
                  inside.current_count == 2 && inside.current_count_change == 1);
  // The writer must not raise the bit again once the callback has returned, or the read made
  // inside it would be undone.
  ZORVANE_REQUIRE(!bits_on(writer.get_status_changes(), kPublicationMatched));

  // A listener that throws: contained, and the bit is set all the same on the three
  // conditions.
  own->on_call = [](DataWriter&) { throw std::runtime_error("listener failed"); };
  // The event goes in through raise_status here, and the exception must not come out of it, since
  // it would end the body at this line.
  writer.raise_status(kPublicationMatched, writer_event(matched_event(-1, 2)));
  ZORVANE_REQUIRE(bits_everywhere(kPublicationMatched));
  // The unmatch was counted before the listener threw: the current count went from 2 to 1.
  ZORVANE_REQUIRE(writer.get_publication_matched_status().value().current_count == 1);
  return "ok";
}

TEST(DataWriterStatuses, ListenersOfWriterPublisherAndParticipant) {
  testing::run_writer_body(listener_cascade);
}

// Whether `check` holds within about `seconds`.
bool writer_becomes(const std::function<bool()>& check, int seconds = 3) {
  // Polls every 10 ms, so the default of 3 seconds means 300 rounds. The time spent in the check
  // itself comes on top.
  for (int i = 0; i < seconds * 100; ++i) {
    if (check()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A last look, for a condition that became true during the final sleep.
  return check();
}

// Uses no hand-made events: the writer's own deadline monitor and discovery between two
// participants produce them, hence the polling.
std::string deadline_and_matching() {
  auto log = std::make_shared<subscription::testing::CallLog>();
  WriterScene scene;
  ZORVANE_REQUIRE(scene.ready());

  // The writer's deadline monitor reports the instance that missed its period.
  qos::DataWriterQos watched;
  // 100 ms. One sample is written and no other follows, so the instance misses its period well
  // within the 3 seconds allowed below.
  watched.deadline.period = {0, 100'000'000};
  auto timed = scene.keyed_writer(watched).value();
  ZORVANE_REQUIRE(timed->write(keyed_square(4)));
  // Looked up after the write, to compare with the handle the monitor reports.
  const auto four = timed->lookup_instance(keyed_square(4)).value();
  ZORVANE_REQUIRE(
      writer_becomes([&] { return timed->take_offered_deadline_missed_status().total_count > 0; }));
  // The polling has already taken the status at least once. The handle of the last instance
  // survives that, unlike the change count.
  ZORVANE_REQUIRE(timed->get_offered_deadline_missed_status().value().last_instance_handle == four);
  // Its misses, and its match, would reach the publisher's and participant's listeners below.
  ZORVANE_REQUIRE(scene.group->delete_datawriter(timed));

  // A reader of the topic in a second participant: the writer, its publisher and its
  // participant hear the match in that order, and the reader is listed.
  auto own = std::make_shared<WriterRecorder>(log, "writer");
  auto group = std::make_shared<PublisherRecorder>(log, "publisher");
  auto everyone = std::make_shared<ParticipantWriterRecorder>(log, "participant");
  ZORVANE_REQUIRE(scene.group->set_listener(group, infrastructure::STATUS_MASK_ALL));
  ZORVANE_REQUIRE(scene.participant->set_listener(everyone, infrastructure::STATUS_MASK_ALL));
  // The listener is passed at creation, and the two others are in place already, so the match
  // cannot happen before somebody listens.
  auto writer = testing::make_writer(*scene.group, scene.keyed_topic, std::nullopt, own).value();
  ZORVANE_REQUIRE(writer->get_matched_subscriptions().value().empty());
  // Made only after the writer was seen to have no matched reader, so the match below must come
  // from this participant.
  entities_testing::Scene remote;
  ZORVANE_REQUIRE(remote.participant);
  auto remote_topic =
      remote.participant->create_topic("KeyedSquare", "KeyedSquare", testing::keyed_square_type(),
                                       std::nullopt, nullptr, infrastructure::STATUS_MASK_ALL);
  auto remote_subscriber = remote.subscriber();
  ZORVANE_REQUIRE(remote_topic && remote_subscriber);
  auto reader = (*remote_subscriber)
                    ->create_datareader(*remote_topic, std::nullopt, nullptr,
                                        infrastructure::STATUS_MASK_ALL);
  ZORVANE_REQUIRE(reader);
  // Discovery between the two participants may take a few announcements.
  ZORVANE_REQUIRE(
      writer_becomes([&] { return writer->get_matched_subscriptions()->size() == 1; }, 15));
  // Collects over several polls, because the reader can already be listed while the callbacks are
  // still running and each log->take() removes what it returns.
  std::vector<std::string> heard;
  ZORVANE_REQUIRE(writer_becomes([&] {
    for (auto& call : log->take()) heard.push_back(std::move(call));
    return heard.size() >= 3;
  }));
  ZORVANE_REQUIRE(heard ==
                  (std::vector<std::string>{"writer matched 1 1 1 1", "publisher matched 1 1 1 1",
                                            "participant matched 1 1 1 1"}));
  // The three listeners have consumed the changes, so the totals remain and the changes read 0.
  auto counts = writer->get_publication_matched_status().value();
  ZORVANE_REQUIRE(counts.total_count == 1 && counts.total_count_change == 0 &&
                  counts.current_count == 1 && counts.current_count_change == 0);
  const auto subscription = writer->get_matched_subscriptions().value().front();
  ZORVANE_REQUIRE(counts.last_subscription_handle == subscription);
  // The handle the writer lists for the remote reader equals the one the reader reports for
  // itself, so both sides name the same endpoint.
  ZORVANE_REQUIRE(subscription == (*reader)->get_instance_handle().value());
  ZORVANE_REQUIRE(writer->get_matched_subscription_data(subscription).value().topic_name ==
                  "KeyedSquare");
  // The writer's own handle is a valid handle but not that of a matched reader, so it is refused.
  ZORVANE_REQUIRE(fails_with(writer->get_matched_subscription_data(writer->instance_handle()),
                             DdsError::Kind::BadParameter));
  // The reader acknowledges what is written.
  ZORVANE_REQUIRE(writer->write(keyed_square(1)));
  ZORVANE_REQUIRE(writer->wait_for_acknowledgments({5, 0}));
  // The second participant is declared after the scene and is destroyed before it. Without these
  // two lines its departure could still call the publisher's and participant's listeners.
  ZORVANE_REQUIRE(scene.group->set_listener(nullptr, infrastructure::STATUS_MASK_ALL));
  ZORVANE_REQUIRE(scene.participant->set_listener(nullptr, infrastructure::STATUS_MASK_ALL));
  return "ok";
}

TEST(DataWriterStatuses, DeadlineMissesAndARealMatch) {
  testing::run_writer_body(deadline_and_matching);
}

}  // namespace
}  // namespace zorvane::dcps::publication
