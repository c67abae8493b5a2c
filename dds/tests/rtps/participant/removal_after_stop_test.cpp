// Endpoints reach their participant's timer service through the services handed to them, and
// the registry only finds: removing endpoints after the participant stopped must not bring a
// timer thread back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <thread>

#include "dcps/publication/lifespan_timer.hpp"
#include "participant_test_util.hpp"
#include "rtps/builtin/data/spdp_discovered_participant_data.hpp"

namespace zorvane::rtps::entities::participant::test_support {
namespace {

// The threads of this process now: the entries of /proc/self/task.
std::size_t thread_count() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator("/proc/self/task")) {
    ++count;
  }
  return count;
}

using RemovalAfterStopTest = ParticipantTest;

TEST_F(RemovalAfterStopTest, RemovingEndpointsAndPeersStartsNoThread) {
  const types::GuidPrefix prefix = participant->guid_prefix();
  // A reliable writer whose delayed heartbeat start is pending on the timer service.
  auto writer = add_stateful_writer("T");
  writer->schedule_heartbeat(types::RtpsDuration{60, 0});
  // A writer history's lifespan timer, on the service handed to the history when it was made.
  const auto lifespan =
      std::make_shared<dcps::publication::LifespanTimers>(participant->services()->timer_service());
  ASSERT_TRUE(dcps::publication::install_lifespan_timer(*lifespan, writer->guid(),
                                                        infrastructure::Duration{60, 0},
                                                        utils::timer::make_timer_callback([] {})));
  auto reader = add_reader("T");
  participant->insert_remote_participant_proxy_data(
      builtin::data::SpdpDiscoveredParticipantData(0, remote_prefix(1), kOwnBuiltinEndpointSet));

  stop_timers();
  const std::size_t before = thread_count();

  ASSERT_TRUE(participant->remove_local_writer("T", writer->guid().entity_id).has_value());
  dcps::publication::remove_lifespan_timer(*lifespan, writer->guid());
  ASSERT_TRUE(participant->remove_local_reader("T", reader->guid().entity_id).has_value());
  ASSERT_TRUE(participant->remove_remote_participant(remote_prefix(1)).has_value());
  writer->schedule_heartbeat(types::RtpsDuration{0, 0});  // a late request of a removed writer

  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a started thread would show
  // A thread of an earlier test may still be ending meanwhile: only a rise means one started.
  EXPECT_LE(thread_count(), before);
  EXPECT_EQ(utils::timer::TimerHandler::find(prefix), nullptr) << "nothing entered anew";
  EXPECT_TRUE(lifespan->lock()->empty());
}

}  // namespace
}  // namespace zorvane::rtps::entities::participant::test_support
