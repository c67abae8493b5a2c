/*
 * Exercises the timed removal of samples from a data reader after an instance was disposed or lost
 * its writers. Scenario functions build an AccessScene, feed changes with chosen writers and
 * sequence numbers, then poll the reader's history until the purge shows; they return "ok" or a
 * failure text, which the TEST that ran them through run_in_private_network checks. The purge
 * comes from a timer, so checks for it wait with a bound, and checks that none comes sleep past
 * the delay first. The last test needs no scene: it checks the delay conversion and the timer keys
 * directly.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "common/child_process.hpp"
#include "common/log.hpp"
#include "common/log_lines.hpp"
#include "dcps/subscription/autopurge_internal.hpp"
#include "dcps/subscription/data_reader_history.hpp"
#include "dcps/subscription/read_condition.hpp"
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

// Far above the delays whose purge is awaited, the longest being 1 s, so a slow machine does not
// fail a test. It must also stay well below the 3600 s delay in instances_purge_alone, where a
// purge within the bound proves that the long timer was replaced.
constexpr milliseconds kPurgeBound{15000};

qos::DataReaderQos purging(Duration disposed, Duration no_writers) {
  qos::DataReaderQos q;
  q.reader_data_lifecycle.autopurge_disposed_samples_delay = disposed;
  q.reader_data_lifecycle.autopurge_nowriter_samples_delay = no_writers;
  return q;
}

// The instance's changes in the reader's history, and in its RTPS reader's cache (which
// holds none: the history is their one holder).
std::size_t history_count(const DataReader& reader, const InstanceHandle& handle) {
  // The guard has to outlive the reference that in() takes from it, hence the named local.
  auto locked = reader.history_cell()->lock();
  return DataReaderHistory::in(locked).instance_sample_count(handle);
}
// Yields 0 as well when there is no RTPS reader, so a zero here does not show that a cache was
// looked at.
std::size_t cache_count(const DataReader& reader, const InstanceHandle& handle) {
  auto rtps_reader = reader.get_rtps_reader();
  if (!rtps_reader) return 0;
  std::size_t count = 0;
  for (const auto& change : (*rtps_reader)->reader_cache()->lock()->changes()) {
    if (change->instance_handle == handle) ++count;
  }
  return count;
}
// Looks at samples only: true also while the instance's record is still there, which is what a
// disposed purge leaves. Use state_of to see whether the record went too.
bool purged(const DataReader& reader, const InstanceHandle& handle) {
  return history_count(reader, handle) == 0 && cache_count(reader, handle) == 0;
}
// The count is exact, and a dispose counts as a change of its own: one sample and its dispose make
// 2.
bool holds(const DataReader& reader, const InstanceHandle& handle, std::size_t changes) {
  return history_count(reader, handle) == changes && cache_count(reader, handle) == 0;
}

// Enters through the RTPS reader's cache, so the reader must be enabled. False on an error, and
// also when add_change reports any number of changes but one.
bool deliver_to(const DataReader& reader, CacheChange change) {
  auto rtps_reader = reader.get_rtps_reader();
  if (!rtps_reader) return false;
  auto accepted = (*rtps_reader)->reader_cache()->lock()->add_change(std::move(change), true);
  return accepted && accepted->size() == 1;
}

// An empty result means that the reader keeps no record of the instance, which sets a no-writers
// purge apart from a disposed one.
std::optional<InstanceStateKind> state_of(const DataReader& reader, const InstanceHandle& h) {
  const auto states = reader.instance_states();
  const auto found = states.find(h);
  if (found == states.end()) return std::nullopt;
  return found->second;
}

// A purge after a dispose takes the samples and keeps the instance's record; an infinite delay
// purges nothing.
std::string disposed_purge() {
  AccessScene scene(true, purging({0, 0}, kDurationInfinite));
  ZORVANE_REQUIRE(scene.ready());
  // The lifecycle delays stay at their default, which is infinite. History is keep-all because the
  // final check counts three changes of one instance, and a depth limit could drop some of them
  // without a purge.
  qos::DataReaderQos keeping;
  keeping.history.kind = qos::HistoryQosPolicyKind::keep_all();
  auto keeper = scene.subscriber->create_datareader(scene.msg_topic, keeping, nullptr,
                                                    infrastructure::STATUS_MASK_ALL);
  ZORVANE_REQUIRE(keeper);
  const InstanceHandle h1 = scene.handle_of(1);
  const InstanceHandle h2 = scene.handle_of(2);
  // Both readers get the same four changes of writer 1. Sequence numbers run across instances: 1,
  // 3 and 4 belong to instance 1, the last being its dispose, and 2 belongs to instance 2. So the
  // keeper must end with 3 changes for h1 and 1 for h2.
  for (const DataReader* reader : {scene.reader.get(), keeper->get()}) {
    ZORVANE_REQUIRE(deliver_to(*reader, scene.change(ChangeKind::Alive, 1, 1, 1)));
    ZORVANE_REQUIRE(deliver_to(*reader, scene.change(ChangeKind::Alive, 1, 2, 2)));
    ZORVANE_REQUIRE(deliver_to(*reader, scene.change(ChangeKind::Alive, 1, 3, 1)));
    ZORVANE_REQUIRE(deliver_to(*reader, scene.change(ChangeKind::NotAliveDisposed, 1, 4, 1)));
  }
  ZORVANE_REQUIRE(within(kPurgeBound, [&] { return purged(*scene.reader, h1); }));
  ZORVANE_REQUIRE(
      fails_with(scene.reader->take_filtered(-1, h1, kAny, kAny, kAny, nullptr, false, true, false),
                 DdsError::Kind::NoData));
  // The record outlives the samples: state and key must still be readable although no sample
  // carries them any more.
  auto infos = scene.reader->snapshot_instance_infos();
  ZORVANE_REQUIRE(infos && infos->contains(h1));
  ZORVANE_REQUIRE(infos->at(h1).instance_state ==
                  InstanceStateKind::NOT_ALIVE_DISPOSED_INSTANCE_STATE);
  ZORVANE_REQUIRE(infos->at(h1).key == scene.key_of(1));
  ZORVANE_REQUIRE(holds(*scene.reader, h2, 1));
  // The reader of the infinite delay keeps everything, long after the other purged.
  std::this_thread::sleep_for(milliseconds(300));
  ZORVANE_REQUIRE(holds(**keeper, h1, 3) && holds(**keeper, h2, 1));
  return "ok";
}

TEST(Autopurge, DisposedInstancesLoseTheirSamplesAndKeepTheirRecord) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), disposed_purge));
}

// A read condition that the purged samples made true turns false with the purge, without a
// read or take.
std::string purge_clears_conditions() {
  // A delay of 100 ms instead of zero leaves time to see the condition true before the purge takes
  // its samples.
  AccessScene scene(true, purging({0, 100'000'000}, kDurationInfinite));
  ZORVANE_REQUIRE(scene.ready());
  auto condition = scene.reader->create_readcondition(kAny, kAny, kAny);
  ZORVANE_REQUIRE(condition);
  ZORVANE_REQUIRE(scene.arrive(scene.change(ChangeKind::Alive, 1, 1, 1)));
  ZORVANE_REQUIRE(scene.arrive(scene.change(ChangeKind::NotAliveDisposed, 1, 2, 1)));
  // An error reading the trigger counts as false here and as true in the later wait, so in neither
  // place can an error pass for the expected value.
  ZORVANE_REQUIRE(condition->get_trigger_value().value_or(false));
  ZORVANE_REQUIRE(within(kPurgeBound, [&] { return purged(*scene.reader, scene.handle_of(1)); }));
  // Waited for separately, so the test does not depend on the trigger changing at the same moment
  // as the sample counts.
  ZORVANE_REQUIRE(
      within(kPurgeBound, [&] { return !condition->get_trigger_value().value_or(true); }));
  return "ok";
}

TEST(Autopurge, APurgeClearsTheConditionsItsSamplesSatisfied) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), purge_clears_conditions));
}

// A purge after the loss of the writers takes samples, instance and record: the key's next
// sample starts a new instance.
std::string no_writers_purge() {
  AccessScene scene(true, purging(kDurationInfinite, {1, 0}));
  ZORVANE_REQUIRE(scene.ready());
  DataReader& reader = *scene.reader;
  const InstanceHandle h1 = scene.handle_of(1);
  const InstanceHandle h2 = scene.handle_of(2);
  // Writer 1 is the only writer of instance 1 and writer 2 of instance 2, so losing writer 1
  // leaves h1 without writers while h2 stays alive and must keep its sample.
  ZORVANE_REQUIRE(scene.deliver(scene.change(ChangeKind::Alive, 1, 1, 1)));
  ZORVANE_REQUIRE(scene.deliver(scene.change(ChangeKind::Alive, 1, 2, 1)));
  ZORVANE_REQUIRE(scene.deliver(scene.change(ChangeKind::Alive, 2, 1, 2)));
  ZORVANE_REQUIRE(scene.lose_writer(1));
  ZORVANE_REQUIRE(state_of(reader, h1) == InstanceStateKind::NOT_ALIVE_NO_WRITERS_INSTANCE_STATE);
  // Not before the delay.
  ZORVANE_REQUIRE(holds(reader, h1, 2));
  // Polls for the record's disappearance, not the samples': a purge that dropped samples but kept
  // the record would time out here.
  ZORVANE_REQUIRE(within(kPurgeBound, [&] { return !state_of(reader, h1).has_value(); }));
  ZORVANE_REQUIRE(purged(reader, h1));
  {
    // Scoped so that the lock is released before holds() locks the same history again.
    auto locked = reader.history_cell()->lock();
    ZORVANE_REQUIRE(!DataReaderHistory::in(locked).contains_instance(h1));
  }
  ZORVANE_REQUIRE(holds(reader, h2, 1));
  ZORVANE_REQUIRE(state_of(reader, h2) == InstanceStateKind::ALIVE_INSTANCE_STATE);

  // Writer 1 is lost, so a new writer sends the sample. The same key gives the same handle, and h1
  // finds it again.
  ZORVANE_REQUIRE(scene.deliver(scene.change(ChangeKind::Alive, 3, 1, 1, "again")));
  auto again = reader.take_filtered(-1, h1, kAny, kAny, kAny, nullptr, false, true, true);
  ZORVANE_REQUIRE(again && again->size() == 1);
  const SampleInfo& info = again->front().info;
  ZORVANE_REQUIRE(info.valid_data &&
                  info.instance_state == InstanceStateKind::ALIVE_INSTANCE_STATE);
  // A new view state and zero generation counts prove a fresh record. Had the old one survived,
  // the return from the no-writers state would have raised no_writers_generation_count to 1.
  ZORVANE_REQUIRE(info.view_state == ViewStateKind::NEW_VIEW_STATE);
  ZORVANE_REQUIRE(info.disposed_generation_count == 0 && info.no_writers_generation_count == 0);
  return "ok";
}

TEST(Autopurge, InstancesWithoutWritersAreForgotten) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), no_writers_purge));
}

// Each instance has a timer of its own; one that came back to life is not purged; the latest
// transition's delay holds.
std::string instances_purge_alone() {
  AccessScene scene(true, purging({0, 300'000'000}, kDurationInfinite));
  ZORVANE_REQUIRE(scene.ready());
  DataReader& reader = *scene.reader;
  // One counter serves every instance, because the changes share writer 1 and its sequence numbers
  // have to keep rising.
  std::int64_t sn = 0;
  const auto alive = [&](std::int32_t id) {
    return scene.deliver(scene.change(ChangeKind::Alive, 1, ++sn, id));
  };
  const auto dispose = [&](std::int32_t id) {
    return scene.deliver(scene.change(ChangeKind::NotAliveDisposed, 1, ++sn, id));
  };
  for (const std::int32_t id : {1, 2, 3}) ZORVANE_REQUIRE(alive(id));
  // Within one delay: 1 and 2 disposed, 3 disposed and back at once.
  ZORVANE_REQUIRE(dispose(1) && dispose(2) && dispose(3) && alive(3));
  ZORVANE_REQUIRE(within(kPurgeBound, [&] {
    return purged(reader, scene.handle_of(1)) && purged(reader, scene.handle_of(2));
  }));
  // Twice the 300 ms delay: a timer left over from instance 3's dispose would have fired by now.
  // Its three changes are the sample, the dispose and the second sample.
  std::this_thread::sleep_for(milliseconds(600));
  ZORVANE_REQUIRE(holds(reader, scene.handle_of(3), 3));
  ZORVANE_REQUIRE(state_of(reader, scene.handle_of(3)) == InstanceStateKind::ALIVE_INSTANCE_STATE);

  // Disposed under a long delay, then back and disposed again under a short one: the second
  // timer replaces the first.
  qos::DataReaderQos q = reader.get_qos().value();
  q.reader_data_lifecycle.autopurge_disposed_samples_delay = {3600, 0};
  ZORVANE_REQUIRE(reader.set_qos(q));
  // The dispose starts an hour-long timer and the sample after it revives the instance. The delay
  // is set to zero only then, so the next dispose is the first one under the short delay.
  ZORVANE_REQUIRE(alive(4) && dispose(4) && alive(4));
  q.reader_data_lifecycle.autopurge_disposed_samples_delay = {0, 0};
  ZORVANE_REQUIRE(reader.set_qos(q));
  ZORVANE_REQUIRE(dispose(4));
  ZORVANE_REQUIRE(within(kPurgeBound, [&] { return purged(reader, scene.handle_of(4)); }));
  return "ok";
}

TEST(Autopurge, EachInstanceHasItsOwnTimerAndARevivedOneKeepsItsSamples) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), instances_purge_alone));
}

// Cross-checks of the disposed purge, a reader each: a negative delay is refused with the
// reader's QoS (the timer would purge at once); an instance disposed, or disposed, alive again
// and disposed again within one delay, is purged one delay after its last dispose, the sample
// between the two with it, and keeps its record.
std::string purge_cross_checks() {
  AccessScene scene;
  ZORVANE_REQUIRE(scene.ready());
  const struct {
    const char* name;
    Duration delay;
    bool revived;
  } rows[] = {
      {"negative delay", {-1, 0}, false},
      {"zero delay", {0, 0}, false},
      {"dispose, alive, dispose within one delay", {0, 400'000'000}, true},
  };
  const InstanceHandle h1 = scene.handle_of(1);
  for (const auto& row : rows) {
    // A new reader per row, so the sequence numbers can start at 1 again and no timer or
    // generation count carries over from the row before.
    auto reader =
        scene.subscriber->create_datareader(scene.msg_topic, purging(row.delay, kDurationInfinite),
                                            nullptr, infrastructure::STATUS_MASK_ALL);
    if (row.delay.sec < 0) {
      ZORVANE_REQUIRE(fails_with(reader, DdsError::Kind::BadParameter));
      // The conversion itself turns a negative delay into zero, an immediate purge, so the refusal
      // has to happen when the reader is created.
      ZORVANE_REQUIRE(autopurge_delay(row.delay) == std::chrono::nanoseconds(0));
      continue;
    }
    ZORVANE_REQUIRE(reader);
    std::int64_t sn = 0;
    ZORVANE_REQUIRE(deliver_to(**reader, scene.change(ChangeKind::Alive, 1, ++sn, 1)));
    ZORVANE_REQUIRE(deliver_to(**reader, scene.change(ChangeKind::NotAliveDisposed, 1, ++sn, 1)));
    if (row.revived) {
      // Half a delay later: the first dispose's purge would come 200 ms after the second.
      std::this_thread::sleep_for(milliseconds(200));
      ZORVANE_REQUIRE(deliver_to(**reader, scene.change(ChangeKind::Alive, 1, ++sn, 1)));
      ZORVANE_REQUIRE(deliver_to(**reader, scene.change(ChangeKind::NotAliveDisposed, 1, ++sn, 1)));
    }
    const auto last_dispose = std::chrono::steady_clock::now();
    if (!within(kPurgeBound, [&] { return purged(**reader, h1); })) {
      return std::string(row.name) + ": not purged";
    }
    // With a 400 ms delay and the second dispose 200 ms after the first, the first timer would
    // purge about 200 ms after last_dispose and the second about 400 ms after. The limit of 350 ms
    // lies between them and allows for the clock being read after the delivery.
    if (row.revived && std::chrono::steady_clock::now() - last_dispose < milliseconds(350)) {
      return std::string(row.name) + ": purged by the first dispose's delay";
    }
    auto infos = (*reader)->snapshot_instance_infos();
    ZORVANE_REQUIRE(infos && infos->contains(h1));
    ZORVANE_REQUIRE(infos->at(h1).instance_state ==
                    InstanceStateKind::NOT_ALIVE_DISPOSED_INSTANCE_STATE);
    // The count rises when a disposed instance comes alive again, not on the dispose: dispose,
    // alive, dispose gives 1, a single dispose gives 0.
    ZORVANE_REQUIRE(infos->at(h1).disposed_generation_count == (row.revived ? 1 : 0));
  }
  return "ok";
}

TEST(Autopurge, CrossChecksOfTheDisposedPurge) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), purge_cross_checks));
}

// A reader deleted, or dropped, before its timers fire: they do nothing, and hold nothing.
std::string reader_gone_first() {
  AccessScene scene(true, purging({0, 200'000'000}, {0, 200'000'000}));
  ZORVANE_REQUIRE(scene.ready());
  // This pointer keeps the deleted reader's object alive so its history can be inspected at the
  // end, while the other reader is released completely.
  std::shared_ptr<DataReader> deleted = scene.reader;
  const auto q = deleted->get_qos().value();
  auto dropped = scene.subscriber->create_datareader(scene.msg_topic, q, nullptr,
                                                     infrastructure::STATUS_MASK_ALL);
  ZORVANE_REQUIRE(dropped);
  for (const DataReader* reader : {deleted.get(), dropped->get()}) {
    ZORVANE_REQUIRE(deliver_to(*reader, scene.change(ChangeKind::Alive, 1, 1, 1)));
    ZORVANE_REQUIRE(deliver_to(*reader, scene.change(ChangeKind::NotAliveDisposed, 1, 2, 1)));
    ZORVANE_REQUIRE(deliver_to(*reader, scene.change(ChangeKind::Alive, 2, 1, 2)));
  }
  ZORVANE_REQUIRE(scene.lose_writer(2));
  // Both deletions have to come within 200 ms of the changes above, or the timers fire while the
  // readers still exist.
  ZORVANE_REQUIRE(scene.subscriber->delete_datareader(deleted));
  ZORVANE_REQUIRE(scene.subscriber->delete_datareader(*dropped));
  std::weak_ptr<DataReader> watch = *dropped;
  dropped->reset();
  // Expiry while the timers may still be pending shows that they hold no owning pointer to the
  // reader.
  ZORVANE_REQUIRE(watch.expired());
  // Four times the delay. Afterwards instance 1 must still have its sample and dispose, and
  // instance 2 its sample and also its record, which a no-writers purge would have removed.
  std::this_thread::sleep_for(milliseconds(800));
  ZORVANE_REQUIRE(history_count(*deleted, scene.handle_of(1)) == 2);
  ZORVANE_REQUIRE(history_count(*deleted, scene.handle_of(2)) == 1);
  ZORVANE_REQUIRE(state_of(*deleted, scene.handle_of(2)).has_value());
  return "ok";
}

TEST(Autopurge, AReaderGoneBeforeItsTimersFireIsLeftAlone) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), reader_gone_first));
}

// A purge that cannot reach the RTPS reader cache is logged; the history is purged all the
// same.
std::string failed_purge() {
  // Comes before anything that can log, since the test reads the purge's error line from this
  // body's output.
  common::init_logging();
  // Not enabled, so without an RTPS reader; its history is fed directly.
  AccessScene scene(false, purging({0, 0}, kDurationInfinite));
  ZORVANE_REQUIRE(scene.ready());
  DataReader& reader = *scene.reader;
  {
    // The timer's purge also needs this history, so the lock is confined to the block and is free
    // again before the wait.
    auto locked = reader.history_cell()->lock();
    auto& history = DataReaderHistory::in(locked);
    // Taken by value because the list's elements are const: each change is stamped first and only
    // then shared as an immutable object.
    for (auto change : {scene.change(ChangeKind::Alive, 1, 1, 1),
                        scene.change(ChangeKind::NotAliveDisposed, 1, 2, 1)}) {
      ZORVANE_REQUIRE(history.stamp_received_change(change));
      ZORVANE_REQUIRE(history.add_change(std::make_shared<const CacheChange>(change), true));
    }
  }
  ZORVANE_REQUIRE(
      within(kPurgeBound, [&] { return history_count(reader, scene.handle_of(1)) == 0; }));
  // The participant's deletion joins the timer thread: the purge and its log line are done.
  ZORVANE_REQUIRE(scene.participant->delete_contained_entities());
  ZORVANE_REQUIRE(scene.factory->delete_participant(scene.participant));
  return "ok";
}

TEST(Autopurge, AFailedPurgeIsLogged) {
  TempDir dir;
  const auto r =
      run_in_private_network({{"ZORVANE_LOG_TYPE", "console"}}, dir.path(), failed_purge);
  ZORVANE_EXPECT_BRIDGE_BODY_OK(r);
  int found = 0;
  for (const auto& line : test_support::parse_log_text(r.out)) {
    if (line.message != "Failed to autopurge instance: Error(\"RTPS Reader is not initialized\")") {
      continue;
    }
    ++found;
    EXPECT_EQ(line.level, "ERROR");
    EXPECT_EQ(line.target, "zorvane::dcps::subscription::data_reader");
  }
  // Exactly one line: none would mean that the failure was swallowed, more that it was reported
  // repeatedly. A mismatch prints the whole output.
  EXPECT_EQ(found, 1) << r.out;
}

TEST(Autopurge, DelaysAndTimerNames) {
  // An empty period means no timer at all, as for the infinite delay. Nanoseconds beyond a second
  // carry over: 1 s and 1,500,000,000 ns give 2500 ms. The largest count of seconds with zero
  // nanoseconds is still finite, and its roughly 2.1e18 ns fit in 64 bits.
  const struct {
    Duration delay;
    std::optional<std::chrono::nanoseconds> period;
  } delays[] = {
      {{1, 1'500'000'000}, std::chrono::milliseconds(2500)},
      {{0, 0}, std::chrono::nanoseconds(0)},
      {{0x7fffffff, 0}, std::chrono::seconds(0x7fffffff)},
      {{-1, 0}, std::chrono::nanoseconds(0)},
      {kDurationInfinite, std::nullopt},
  };
  for (const auto& row : delays) {
    EXPECT_EQ(autopurge_delay(row.delay), row.period) << row.delay.sec << " " << row.delay.nanosec;
  }

  types::Guid reader = writer_guid(1);
  types::Guid other = reader;
  // Flips a single bit, as the second handle does below, so a timer key that ignored that byte
  // would make two keys collide.
  other.entity_id.entity_key[2] ^= 1;
  InstanceHandle h1 = testing::writer_handle(5);
  InstanceHandle h2 = h1;
  h2.value[15] ^= 1;
  InstanceHandle undefined = h1;
  undefined.is_defined = false;
  // Each later entry differs from the first in one field only: the purge kind, the handle's last
  // byte, the reader, or whether the handle is defined.
  const AutopurgeKey keys[] = {{false, reader, h1},
                               {true, reader, h1},
                               {false, reader, h2},
                               {false, other, h1},
                               {false, reader, undefined}};
  // Compares each pair once. Equal timer keys would let one instance's timer replace another's,
  // and the kind, 10 or 11, keeps the disposed and no-writers timers of one instance apart.
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    EXPECT_EQ(autopurge_timer_key(keys[i]).kind(), keys[i].no_writers ? 11 : 10);
    for (std::size_t j = i + 1; j < std::size(keys); ++j) {
      EXPECT_NE(autopurge_timer_key(keys[i]), autopurge_timer_key(keys[j])) << i << " " << j;
    }
  }
}

}  // namespace
}  // namespace zorvane::dcps::subscription
