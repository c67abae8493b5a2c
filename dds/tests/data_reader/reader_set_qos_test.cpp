/*
 * Follows set_qos() on readers that are enabled, not yet enabled, builtin or deleted, and then
 * follows accepted changes to where they take effect. Tables of named edits drive the first two
 * bodies: a refusal starts from a fresh copy of the original QoS, while accepted changes pile up
 * on one QoS, so their order matters. Later bodies look at the announcement through a second
 * participant, at the deadline monitor and at the kept samples. The deadline bodies share
 * DeadlineRecorder, which the listener calls fill and the bodies poll under one mutex.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "builtin/topic/subscription_builtin_topic_data.hpp"
#include "common/child_process.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "sample_access/sample_access_support.hpp"
#include "transport/bridge_test_support.hpp"

namespace zorvane::dcps::subscription {
namespace {

using namespace access_testing;
using infrastructure::Duration;
using infrastructure::kDurationInfinite;
using rtps::dcps_bridge::bridge_testing::run_in_private_network;
using rtps::dcps_bridge::bridge_testing::within;
using std::chrono::milliseconds;
using ::zorvane::test_support::TempDir;
namespace qos = infrastructure::qos;

using QosEdit = std::function<void(qos::DataReaderQos&)>;

// An edit changes a QoS in place, so a row can be applied to whatever starting QoS the body has
// built. The name is there for the failure text.
struct QosRow {
  const char* name;
  QosEdit edit;
};

// Rows of a table share one line of code, so the result must name the row, for example "failed:
// refused (durability)".
std::string failed_row(const char* what, const char* row) {
  return std::string("failed: ") + what + " (" + row + ")";
}

// The subscription the reader's participant announces for it.
std::optional<zorvane::builtin::topic::SubscriptionBuiltinTopicData> announced(
    const domain::DomainParticipant& participant, const DataReader& reader) {
  // An unavailable RTPS participant and a subscription that is not known both give an empty
  // result, so a caller that polls can simply try again.
  auto rtps = participant.get_rtps_participant();
  if (!rtps) return std::nullopt;
  return (*rtps)->local_endpoints().subscription(reader.topic_name(), reader.guid());
}

std::string set_qos_rules() {
  testing::ReaderScene scene;
  ZORVANE_REQUIRE(scene.ready());
  auto reader = scene.reader().value();
  // The starting point of each refusal row, and the value the reader must still hold after it.
  const qos::DataReaderQos original = reader->get_qos().value();

  // Refused, and nothing stored: unsupported values before their consistency, inconsistent
  // values, then changes of what an enabled reader keeps for its life.
  const struct {
    QosRow row;
    DdsError::Kind refused;
  } refusals[] = {
      {{"latency budget, inconsistent too",
        [](auto& q) {
          // Two faults at once: the budget is unsupported, and 10 samples with an unlimited count
          // per instance is inconsistent, as a later row shows by itself. The answer Unsupported
          // proves which check comes first.
          q.latency_budget.duration = {0, 1};
          q.resource_limits.max_samples = 10;
        }},
       DdsError::Kind::Unsupported},
      {{"heartbeat suppression",
        [](auto& q) {
          q.reader_reliability_extension.heartbeat_suppression_duration = {1, 0};
        }},
       DdsError::Kind::Unsupported},
      {{"max samples below per instance",
        [](auto& q) {
          // The total of 10 could not hold the 20 samples that one instance is allowed.
          q.resource_limits.max_samples = 10;
          q.resource_limits.max_samples_per_instance = 20;
        }},
       DdsError::Kind::InconsistentPolicy},
      {{"max samples, per instance unlimited", [](auto& q) { q.resource_limits.max_samples = 10; }},
       DdsError::Kind::InconsistentPolicy},
      {{"depth above per instance",
        [](auto& q) {
          // A depth of 10 asks for more samples than the 5 an instance may keep.
          q.resource_limits.max_samples_per_instance = 5;
          q.history.kind = qos::HistoryQosPolicyKind::keep_last(10);
        }},
       DdsError::Kind::InconsistentPolicy},
      {{"deadline below separation",
        [](auto& q) {
          // Samples let through at most every 2 seconds could never meet a deadline of 1 second.
          q.deadline.period = {1, 0};
          q.time_based_filter.minimum_separation = {2, 0};
        }},
       DdsError::Kind::InconsistentPolicy},
      {{"infinite separation, finite deadline",
        [](auto& q) {
          q.deadline.period = {1, 0};
          q.time_based_filter.minimum_separation = kDurationInfinite;
        }},
       DdsError::Kind::InconsistentPolicy},
      {{"reliability kind",
        [](auto& q) { q.reliability.kind = qos::ReliabilityQosPolicyKind::Reliable; }},
       DdsError::Kind::ImmutablePolicy},
      {{"max blocking time",
        [](auto& q) {
          // The kind stays as it was: a new blocking time alone already counts as a change of the
          // reliability policy.
          q.reliability.max_blocking_time = {2, 0};
        }},
       DdsError::Kind::ImmutablePolicy},
      {{"keep last depth",
        [](auto& q) { q.history.kind = qos::HistoryQosPolicyKind::keep_last(2); }},
       DdsError::Kind::ImmutablePolicy},
      {{"history strict", [](auto& q) { q.history.strict = !q.history.strict; }},
       DdsError::Kind::ImmutablePolicy},
      {{"durability",
        [](auto& q) { q.durability.kind = qos::DurabilityQosPolicyKind::TransientLocal; }},
       DdsError::Kind::ImmutablePolicy},
      {{"ownership", [](auto& q) { q.ownership.kind = qos::OwnershipQosPolicyKind::Exclusive; }},
       DdsError::Kind::ImmutablePolicy},
      {{"liveliness lease",
        [](auto& q) {
          q.liveliness.lease_duration = {3, 0};
        }},
       DdsError::Kind::ImmutablePolicy},
      {{"resource limit", [](auto& q) { q.resource_limits.max_instances = 7; }},
       DdsError::Kind::ImmutablePolicy},
      {{"destination order",
        [](auto& q) {
          q.destination_order.kind = qos::DestinationOrderQosPolicyKind::BySourceTimestamp;
        }},
       DdsError::Kind::ImmutablePolicy},
      {{"data representation",
        [](auto& q) {
          q.data_representation.value = {qos::DataRepresentationId::Xcdr2DataRepresentation};
        }},
       DdsError::Kind::ImmutablePolicy},
      {{"reliability extension",
        [](auto& q) {
          // This field is supported, unlike the suppression duration in the same policy, so the
          // refusal is ImmutablePolicy here and not Unsupported.
          q.reader_reliability_extension.heartbeat_response_delay = {0, 7};
        }},
       DdsError::Kind::ImmutablePolicy},
  };
  // The rows that expect ImmutablePolicy must be supported and consistent in themselves, or one of
  // the earlier checks would answer first. Keep this in mind when adding a row.
  for (const auto& [row, kind] : refusals) {
    qos::DataReaderQos next = original;
    row.edit(next);
    if (!fails_with(reader->set_qos(next), kind)) return failed_row("refused", row.name);
    // The whole QoS is compared, so a refusal that had already stored part of the change would
    // show.
    if (!(reader->get_qos().value() == original)) return failed_row("unchanged", row.name);
  }
  // KeepAll depths are no part of the history policy; an infinite deadline allows any
  // separation.
  qos::DataReaderQos keep_all = original;
  keep_all.history.kind = qos::HistoryQosPolicyKind::keep_all();
  // This subscriber leaves its readers disabled. It serves both the KeepAll reader, enabled by
  // hand, and the reader that must stay disabled for a while.
  qos::SubscriberQos holding;
  holding.entity_factory.autoenable_created_entities = false;
  auto held =
      scene.participant->create_subscriber(holding, nullptr, infrastructure::STATUS_MASK_ALL);
  ZORVANE_REQUIRE(held);
  auto all =
      (*held)->create_datareader(scene.topic, keep_all, nullptr, infrastructure::STATUS_MASK_ALL);
  // Enabled before the change, so that the set_qos() below has to pass the immutable check.
  ZORVANE_REQUIRE(all && (*all)->enable());
  // On this enabled reader a compared depth would be refused, as the "keep last depth" row is.
  keep_all.history.kind.depth = 55;
  keep_all.time_based_filter.minimum_separation = {2, 0};
  ZORVANE_REQUIRE((*all)->set_qos(keep_all));

  // Not enabled: every consistent QoS is stored and succeeds; enabling announces the last.
  auto disabled = (*held)->create_datareader(scene.topic, std::nullopt, nullptr,
                                             infrastructure::STATUS_MASK_ALL);
  // On an enabled reader the history and reliability edits below would be refused as immutable.
  ZORVANE_REQUIRE(disabled && !(*disabled)->is_enabled());
  const QosRow accepted[] = {
      {"both limits unlimited, deep history",
       [](auto& q) { q.history.kind = qos::HistoryQosPolicyKind::keep_last(100); }},
      {"keep all under a per-instance limit",
       [](auto& q) {
         // The limit of 5 is consistent only because the same edit turns to KeepAll: the depth of
         // 100 from the row before would exceed it.
         q.resource_limits.max_samples_per_instance = 5;
         q.history.kind = qos::HistoryQosPolicyKind::keep_all();
       }},
      {"reliable, with user data",
       [](auto& q) {
         // Drops the limit of the row before; the KeepAll history stays, as the edits build on one
         // another.
         q.resource_limits = {};
         q.reliability.kind = qos::ReliabilityQosPolicyKind::Reliable;
         q.user_data.value = {9};
       }},
  };
  // Carried from row to row, so after the loop it holds the result of all the edits.
  qos::DataReaderQos stored = original;
  for (const auto& row : accepted) {
    row.edit(stored);
    if (!(*disabled)->set_qos(stored)) return failed_row("accepted", row.name);
    if (!((*disabled)->get_qos().value() == stored)) return failed_row("stored", row.name);
  }
  // Three successful set_qos() calls have announced nothing, because the reader has no RTPS side
  // yet.
  ZORVANE_REQUIRE(!announced(*scene.participant, **disabled));
  ZORVANE_REQUIRE((*disabled)->enable());
  const auto subscription = announced(*scene.participant, **disabled);
  // The 9 and the Reliable kind checked next both come from the last row, so the announcement was
  // built from the stored QoS and not from the one given at creation.
  ZORVANE_REQUIRE(subscription && subscription->user_data.value == std::vector<std::uint8_t>{9});
  ZORVANE_REQUIRE(subscription->reliability.kind == qos::ReliabilityQosPolicyKind::Reliable);

  // A builtin reader refuses, deleted or not; a deleted reader refuses.
  auto builtin = scene.participant->get_builtin_subscriber().value()->builtin_readers().front();
  // The reader is given its own QoS back, so the refusal cannot come from any value in it.
  ZORVANE_REQUIRE(
      fails_with(builtin->set_qos(builtin->get_qos().value()), DdsError::Kind::PreconditionNotMet));
  ZORVANE_REQUIRE(scene.subscriber->delete_datareader(reader));
  // The original QoS would change nothing on a live reader, so the deletion is what gets refused.
  // The shared pointer held here keeps the object callable.
  ZORVANE_REQUIRE(fails_with(reader->set_qos(original), DdsError::Kind::AlreadyDeleted));
  builtin->mark_deleted();
  // Still PreconditionNotMet and not AlreadyDeleted: being builtin is decided before being
  // deleted.
  ZORVANE_REQUIRE(fails_with(builtin->set_qos(original), DdsError::Kind::PreconditionNotMet));
  return "ok";
}

TEST(DataReaderSetQos, RefusalsAndWhatAReaderNotEnabledStores) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), set_qos_rules));
}

// A QoS change of an enabled reader reaches the other participants by SEDP.
std::string changes_are_announced() {
  testing::ReaderScene scene;
  ZORVANE_REQUIRE(scene.ready());
  auto reader = scene.reader().value();
  auto other = domain::testing::make_participant(*scene.factory);
  // The second participant takes part in discovery only once it is enabled.
  ZORVANE_REQUIRE(other && other->enable());
  const auto seen = [&] { return announced(*other, *reader); };
  // The first announcement has to arrive before anything changes. Otherwise the new values could
  // travel with it, and no update would be tested.
  ZORVANE_REQUIRE(within(milliseconds(15000), [&] { return seen().has_value(); }));

  const struct {
    QosRow row;
    // Looks just at the field its own row changed; what earlier rows changed is checked once after
    // the loop.
    std::function<bool(const zorvane::builtin::topic::SubscriptionBuiltinTopicData&)> carried;
  } changes[] = {
      {{"user data",
        [](auto& q) {
          q.user_data.value = {1, 2, 3};
        }},
       [](const auto& s) {
         return s.user_data.value == std::vector<std::uint8_t>{1, 2, 3};
       }},
      {{"deadline",
        [](auto& q) {
          q.deadline.period = {5, 0};
        }},
       [](const auto& s) {
         return s.deadline.period == Duration{5, 0};
       }},
      {{"time-based filter",
        [](auto& q) {
          // The edits add up, so this separation of 1 second is checked against the deadline of 5
          // seconds from the row before and stays consistent with it.
          q.time_based_filter.minimum_separation = {1, 0};
        }},
       [](const auto& s) {
         return s.time_based_filter.minimum_separation == Duration{1, 0};
       }},
  };
  // Starts from the stored QoS and keeps every edit, so that the last announcement must carry the
  // user data of the first row as well.
  qos::DataReaderQos next = reader->get_qos().value();
  for (const auto& change : changes) {
    const QosRow& row = change.row;
    row.edit(next);
    if (!reader->set_qos(next)) return failed_row("set", row.name);
    if (!(reader->get_qos().value() == next)) return failed_row("stored", row.name);
    // Discovery data arrives some time after set_qos() has returned, so the lookup is repeated
    // until the row's value shows up.
    const bool arrived = within(milliseconds(15000), [&] {
      const auto data = seen();
      return data && change.carried(*data);
    });
    if (!arrived) return failed_row("announced", row.name);
  }
  // The earlier changes went along with the later ones.
  ZORVANE_REQUIRE((seen()->user_data.value == std::vector<std::uint8_t>{1, 2, 3}));
  return "ok";
}

TEST(DataReaderSetQos, ChangesOfAnEnabledReaderAreAnnounced) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), changes_are_announced));
}

// The instances each missed deadline named.
class DeadlineRecorder final : public DataReaderListener {
 public:
  void on_requested_deadline_missed(
      DataReader& /*reader*/, const infrastructure::RequestedDeadlineMissedStatus& s) override {
    // Misses may be reported while the test body is polling, so both methods take the lock.
    std::lock_guard lock(mutex_);
    // One entry for each call, repeats included: the length of the list is the number of misses,
    // and the number of equal handles is the count for one instance.
    missed_.push_back(s.last_instance_handle);
  }
  // Returns a copy, which can be walked without the lock. Each call gives a new one, so a begin
  // and an end must come from the same call.
  std::vector<InstanceHandle> missed() {
    std::lock_guard lock(mutex_);
    return missed_;
  }

 private:
  std::mutex mutex_;
  std::vector<InstanceHandle> missed_;
};

// The recorder of the scene's reader, installed as its listener; none when that fails.
std::shared_ptr<DeadlineRecorder> record_deadlines(AccessScene& scene) {
  auto recorder = std::make_shared<DeadlineRecorder>();
  // The order of the test matters: scene.reader is used only once the scene is known to be ready.
  if (!scene.ready() || !scene.reader->set_listener(recorder, infrastructure::STATUS_MASK_ALL)) {
    return nullptr;
  }
  return recorder;
}

std::string deadline_follows_set_qos() {
  AccessScene scene;
  // The recorder is installed before any deadline is set, so the first miss is seen too.
  auto recorder = record_deadlines(scene);
  ZORVANE_REQUIRE(recorder);
  DataReader& reader = *scene.reader;
  // The third argument counts up with the changes and the last one picks the instance. Instance 1
  // is made alive and stays so; instance 2 is made alive and then disposed.
  ZORVANE_REQUIRE(scene.deliver(scene.change(ChangeKind::Alive, 1, 1, 1)));
  ZORVANE_REQUIRE(scene.deliver(scene.change(ChangeKind::Alive, 1, 2, 2)));
  ZORVANE_REQUIRE(scene.deliver(scene.change(ChangeKind::NotAliveDisposed, 1, 3, 2)));

  // Made: the alive instance misses, the disposed one is not watched.
  qos::DataReaderQos q = reader.get_qos().value();
  // A tenth of a second. Three misses of the one watched instance then take about 0.3 seconds, far
  // below the 15 second limit.
  q.deadline.period = {0, 100'000'000};
  ZORVANE_REQUIRE(reader.set_qos(q));
  ZORVANE_REQUIRE(within(milliseconds(15000), [&] { return recorder->missed().size() >= 3; }));
  // A single miss of the disposed instance 2 would fail this.
  for (const auto& handle : recorder->missed()) ZORVANE_REQUIRE(handle == scene.handle_of(1));
  // Replaced: the misses go on, an instance alive since is watched too.
  ZORVANE_REQUIRE(scene.deliver(scene.change(ChangeKind::Alive, 1, 4, 3)));
  q.deadline.period = {0, 50'000'000};
  ZORVANE_REQUIRE(reader.set_qos(q));
  // Read after the new period is set, so a miss of instance 3 recorded earlier, under the old
  // period, does not count.
  const std::size_t before = recorder->missed().size();
  ZORVANE_REQUIRE(within(milliseconds(15000), [&] {
    // One copy for both iterators, since two calls to missed() would give iterators into different
    // vectors.
    const auto missed = recorder->missed();
    return std::set<InstanceHandle>(missed.begin() + static_cast<std::ptrdiff_t>(before),
                                    missed.end())
        .contains(scene.handle_of(3));
  }));
  // Stopped.
  q.deadline.period = kDurationInfinite;
  ZORVANE_REQUIRE(reader.set_qos(q));
  const std::size_t settled = recorder->missed().size();
  // 400 milliseconds are eight periods of 50, so a monitor still running would have added to the
  // list.
  std::this_thread::sleep_for(milliseconds(400));
  ZORVANE_REQUIRE(recorder->missed().size() == settled);
  return "ok";
}

TEST(DataReaderSetQos, ADeadlineSetLaterIsEnforced) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), deadline_follows_set_qos));
}

// Once a deadline is set on a reader made without one, the changes that follow reach the
// monitor: an instance first alive afterwards is watched, and one disposed afterwards is not.
std::string deadline_set_later_follows_later_changes() {
  AccessScene scene;
  auto recorder = record_deadlines(scene);
  ZORVANE_REQUIRE(recorder);
  // Instance 1 is alive before any deadline exists, and its disposal comes after one is set.
  ZORVANE_REQUIRE(scene.deliver(scene.change(ChangeKind::Alive, 1, 1, 1)));
  qos::DataReaderQos q = scene.reader->get_qos().value();
  q.deadline.period = {0, 50'000'000};
  ZORVANE_REQUIRE(scene.reader->set_qos(q));

  // Instance 2 first appears after the deadline was set, and the next change disposes instance 1.
  // The monitor has to learn of both from the delivered changes.
  ZORVANE_REQUIRE(scene.deliver(scene.change(ChangeKind::Alive, 1, 2, 2)));
  ZORVANE_REQUIRE(scene.deliver(scene.change(ChangeKind::NotAliveDisposed, 1, 3, 1)));
  // Counts for one instance, because instance 2 goes on missing and the total would never settle.
  const auto misses_of = [&](const InstanceHandle& handle) {
    const auto missed = recorder->missed();
    return std::count(missed.begin(), missed.end(), handle);
  };
  // Two misses show that the watch goes on after the first report.
  ZORVANE_REQUIRE(within(milliseconds(15000), [&] { return misses_of(scene.handle_of(2)) >= 2; }));
  // A miss collected just before the dispose may still be reported; none after that.
  std::this_thread::sleep_for(milliseconds(100));
  const auto settled = misses_of(scene.handle_of(1));
  // Eight periods of 50 milliseconds: instance 1 would be reported again in this time if its
  // disposal had not reached the monitor.
  std::this_thread::sleep_for(milliseconds(400));
  ZORVANE_REQUIRE(misses_of(scene.handle_of(1)) == settled);
  return "ok";
}

TEST(DataReaderSetQos, ADeadlineSetLaterWatchesTheChangesAfterIt) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(
      run_in_private_network({}, dir.path(), deadline_set_later_follows_later_changes));
}

// A reader not enabled yet keeps its samples as the QoS it was given last says.
std::string history_follows_set_qos_before_enabling() {
  // Autoenable is off so that the scene hands over a reader whose history can still be changed.
  qos::SubscriberQos holding;
  holding.entity_factory.autoenable_created_entities = false;
  AccessScene scene(true, std::nullopt, holding);
  ZORVANE_REQUIRE(scene.ready() && !scene.reader->is_enabled());
  DataReader& reader = *scene.reader;
  qos::DataReaderQos q = reader.get_qos().value();
  // Must come before enabling: an enabled reader refuses a new depth as immutable.
  q.history.kind = qos::HistoryQosPolicyKind::keep_last(2);
  ZORVANE_REQUIRE(reader.set_qos(q));
  // The subscriber goes first, since a reader cannot be enabled under a disabled one; && keeps
  // that order.
  ZORVANE_REQUIRE(scene.subscriber->enable() && reader.enable());
  // Three samples of one instance against a depth of 2: one has to give way, so the take returns
  // two. A history still built from the QoS given at creation would not follow the new depth.
  for (std::int64_t sn = 1; sn <= 3; ++sn) {
    ZORVANE_REQUIRE(scene.deliver(scene.change(ChangeKind::Alive, 1, sn, 1)));
  }
  auto taken = scene.take();
  ZORVANE_REQUIRE(taken && taken->size() == 2);
  return "ok";
}

TEST(DataReaderSetQos, AReaderNotEnabledYetGetsTheHistoryOfItsNewQos) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(
      run_in_private_network({}, dir.path(), history_follows_set_qos_before_enabling));
}

}  // namespace
}  // namespace zorvane::dcps::subscription
