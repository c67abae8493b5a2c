/*
 * Checks how a participant looks up topics by name: at once with a zero timeout, by waiting for a
 * topic another thread creates, and with an endless wait that the participant's deletion cuts
 * short. Each TEST hands a body function to a child process in a private network, and the body
 * returns "ok" when it reaches its end. The bodies keep the participant disabled, so lookups are
 * shown to work before enabling.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "common/child_process.hpp"
#include "common/clock.hpp"
#include "dcps_entities/entities_test_support.hpp"
#include "transport/bridge_test_support.hpp"

namespace zorvane::dcps::domain {
namespace {

using entities_testing::fails_with;
using entities_testing::Scene;
using infrastructure::DdsError;
using infrastructure::Duration;
using rtps::dcps_bridge::bridge_testing::run_in_private_network;
using test_support::TempDir;

// The system clock, counting how often it is read.
class CountingClock : public common::Clock {
 public:
  std::chrono::nanoseconds monotonic() const override {
    ++reads;
    return common::system_clock().monotonic();
  }
  std::chrono::nanoseconds realtime() const override {
    ++reads;
    return common::system_clock().realtime();
  }
  // Mutable because the overridden reads are const, and atomic so that reads from several threads
  // are counted without a race.
  mutable std::atomic<int> reads{0};
};

std::string lookups_and_waits() {
  Scene scene(false);
  ZORVANE_REQUIRE(scene.participant);
  auto& participant = *scene.participant;
  auto first = scene.topic("Twice");
  auto second = scene.topic("Twice");
  ZORVANE_REQUIRE(first && second && *first != *second);

  CountingClock counting;
  {
    // The counting clock is declared outside this block, so it outlives the override that refers
    // to it.
    common::ScopedClockOverride override(counting);
    ZORVANE_REQUIRE(
        fails_with(participant.find_topic("None", Duration{0, 0}), DdsError::Kind::Timeout));
    // Zero reads show that the miss was answered without working out a deadline.
    ZORVANE_REQUIRE(counting.reads == 0);
    // Names are not unique: the first created is found, as a new handle.
    auto found = participant.find_topic("Twice", Duration{0, 0});
    ZORVANE_REQUIRE(found && *found == *first);
    // One handle came from create_topic and one from find_topic, so a lookup adds to the count
    // even though both point to the same topic.
    ZORVANE_REQUIRE((*first)->application_handles() == 2);
    auto builtin = participant.find_topic("DCPSParticipant", Duration{0, 0});
    ZORVANE_REQUIRE(builtin && (*builtin)->is_builtin());
    ZORVANE_REQUIRE(counting.reads == 0);
  }

  const auto start = std::chrono::steady_clock::now();
  ZORVANE_REQUIRE(
      fails_with(participant.find_topic("None", Duration{0, 50'000'000}), DdsError::Kind::Timeout));
  // Only the lower bound is checked: a busy machine can stretch the wait, but an answer before 50
  // ms would mean that the timeout was cut short.
  ZORVANE_REQUIRE(std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(50));

  // A topic another thread creates during the wait is found at a later poll.
  infrastructure::DdsResult<std::shared_ptr<topic::Topic>> created =
      infrastructure::fail(DdsError::Kind::Error);
  std::thread creator([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    created = scene.topic("Late");
  });
  auto late = participant.find_topic("Late", Duration{10, 0});
  // The thread writes `created` by reference, so it is read only after the join.
  creator.join();
  ZORVANE_REQUIRE(created && late && *late == *created);
  return "ok";
}

TEST(FindTopic, ZeroTimeoutAnswersAtOnceAndAWaitSeesTopicsCreatedMeanwhile) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), lookups_and_waits));
}

std::string infinite_wait_ends_with_the_participant() {
  Scene scene(false);
  ZORVANE_REQUIRE(scene.participant);
  std::atomic<bool> waiting{false};
  infrastructure::DdsResult<std::shared_ptr<topic::Topic>> found =
      infrastructure::fail(DdsError::Kind::Error);
  std::thread waiter([&] {
    waiting = true;
    found = scene.participant->find_topic("Never", infrastructure::kDurationInfinite);
  });
  while (!waiting) std::this_thread::yield();
  // The flag is raised just before the call to find_topic, so this pause gives the other thread
  // time to be inside the wait when the deletion comes.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // The scene still holds its shared pointer, so the object the waiting thread uses stays alive
  // after the deletion.
  ZORVANE_REQUIRE(scene.factory->delete_participant(scene.participant));
  waiter.join();
  ZORVANE_REQUIRE(fails_with(found, DdsError::Kind::AlreadyDeleted));
  // A builtin topic's name, which a live participant finds at once, is refused too.
  ZORVANE_REQUIRE(fails_with(scene.participant->find_topic("DCPSParticipant", Duration{0, 0}),
                             DdsError::Kind::AlreadyDeleted));
  return "ok";
}

TEST(FindTopic, AnInfiniteWaitEndsWhenTheParticipantIsDeleted) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(
      run_in_private_network({}, dir.path(), infinite_wait_ends_with_the_participant));
}

}  // namespace
}  // namespace zorvane::dcps::domain
