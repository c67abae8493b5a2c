// The time-based filter through a real reader and its participant's timer: what is available
// at once, what the delivery timer brings later and announces, and what it never brings.
// Samples are told apart by their source timestamps' seconds.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/child_process.hpp"
#include "sample_access/sample_access_support.hpp"
#include "transport/bridge_test_support.hpp"

namespace zorvane::dcps::subscription {
namespace {

using namespace access_testing;
using rtps::dcps_bridge::bridge_testing::run_in_private_network;
using std::chrono::steady_clock;
using ::zorvane::test_support::TempDir;
using namespace std::chrono_literals;

// Long beside the gaps between the samples a test hands over, so that a slow machine still
// hands them over within it.
constexpr auto kSeparation = 400ms;

infrastructure::qos::DataReaderQos filtered_qos() {
  infrastructure::qos::DataReaderQos qos;
  qos.time_based_filter.minimum_separation = {
      0, static_cast<std::uint32_t>(std::chrono::nanoseconds(kSeparation).count())};
  return qos;
}

// A sample of instance 1 from writer 1 numbered `sn`, stamped `sn` seconds at its source.
CacheChange numbered(const AccessScene& scene, std::int64_t sn,
                     ChangeKind kind = ChangeKind::Alive) {
  return scene.change(kind, 1, sn, 1, "m", types::RtpsTime{static_cast<std::uint32_t>(sn), 0});
}

// The source seconds of what a take answers; empty for NoData, {-1} for a failure.
std::vector<std::int32_t> taken_numbers(const AccessScene& scene) {
  auto taken = scene.take();
  if (!taken) {
    return taken.error().kind() == DdsError::Kind::NoData ? std::vector<std::int32_t>{}
                                                          : std::vector<std::int32_t>{-1};
  }
  std::vector<std::int32_t> numbers;
  for (const auto& sample : *taken) numbers.push_back(sample.info.source_timestamp.sec);
  return numbers;
}

// What the first take to find anything answers, polling for up to 10 s.
std::vector<std::int32_t> next_taken_numbers(const AccessScene& scene) {
  const auto until = steady_clock::now() + 10s;
  std::vector<std::int32_t> numbers;
  while (numbers.empty() && steady_clock::now() < until) {
    std::this_thread::sleep_for(5ms);
    numbers = taken_numbers(scene);
  }
  return numbers;
}

// What the reader's listener hears from now on; null when it cannot be set.
std::shared_ptr<testing::CallLog> record_reader_calls(const AccessScene& scene) {
  auto log = std::make_shared<testing::CallLog>();
  auto set = scene.reader->set_listener(std::make_shared<testing::ReaderRecorder>(log, "reader"),
                                        infrastructure::STATUS_MASK_ALL);
  return set ? log : nullptr;
}

bool announced_data(testing::CallLog& log) {
  for (const auto& call : log.take()) {
    if (call == "reader data") return true;
  }
  return false;
}

// The announcement of a sample follows its arrival in the history, so a take can see the sample
// before the listener has heard of it.
bool announced_data_within(testing::CallLog& log, std::chrono::milliseconds bound) {
  const auto until = steady_clock::now() + bound;
  while (!announced_data(log)) {
    if (steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Samples at about 0, 30 and 60 ms: the first is there at once; the last comes when the
// separation has run out, announced with DATA_AVAILABLE, and is not held back again on its
// way in; the one in between never comes.
std::string deferred_timeline() {
  AccessScene scene(true, filtered_qos());
  ZORVANE_REQUIRE(scene.ready());
  const auto log = record_reader_calls(scene);
  ZORVANE_REQUIRE(log);
  const auto start = steady_clock::now();
  ZORVANE_REQUIRE(scene.deliver(numbered(scene, 1)));
  ZORVANE_REQUIRE(taken_numbers(scene) == std::vector<std::int32_t>{1});
  std::this_thread::sleep_until(start + 30ms);
  ZORVANE_REQUIRE(!scene.deliver(numbered(scene, 2)));
  std::this_thread::sleep_until(start + 60ms);
  ZORVANE_REQUIRE(!scene.deliver(numbered(scene, 3)));
  ZORVANE_REQUIRE(taken_numbers(scene).empty());
  ZORVANE_REQUIRE(!announced_data(*log));

  const auto later = next_taken_numbers(scene);
  const auto arrived = steady_clock::now() - start;
  ZORVANE_REQUIRE(later == std::vector<std::int32_t>{3});
  ZORVANE_REQUIRE(arrived >= kSeparation - 10ms);
  ZORVANE_REQUIRE(announced_data_within(*log, 2s));
  std::this_thread::sleep_for(kSeparation + 200ms);
  ZORVANE_REQUIRE(taken_numbers(scene).empty());
  return "ok";
}

TEST(TimeBasedFilter, TheNewestHeldBackSampleComesWhenTheSeparationRunsOut) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), deferred_timeline));
}

// A dispose between the deferral and the timer: the timer brings nothing, and the next
// sample is judged against the first one's acceptance, which is long enough ago.
std::string dispose_before_the_timer() {
  AccessScene scene(true, filtered_qos());
  ZORVANE_REQUIRE(scene.ready());
  const auto log = record_reader_calls(scene);
  ZORVANE_REQUIRE(log);
  ZORVANE_REQUIRE(scene.deliver(numbered(scene, 1)));
  ZORVANE_REQUIRE(!scene.deliver(numbered(scene, 2)));
  ZORVANE_REQUIRE(scene.deliver(numbered(scene, 3, ChangeKind::NotAliveDisposed)));
  std::this_thread::sleep_for(kSeparation + 300ms);
  auto taken = scene.take();
  ZORVANE_REQUIRE(taken && taken->size() == 2);
  ZORVANE_REQUIRE((*taken)[0].info.source_timestamp.sec == 1 && (*taken)[0].info.valid_data);
  ZORVANE_REQUIRE((*taken)[1].info.source_timestamp.sec == 3 && !(*taken)[1].info.valid_data);
  ZORVANE_REQUIRE(!announced_data(*log));
  ZORVANE_REQUIRE(scene.deliver(numbered(scene, 4)));
  return "ok";
}

TEST(TimeBasedFilter, ADisposeBeforeTheTimerLeavesItNothingToDeliver) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), dispose_before_the_timer));
}

// The separation set on an enabled reader rules the samples after it, and so does its
// clearing: the first sample judged is accepted and one right after it held back while it is
// set; the next one is there at once when it is cleared again.
std::string separation_changed_while_enabled() {
  auto kept = infrastructure::qos::DataReaderQos{};
  kept.history.kind = infrastructure::qos::HistoryQosPolicyKind::keep_all();
  AccessScene scene(true, kept);
  ZORVANE_REQUIRE(scene.ready());
  ZORVANE_REQUIRE(scene.deliver(numbered(scene, 1)));
  ZORVANE_REQUIRE(scene.deliver(numbered(scene, 2)));
  auto qos = scene.reader->get_qos();
  ZORVANE_REQUIRE(qos);
  qos->time_based_filter = filtered_qos().time_based_filter;
  ZORVANE_REQUIRE(scene.reader->set_qos(*qos));
  ZORVANE_REQUIRE(scene.deliver(numbered(scene, 3)));
  ZORVANE_REQUIRE(!scene.deliver(numbered(scene, 4)));
  qos->time_based_filter = kept.time_based_filter;
  ZORVANE_REQUIRE(scene.reader->set_qos(*qos));
  ZORVANE_REQUIRE(scene.deliver(numbered(scene, 5)));
  ZORVANE_REQUIRE(taken_numbers(scene) == (std::vector<std::int32_t>{1, 2, 3, 5}));
  return "ok";
}

TEST(TimeBasedFilter, ASeparationChangedOnAnEnabledReaderRulesTheNextSample) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(
      run_in_private_network({}, dir.path(), separation_changed_while_enabled));
}

// The reader deleted and dropped while a delivery is armed: the timer holds neither the reader
// nor its history, and its firing does nothing; the participant's timer thread goes on serving
// another reader's deliveries.
std::string reader_gone_before_the_timer() {
  AccessScene scene(true, filtered_qos());
  ZORVANE_REQUIRE(scene.ready());
  ZORVANE_REQUIRE(scene.deliver(numbered(scene, 1)));
  ZORVANE_REQUIRE(!scene.deliver(numbered(scene, 2)));
  std::weak_ptr<DataReader> reader = scene.reader;
  std::weak_ptr<rtps::entities::history::DataReaderHistoryCell> history =
      scene.reader->history_cell();
  ZORVANE_REQUIRE(scene.subscriber->delete_datareader(scene.reader));
  scene.reader.reset();
  ZORVANE_REQUIRE(reader.expired() && history.expired());
  std::this_thread::sleep_for(kSeparation + 200ms);

  auto qos = filtered_qos();
  qos.history.kind = infrastructure::qos::HistoryQosPolicyKind::keep_all();
  auto made = scene.subscriber->create_datareader(scene.msg_topic, qos, nullptr,
                                                  infrastructure::STATUS_MASK_ALL);
  ZORVANE_REQUIRE(made);
  scene.reader = *made;
  ZORVANE_REQUIRE(scene.deliver(numbered(scene, 1)));
  ZORVANE_REQUIRE(!scene.deliver(numbered(scene, 2)));
  ZORVANE_REQUIRE(taken_numbers(scene) == std::vector<std::int32_t>{1});
  ZORVANE_REQUIRE(next_taken_numbers(scene) == std::vector<std::int32_t>{2});
  return "ok";
}

TEST(TimeBasedFilter, AReaderGoneBeforeItsTimerIsLeftAlone) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(
      run_in_private_network({}, dir.path(), reader_gone_before_the_timer));
}

}  // namespace
}  // namespace zorvane::dcps::subscription
