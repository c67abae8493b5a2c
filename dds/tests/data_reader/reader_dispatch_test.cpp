/*
 * Sends status events to data readers by hand, through on_status_event or the function
 * status_callback returns, and checks the counters, the status bits on reader, subscriber and
 * participant, and the order of listener calls. The recorders write text lines to a shared
 * CallLog, and take() hands these over and empties it. Counters belong to the reader and keep
 * their totals across a body, so a total expected late in a body depends on the events sent before
 * it. The last body also adds a change to the history, to watch deadlines and the loss of a writer
 * act on its instance.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "common/child_process.hpp"
#include "data_reader/reader_test_support.hpp"
#include "dcps/subscription/data_reader_history.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "dcps/topic/topic.hpp"
#include "infrastructure/wait_set.hpp"
#include "subscription/reader_history_driver.hpp"
#include "transport/bridge_test_support.hpp"

namespace zorvane::dcps::subscription {
namespace {

using entities_testing::fails_with;
using infrastructure::DdsError;
using rtps::dcps_bridge::bridge_testing::run_in_private_network;
using testing::CallLog;
using testing::has_bits;
using testing::lacks_bits;
using testing::matched;
using testing::payload;
using testing::ReaderRecorder;
using testing::ReaderScene;
using testing::SubscriberRecorder;
using ::zorvane::test_support::TempDir;
namespace status = infrastructure;
namespace qos = infrastructure::qos;
using infrastructure::StatusKind;

using testing::kMatched;

// Replaces the subscriber's and the participant's listeners from inside the reader's
// listener: the chain reads each of them only once the listeners before it ran.
class ReplacingListener final : public DataReaderListener {
 public:
  // The group listener is held here until on_data_available installs it on the subscriber.
  ReplacingListener(std::shared_ptr<CallLog> log, Subscriber& subscriber,
                    domain::DomainParticipant& participant,
                    std::shared_ptr<SubscriberListener> group)
      : log_(std::move(log)),
        subscriber_(subscriber),
        participant_(participant),
        group_(std::move(group)) {}
  void on_data_available(DataReader& /*reader*/) override {
    // Logged before the listeners are swapped, so the reader's line comes first, whatever the
    // chain calls next.
    log_->add("reader data");
    (void)subscriber_.set_listener(group_, infrastructure::STATUS_MASK_NONE);
    (void)participant_.set_listener(nullptr, infrastructure::STATUS_MASK_ALL);
  }

 private:
  std::shared_ptr<CallLog> log_;
  // Plain references keep neither entity alive, so the listener may run only while both exist.
  Subscriber& subscriber_;
  domain::DomainParticipant& participant_;
  std::shared_ptr<SubscriberListener> group_;
};

// One reader without listeners takes the events, so counts and changes pile up until a getter or a
// read_reset call takes them.
std::string refused_events_and_counting() {
  ReaderScene scene;
  ZORVANE_REQUIRE(scene.ready());
  auto reader = scene.reader().value();
  const std::uint32_t lost = StatusKind::SAMPLE_LOST.to_bits();
  const std::uint32_t rejected = StatusKind::SAMPLE_REJECTED.to_bits();
  // The rows cover payloads of the wrong type, a match and a rejection that lack their own status,
  // kinds that are not a data reader's to handle, two kinds at once (0x84 is 0x80 and 0x04
  // together) and no kind at all.
  const struct {
    std::uint32_t kind;
    rtps::entities::endpoint::StatusSnapshot payload;
  } refused[] = {
      {StatusKind::DATA_AVAILABLE.to_bits(), payload(status::SampleLostStatus{})},
      {lost, payload(status::SampleLostStatus{})},
      {kMatched, nullptr},
      {rejected, payload(status::SampleLostStatus{})},
      {0x200, nullptr},
      {0x2, nullptr},
      {0x84, payload(status::RequestedDeadlineMissedStatus{})},
      {0, nullptr},
  };
  for (const auto& event : refused) {
    ZORVANE_REQUIRE(fails_with(reader->on_status_event(event.kind, event.payload),
                               DdsError::Kind::BadParameter));
  }
  // A refused event must leave no trace: no bit set, and the lost record still equal to a fresh
  // one.
  ZORVANE_REQUIRE(reader->get_status_changes().value().to_bits() == 0);
  ZORVANE_REQUIRE(reader->read_reset_sample_lost_status() == status::SampleLostStatus{});

  // Without any listener the changes keep counting; the bit is on all three conditions.
  ZORVANE_REQUIRE(reader->on_status_event(kMatched, payload(matched(-1, 1))));
  auto after_unmatch = reader->read_reset_subscription_matched_status();
  // An unmatch with nothing matched: the current count stops at 0 while its change goes down to
  // -1, and the total does not move.
  ZORVANE_REQUIRE(after_unmatch.current_count == 0 && after_unmatch.current_count_change == -1);
  ZORVANE_REQUIRE(after_unmatch.total_count == 0 && after_unmatch.total_count_change == 0);
  ZORVANE_REQUIRE(reader->on_status_event(kMatched, payload(matched(1, 1))));
  ZORVANE_REQUIRE(reader->on_status_event(kMatched, payload(matched(1, 2))));
  // The read above reset the changes, so the two matches since then give 2 for the counts and for
  // the changes.
  auto two = reader->get_subscription_matched_status().value();
  ZORVANE_REQUIRE(two.total_count == 2 && two.total_count_change == 2 && two.current_count == 2 &&
                  two.current_count_change == 2);
  ZORVANE_REQUIRE(two.last_publication_handle == testing::writer_handle(2));
  // The getter cleared the reader's bit and the subscriber's and participant's.
  ZORVANE_REQUIRE(lacks_bits(reader->get_status_changes(), kMatched));
  // A second read keeps the total of 2 and finds the changes back at 0.
  auto again = reader->get_subscription_matched_status().value();
  ZORVANE_REQUIRE(again.total_count == 2 && again.total_count_change == 0 &&
                  again.current_count_change == 0);

  // Payload counts never reach the record; the lost counter reads 3, 3 then 3, 0.
  status::SampleRejectedStatus reason;
  // The total in the payload is left at its default. The reader counts by itself, one for each
  // event, and takes the reason from the payload.
  reason.total_count_change = 1;
  reason.last_reason = status::SampleRejectedStatusKind::RejectedBySamplesPerInstanceLimit;
  ZORVANE_REQUIRE(reader->on_status_event(rejected, payload(reason)));
  ZORVANE_REQUIRE(reader->on_status_event(rejected, payload(reason)));
  auto rejections = reader->get_sample_rejected_status().value();
  ZORVANE_REQUIRE(rejections.total_count == 2 && rejections.total_count_change == 2);
  ZORVANE_REQUIRE(rejections.last_reason == reason.last_reason);
  // A lost sample comes without a payload and counts as one.
  for (int i = 0; i < 3; ++i) ZORVANE_REQUIRE(reader->on_status_event(lost, nullptr));
  auto first = reader->get_sample_lost_status().value();
  auto second = reader->get_sample_lost_status().value();
  ZORVANE_REQUIRE(first.total_count == 3 && first.total_count_change == 3);
  ZORVANE_REQUIRE(second.total_count == 3 && second.total_count_change == 0);

  // Incompatible QoS replaces the policies list; the getter does not empty it.
  status::RequestedIncompatibleQosStatus incompatible;
  incompatible.last_policy_id = status::QosPolicyId::Reliability;
  incompatible.policies = {{status::QosPolicyId::Reliability, 2}};
  ZORVANE_REQUIRE(reader->on_status_event(0x40, payload(incompatible)));
  // Read twice, because a getter that moved the list out would pass the first round and fail the
  // second.
  for (int i = 0; i < 2; ++i) {
    auto policies = reader->get_requested_incompatible_qos_status().value();
    ZORVANE_REQUIRE(policies.policies == incompatible.policies);
    ZORVANE_REQUIRE(policies.last_policy_id == status::QosPolicyId::Reliability);
  }

  // Liveliness counts never go below 0, the changes do.
  status::LivelinessChangedStatus gone;
  // No writer was alive before, so a plain sum would give an alive count of -1.
  gone.alive_count_change = -1;
  gone.last_publication_handle = testing::writer_handle(1);
  ZORVANE_REQUIRE(reader->on_status_event(0x1000, payload(gone)));
  auto liveliness = reader->get_liveliness_changed_status().value();
  ZORVANE_REQUIRE(liveliness.alive_count == 0 && liveliness.alive_count_change == -1);

  // A deleted reader still counts, then refuses; events of a reader that is gone are dropped.
  ZORVANE_REQUIRE(scene.subscriber->delete_datareader(reader));
  // The order inside the reader matters here: the event is counted before the deletion is noticed,
  // so the record goes from 3 to 4 although the call fails.
  ZORVANE_REQUIRE(
      fails_with(reader->on_status_event(lost, nullptr), DdsError::Kind::AlreadyDeleted));
  // The read_reset call still answers on a deleted reader, whereas the public getter below
  // refuses.
  ZORVANE_REQUIRE(reader->read_reset_sample_lost_status().total_count == 4);
  ZORVANE_REQUIRE(fails_with(reader->on_status_event(StatusKind::DATA_AVAILABLE.to_bits(), nullptr),
                             DdsError::Kind::AlreadyDeleted));
  ZORVANE_REQUIRE(fails_with(reader->get_sample_lost_status(), DdsError::Kind::AlreadyDeleted));
  // Fetched while the reader can still be asked. After the pointer is cleared, calling it must
  // neither fail nor need the reader.
  auto callback = reader->status_callback();
  reader = nullptr;
  (*callback)(lost, nullptr);
  return "ok";
}

TEST(DataReaderDispatch, RefusedEventsCountsClampsAndResets) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(
      run_in_private_network({}, dir.path(), refused_events_and_counting));
}

// One reader goes through the whole body, and its lost-sample total grows from step to step: 2
// without a listener called, 3 with all levels, 4 with the subscriber alone.
std::string listener_chain() {
  auto log = std::make_shared<CallLog>();
  ReaderScene scene;
  ZORVANE_REQUIRE(scene.ready());
  auto own = std::make_shared<ReaderRecorder>(log, "reader");
  auto reader = scene.reader(std::nullopt, own).value();
  // Lambdas, so that each check reads the bits as they are at that moment.
  const auto subscriber_bits = [&] { return scene.subscriber->get_status_changes(); };
  const auto participant_bits = [&] { return scene.participant->get_status_changes(); };

  // The reader's listener sees (1,1,1,1) then (2,1,2,1); each time the record is reset and the
  // reader's bit cleared, the parents' bits stay.
  ZORVANE_REQUIRE(reader->on_status_event(kMatched, payload(matched(1, 1))));
  ZORVANE_REQUIRE(reader->on_status_event(kMatched, payload(matched(1, 2))));
  // The second line shows totals of 2 with changes of 1, because the first call had already reset
  // the changes.
  ZORVANE_REQUIRE(log->take() ==
                  (std::vector<std::string>{"reader matched 1 1 1 1", "reader matched 2 1 2 1"}));
  ZORVANE_REQUIRE(lacks_bits(reader->get_status_changes(), kMatched));
  ZORVANE_REQUIRE(has_bits(subscriber_bits(), kMatched) && has_bits(participant_bits(), kMatched));
  // The listener call has used up the change, so nothing is left here for a reader of the record.
  auto reset = reader->read_reset_subscription_matched_status();
  ZORVANE_REQUIRE(reset.total_count == 2 && reset.total_count_change == 0);

  // A mask without the kind: no listener, the changes keep growing, the bit stays.
  auto group = std::make_shared<SubscriberRecorder>(log, "subscriber");
  auto everyone = std::make_shared<testing::ParticipantRecorder>(log, "participant");
  ZORVANE_REQUIRE(scene.subscriber->set_listener(group, infrastructure::STATUS_MASK_NONE));
  ZORVANE_REQUIRE(scene.participant->set_listener(everyone, infrastructure::STATUS_MASK_NONE));
  // The reader's own mask now lets through data available only, which silences the whole chain for
  // lost samples.
  ZORVANE_REQUIRE(reader->set_listener(own, StatusKind::DATA_AVAILABLE));
  ZORVANE_REQUIRE(reader->on_status_event(0x80, nullptr));
  ZORVANE_REQUIRE(reader->on_status_event(0x80, nullptr));
  ZORVANE_REQUIRE(log->take().empty());
  ZORVANE_REQUIRE(has_bits(reader->get_status_changes(), 0x80));
  // Takes the two pending changes, so the next event shows a total of 3 with a change of 1.
  ZORVANE_REQUIRE(reader->read_reset_sample_lost_status().total_count_change == 2);

  // With the mask, all three levels are called in order (their own masks are not consulted).
  ZORVANE_REQUIRE(reader->set_listener(own, infrastructure::STATUS_MASK_ALL));
  // The subscriber and the participant still have mask NONE from above, yet they are called: the
  // reader's mask decides for the chain.
  ZORVANE_REQUIRE(reader->on_status_event(0x80, nullptr));
  ZORVANE_REQUIRE(log->take() == (std::vector<std::string>{"reader lost 3 1", "subscriber lost 3 1",
                                                           "participant lost 3 1"}));
  // Incompatible type calls none of them.
  ZORVANE_REQUIRE(
      reader->on_status_event(0x10, payload(status::RequestedIncompatibleTypeStatus{})));
  // The mask is ALL and three listeners are in place, so the silence comes from the kind itself.
  ZORVANE_REQUIRE(log->take().empty());
  ZORVANE_REQUIRE(has_bits(reader->get_status_changes(), 0x10) &&
                  has_bits(subscriber_bits(), 0x10) && has_bits(participant_bits(), 0x10));
  ZORVANE_REQUIRE(reader->read_reset_requested_incompatible_type_status().total_count_change == 1);

  // Only the subscriber's listener: it is called and the status is reset.
  ZORVANE_REQUIRE(reader->clear_listener());
  // Clearing the listener leaves the mask as it was, which is what lets the next event reach the
  // subscriber.
  ZORVANE_REQUIRE(reader->current_mask() == infrastructure::STATUS_MASK_ALL);
  ZORVANE_REQUIRE(scene.participant->set_listener(nullptr, infrastructure::STATUS_MASK_ALL));
  ZORVANE_REQUIRE(reader->on_status_event(0x80, nullptr));
  ZORVANE_REQUIRE(log->take() == (std::vector<std::string>{"subscriber lost 4 1"}));
  // A listener at any level is enough for the reset; the reader does not need one of its own.
  ZORVANE_REQUIRE(reader->read_reset_sample_lost_status().total_count_change == 0);
  ZORVANE_REQUIRE(lacks_bits(reader->get_status_changes(), 0x80));
  // The mask with no listener anywhere: nothing called, nothing reset.
  ZORVANE_REQUIRE(scene.subscriber->set_listener(nullptr, infrastructure::STATUS_MASK_ALL));
  ZORVANE_REQUIRE(reader->on_status_event(0x80, nullptr));
  // The change of 1 is still there, since no listener has taken it.
  ZORVANE_REQUIRE(reader->read_reset_sample_lost_status().total_count_change == 1);

  // New data: the reader's listener even with mask 0, then the subscriber's data and readers
  // callbacks, then the participant's; 0x400 on the reader, 0x600 on the parents.
  ZORVANE_REQUIRE(reader->set_listener(own, infrastructure::STATUS_MASK_NONE));
  ZORVANE_REQUIRE(scene.subscriber->set_listener(group, infrastructure::STATUS_MASK_NONE));
  ZORVANE_REQUIRE(scene.participant->set_listener(everyone, infrastructure::STATUS_MASK_NONE));
  status::WaitSet waitset;
  ZORVANE_REQUIRE(waitset.attach_condition(reader->get_statuscondition().value()));
  // The wait blocks, so it gets a thread of its own, and the short sleep gives it time to start
  // before the data event. The timeout of five seconds keeps a missed wake-up from hanging the
  // test.
  auto woken = std::async(std::launch::async, [&] { return waitset.wait({5, 0}); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  (*reader->status_callback())(StatusKind::DATA_AVAILABLE.to_bits(), nullptr);
  ZORVANE_REQUIRE(woken.get().has_value());
  ZORVANE_REQUIRE(log->take() ==
                  (std::vector<std::string>{"reader data", "subscriber data", "subscriber readers",
                                            "participant data", "participant readers"}));
  // Unlike the counted statuses, new data keeps its bit after the listeners ran; it is cleared by
  // hand below.
  ZORVANE_REQUIRE(has_bits(reader->get_status_changes(), 0x400));
  // 0x600 is 0x400, data available, together with 0x200, data on readers, which the parents carry
  // in addition.
  ZORVANE_REQUIRE(has_bits(subscriber_bits(), 0x600) && has_bits(participant_bits(), 0x600));
  ZORVANE_REQUIRE(reader->set_data_available_changed(false));
  ZORVANE_REQUIRE(lacks_bits(reader->get_status_changes(), 0x400));
  // Clearing the flag on the reader takes both bits off both parents.
  ZORVANE_REQUIRE(lacks_bits(subscriber_bits(), 0x600) && lacks_bits(participant_bits(), 0x600));
  // The match bit from the start of this body is still set: neither the read_reset call nor the
  // clearing above touches other bits of the participant.
  ZORVANE_REQUIRE(has_bits(participant_bits(), kMatched));
  // Listeners replaced by the reader's own: the new subscriber's is called, the participant's
  // removed one is not.
  ZORVANE_REQUIRE(scene.subscriber->set_listener(nullptr, infrastructure::STATUS_MASK_ALL));
  ZORVANE_REQUIRE(reader->set_listener(
      std::make_shared<ReplacingListener>(log, *scene.subscriber, *scene.participant, group),
      infrastructure::STATUS_MASK_NONE));
  (*reader->status_callback())(StatusKind::DATA_AVAILABLE.to_bits(), nullptr);
  // Three lines instead of five: the participant's recorder was removed before the chain got to
  // it.
  ZORVANE_REQUIRE(log->take() == (std::vector<std::string>{"reader data", "subscriber data",
                                                           "subscriber readers"}));

  // The subscriber gone: the reader's bit is set, then the error; no listener is called.
  ZORVANE_REQUIRE(scene.participant->set_listener(nullptr, infrastructure::STATUS_MASK_ALL));
  // With a listener and a full mask in place, the empty log at the end cannot be blamed on the
  // reader's settings.
  ZORVANE_REQUIRE(reader->set_listener(own, infrastructure::STATUS_MASK_ALL));
  // Clears the lost-sample bit an earlier step left on, so that finding it set below is the work
  // of the new event.
  ZORVANE_REQUIRE(reader->trigger_status(StatusKind::SAMPLE_LOST, false));
  std::weak_ptr<Subscriber> weak_subscriber = scene.subscriber;
  scene.subscriber = nullptr;
  // Confirms that the scene held the last strong reference, and so that the reader does not keep
  // its subscriber alive.
  ZORVANE_REQUIRE(weak_subscriber.expired());
  auto lost = reader->on_status_event(0x80, nullptr);
  // The event fails as a whole, but the reader's own bit is set before the subscriber is looked
  // up.
  ZORVANE_REQUIRE(!lost && lost.error().message() == "Subscriber reference is invalid or expired");
  ZORVANE_REQUIRE(has_bits(reader->get_status_changes(), 0x80));
  ZORVANE_REQUIRE(log->take().empty());
  return "ok";
}

TEST(DataReaderDispatch, ListenerChainMasksResetsDataAvailableAndLostSubscriber) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), listener_chain));
}

// The kinds that reach into the history: a writer that loses its liveliness leaves the
// instances it wrote, and the deadline monitor reports an instance left without updates.
std::string history_paths() {
  auto log = std::make_shared<CallLog>();
  ReaderScene scene;
  ZORVANE_REQUIRE(scene.ready());
  auto own = std::make_shared<ReaderRecorder>(log, "reader");
  qos::DataReaderQos watched;
  // A period of 100 ms, short enough for the monitor to report within the polling below.
  watched.deadline.period = infrastructure::Duration{0, 100'000'000};
  auto reader = scene.reader(watched, own).value();
  const auto change = test_support::stamped({.sn = 1, .instance = 1, .writer = 1});
  {
    // The cell is locked for this block only, so the steps after it run with the lock released.
    auto locked = reader->history_cell()->lock();
    auto added = DataReaderHistory::in(locked).add_change(change, true);
    // Two separate outcomes: the call may fail, or it may succeed and still refuse the change.
    ZORVANE_REQUIRE(added && !added->refused);
  }
  const auto instance = change->instance_handle;
  ZORVANE_REQUIRE(reader->instance_states().at(instance) ==
                  infrastructure::InstanceStateKind::ALIVE_INSTANCE_STATE);

  // Missed deadlines of the instance arrive from the monitor's thread.
  auto missed = [&] {
    // Each poll empties the log, so it looks at new lines only; rfind from position 0 is a test
    // for the prefix.
    for (const auto& call : log->take()) {
      if (call.rfind("reader deadline", 0) == 0) return true;
    }
    return false;
  };
  bool seen = false;
  // Polls up to 100 times 20 ms, about 2 seconds or twenty deadline periods, and stops at the
  // first report.
  for (int i = 0; i < 100 && !seen; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    seen = missed();
  }
  ZORVANE_REQUIRE(seen);
  // The record names the last instance even after listener calls have reset its changes.
  ZORVANE_REQUIRE(reader->read_reset_requested_deadline_missed_status().last_instance_handle ==
                  instance);
  // From here on the checks read the records and the instance states, so the recorder is no longer
  // needed.
  ZORVANE_REQUIRE(reader->set_listener(nullptr, infrastructure::STATUS_MASK_ALL));

  // Alive to not alive: the writer leaves the instance, which has no writer left; back alive,
  // no instance changes.
  status::LivelinessChangedStatus up;
  up.alive_count_change = 1;
  // Must be built from the guid of the writer that wrote the change; the loss is applied to the
  // instances of the writer this handle names.
  up.last_publication_handle = types::InstanceHandle::from_guid(change->writer_guid);
  // The three events move the pair of alive and not alive from 0, 0 to 1, 0, then to 0, 1 and back
  // to 1, 0.
  auto lost = up;
  lost.alive_count_change = -1;
  lost.not_alive_count_change = 1;
  auto back = up;
  back.not_alive_count_change = -1;
  ZORVANE_REQUIRE(reader->on_status_event(0x1000, payload(up)));
  ZORVANE_REQUIRE(reader->on_status_event(0x1000, payload(lost)));
  // The instance had this one writer, so losing it leaves the instance with none.
  ZORVANE_REQUIRE(reader->instance_states().at(instance) ==
                  infrastructure::InstanceStateKind::NOT_ALIVE_NO_WRITERS_INSTANCE_STATE);
  auto counts = reader->read_reset_liveliness_changed_status();
  ZORVANE_REQUIRE(counts.alive_count == 0 && counts.not_alive_count == 1);
  ZORVANE_REQUIRE(reader->on_status_event(0x1000, payload(back)));
  // Being alive again does not register the writer with the instance, so its state stays as it was
  // while the counts move back.
  ZORVANE_REQUIRE(reader->instance_states().at(instance) ==
                  infrastructure::InstanceStateKind::NOT_ALIVE_NO_WRITERS_INSTANCE_STATE);
  counts = reader->read_reset_liveliness_changed_status();
  ZORVANE_REQUIRE(counts.alive_count == 1 && counts.not_alive_count == 0);
  return "ok";
}

TEST(DataReaderDispatch, LivelinessRemovesTheWriterAndDeadlinesAreReported) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), history_paths));
}

}  // namespace
}  // namespace zorvane::dcps::subscription
