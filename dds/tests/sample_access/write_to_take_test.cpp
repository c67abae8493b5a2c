/*
 * Follows samples from a writer in one process to a reader in another, up to the writer's death. A
 * forked child writes one sample per instance and then sleeps, while the parent polls with read
 * until it has met each instance, reads again to see the changed states, and takes the samples
 * out. It then kills the child and polls for the entries that report the loss. The order matters:
 * a take empties the reader, so the reads come first, and the kill has to wait until the data
 * checks are done.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/child_process.hpp"
#include "dcps/publication/data_writer.hpp"
#include "sample_access/sample_access_support.hpp"
#include "transport/bridge_test_support.hpp"

namespace zorvane::dcps::subscription {
namespace {

using namespace access_testing;
using rtps::dcps_bridge::bridge_testing::run_in_private_network;
using ::zorvane::test_support::TempDir;

constexpr int kInstances = 3;

// The writer's process: writes one sample of each instance, kept for late readers, then waits
// to be killed. Its liveliness lease is short, so the reader notices its death soon.
[[noreturn]] void run_writer() {
  AccessScene scene(true, std::nullopt);
  int code = 1;
  if (scene.msg_topic) {
    auto publisher = scene.publisher();
    infrastructure::qos::DataWriterQos qos;
    qos.liveliness.lease_duration = infrastructure::Duration{1, 0};
    // Kept for the reader, which may match later.
    qos.durability.kind = infrastructure::qos::DurabilityQosPolicyKind::TransientLocal;
    // A missing publisher is turned into an error result of the same type, so the single test of
    // `writer` below covers both failures.
    auto writer = publisher ? (*publisher)
                                  ->create_datawriter(scene.msg_topic, qos, nullptr,
                                                      infrastructure::STATUS_MASK_ALL)
                            : infrastructure::DdsResult<std::shared_ptr<publication::DataWriter>>(
                                  tl::unexpected(DdsError(DdsError::Kind::Error)));
    if (writer) {
      code = 0;
      for (int id = 1; id <= kInstances; ++id) {
        auto sample = msg(*scene.type, id, "m" + std::to_string(id));
        if (!(*writer)->write(sample, types::HANDLE_NIL)) code = 1;
      }
    }
  }
  // _exit skips the exit handlers and stdio buffers that the child inherited from the test process
  // through fork.
  if (code != 0) _exit(code);
  // pause returns after a handled signal, hence the loop. The scene's destructor is not reached,
  // so the process ends without an orderly shutdown.
  for (;;) pause();
}

// Polls `attempt` every 20 ms for up to 15 s until it answers true.
template <class Attempt>
bool eventually(Attempt&& attempt) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < until) {
    // The attempt comes before the sleep, so a condition that already holds costs no wait.
    if (attempt()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Forks before the parent builds its own scene, so each process sets up its own. fork copies just
// the calling thread, and a scene inherited from the parent could not rely on any others.
std::string write_then_take_then_lose_the_writer() {
  const pid_t writer = fork();
  if (writer < 0) return "fork failed";
  if (writer == 0) run_writer();
  // Ends the child on each way out, including an early return. After the kill further down, the
  // second SIGKILL does no harm: the pid stays reserved until waitpid collects it.
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } reaper{writer};

  infrastructure::qos::DataReaderQos qos;
  qos.reliability.kind = infrastructure::qos::ReliabilityQosPolicyKind::Reliable;
  qos.durability.kind = infrastructure::qos::DurabilityQosPolicyKind::TransientLocal;
  AccessScene scene(true, qos);
  ZORVANE_REQUIRE(scene.ready());
  // Read as they come, each once and unread, alive and new.
  std::map<std::int32_t, int> seen;
  // The lambdas can answer just true or false to the poll, so they leave a wrong state here and it
  // is judged afterwards.
  std::string fault;
  ZORVANE_REQUIRE(eventually([&] {
    // Reading marks the samples as read, so the next poll with kNotRead passes over them. A count
    // of 2 would mean one was handed out as unread twice.
    auto got = scene.read(-1, kNotRead);
    if (got) {
      for (const auto& s : *got) {
        if (s.info.sample_state != SampleStateKind::NOT_READ_SAMPLE_STATE ||
            s.info.view_state != ViewStateKind::NEW_VIEW_STATE ||
            s.info.instance_state != InstanceStateKind::ALIVE_INSTANCE_STATE ||
            !s.info.valid_data) {
          fault = "states of a new sample";
        }
        ++seen[id_of(s)];
      }
    }
    return seen.size() == kInstances;
  }));
  ZORVANE_REQUIRE(fault.empty());
  for (const auto& [id, count] : seen) ZORVANE_REQUIRE(id >= 1 && id <= kInstances && count == 1);
  ZORVANE_REQUIRE(fails_with(scene.read(-1, kNotRead), DdsError::Kind::NoData));
  auto again = scene.read(-1, kAny);
  ZORVANE_REQUIRE(again && again->size() == kInstances);
  for (const auto& s : *again) {
    ZORVANE_REQUIRE(s.info.sample_state == SampleStateKind::READ_SAMPLE_STATE);
    ZORVANE_REQUIRE(s.info.view_state == ViewStateKind::NOT_NEW_VIEW_STATE);
  }
  auto taken = scene.take();
  ZORVANE_REQUIRE(taken && taken->size() == kInstances);
  ZORVANE_REQUIRE(fails_with(scene.take(), DdsError::Kind::NoData));

  // The writer dies: after its lease, one entry without data per instance, once.
  kill(writer, SIGKILL);
  // Keyed by instance handle, because these entries carry no valid data to take an id from.
  std::map<InstanceHandle, int> reports;
  ZORVANE_REQUIRE(eventually([&] {
    auto got = scene.take();
    if (got) {
      for (const auto& s : *got) {
        if (s.info.valid_data ||
            s.info.instance_state != InstanceStateKind::NOT_ALIVE_NO_WRITERS_INSTANCE_STATE ||
            s.info.publication_handle != types::HANDLE_NIL) {
          fault = "states of a no-writers entry";
        }
        ++reports[s.info.instance_handle];
      }
    }
    return reports.size() == kInstances;
  }));
  ZORVANE_REQUIRE(fault.empty());
  for (const auto& [handle, count] : reports) ZORVANE_REQUIRE(count == 1);
  ZORVANE_REQUIRE(fails_with(scene.take(), DdsError::Kind::NoData));
  return "ok";
}

TEST(WriteToTake, SamplesThenTheLossOfTheirWriter) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(
      run_in_private_network({}, dir.path(), write_then_take_then_lose_the_writer));
}

}  // namespace
}  // namespace zorvane::dcps::subscription
