/*
 * Follows participants through enabling, QoS changes, release of handles and deletion. Besides its
 * shared pointers a participant counts application handles: creation and each successful lookup
 * give one, and release_handle() returns it. When the last one goes before deletion, the factory
 * retains the participant, still running and registered; deletion ends the retention and makes
 * later operations fail with AlreadyDeleted. The thread checks read /proc/self/task and so need
 * Linux.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/child_process.hpp"
#include "dcps/topic/topic.hpp"
#include "domain/participant_test_support.hpp"
#include "transport/bridge_test_support.hpp"

namespace zorvane::dcps::domain {
namespace {

using infrastructure::DdsError;
using infrastructure::qos::DomainParticipantQos;
using rtps::dcps_bridge::bridge_testing::baseline_thread_count;
using rtps::dcps_bridge::bridge_testing::run_in_private_network;
using rtps::dcps_bridge::bridge_testing::thread_count;
using rtps::dcps_bridge::bridge_testing::within;
using test_support::TempDir;

// False for a success as well as for an error of another kind, so a ZORVANE_REQUIRE around it
// catches both.
bool is(const infrastructure::DdsResult<void>& result, DdsError::Kind kind) {
  return !result && result.error().kind() == kind;
}

// Threads of this process whose kernel name (15 bytes) starts with `prefix`.
std::size_t threads_named(std::string_view prefix) {
  std::size_t count = 0;
  // The listing is live. A thread that ends before its file is opened leaves the name empty and is
  // not counted.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    if (name.starts_with(prefix)) ++count;
  }
  return count;
}

// Serves only the failure text, to show which threads ran when the counts were wrong.
std::string thread_names() {
  std::string names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    names += name + ",";
  }
  return names;
}

std::string user_data_and_qos_changes() {
  auto factory = DomainParticipantFactory::create({});
  factory->set_qos(false);
  DomainParticipantQos with_user_data;
  with_user_data.user_data.value = {1, 2, 3};
  auto created =
      factory->create_participant(0, with_user_data, nullptr, infrastructure::STATUS_MASK_ALL);
  ZORVANE_REQUIRE(created);
  auto participant = *created;
  // User data passes creation and is refused only here. The participant stays disabled but usable,
  // so a later set_qos can remove the obstacle.
  ZORVANE_REQUIRE(is(participant->enable(), DdsError::Kind::Unsupported));
  ZORVANE_REQUIRE(!participant->is_enabled());

  // A shared view of the QoS in force, taken before the change. It can keep its values only if
  // set_qos puts a new object in place instead of writing into this one.
  const auto before = participant->qos_arc().value();
  ZORVANE_REQUIRE(is(participant->set_qos(with_user_data), DdsError::Kind::Unsupported));
  DomainParticipantQos plain;
  // Differs from the default so that the old view and the new QoS can be told apart. That this QoS
  // has no user data is what lets enable() succeed below.
  plain.entity_factory.autoenable_created_entities = false;
  ZORVANE_REQUIRE(participant->set_qos(plain));
  ZORVANE_REQUIRE(participant->get_qos().value() == plain);
  // A value taken earlier keeps what it showed.
  ZORVANE_REQUIRE(before->user_data.value == with_user_data.user_data.value);
  ZORVANE_REQUIRE(before->entity_factory.autoenable_created_entities);
  ZORVANE_REQUIRE(participant->enable());
  ZORVANE_REQUIRE(participant->is_enabled());
  ZORVANE_REQUIRE(participant->assert_liveliness());
  ZORVANE_REQUIRE(testing::delete_and_release(*factory, participant));
  return "ok";
}

TEST(ParticipantLifecycle, UserDataIsRefusedAtEnableAndSetQosKeepsEarlierSnapshots) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), user_data_and_qos_changes));
}

std::string lookup_and_deletion() {
  auto factory = DomainParticipantFactory::create({});
  factory->set_qos(false);
  ZORVANE_REQUIRE(factory->lookup_participant(3) == nullptr);
  auto first = testing::make_participant(*factory, 3);
  auto second = testing::make_participant(*factory, 3);
  ZORVANE_REQUIRE(first && second);
  auto found = factory->lookup_participant(3);
  ZORVANE_REQUIRE(found == first);
  // The lookup counted one more application handle, which must be returned separately from the one
  // that came with the creation.
  found->release_handle();
  ZORVANE_REQUIRE(factory->lookup_participant(4) == nullptr);

  // A participant this factory did not make is refused and left as it is.
  auto elsewhere = DomainParticipantFactory::create({});
  elsewhere->set_qos(false);
  auto foreign = testing::make_participant(*elsewhere, 3);
  auto foreign_other_domain = testing::make_participant(*elsewhere, 5);
  // The two errors differ by what this factory knows: it has participants in domain 3 but not this
  // one, and none at all in domain 5.
  ZORVANE_REQUIRE(factory->delete_participant(foreign).error() ==
                  DdsError::error("Participant not found"));
  ZORVANE_REQUIRE(factory->delete_participant(foreign_other_domain).error() ==
                  DdsError::error("Domain not found"));
  ZORVANE_REQUIRE(factory->retained_count() == 0);
  ZORVANE_REQUIRE(testing::delete_and_release(*elsewhere, foreign));
  ZORVANE_REQUIRE(testing::delete_and_release(*elsewhere, foreign_other_domain));

  // Copied before the deletion, because the participant gives out an empty list afterwards and the
  // topics could no longer be examined.
  const auto builtin_topics = first->builtin_topics();
  // Succeeds although an application handle is still out. The object stays in memory for its
  // holders and answers with AlreadyDeleted.
  ZORVANE_REQUIRE(factory->delete_participant(first));
  ZORVANE_REQUIRE(first->is_deleted());
  ZORVANE_REQUIRE(is(first->enable(), DdsError::Kind::AlreadyDeleted));
  ZORVANE_REQUIRE(first->get_qos().error().kind() == DdsError::Kind::AlreadyDeleted);
  ZORVANE_REQUIRE(first->get_instance_handle().error().kind() == DdsError::Kind::AlreadyDeleted);
  ZORVANE_REQUIRE(first->builtin_topics().empty());
  for (const auto& topic : builtin_topics) {
    ZORVANE_REQUIRE(topic->is_deleted());
    ZORVANE_REQUIRE(topic->get_instance_handle().error().kind() == DdsError::Kind::AlreadyDeleted);
  }
  ZORVANE_REQUIRE(is(factory->delete_participant(first), DdsError::Kind::AlreadyDeleted));
  first->release_handle();
  // With the first one deleted, the lookup moves on to the next participant made in the same
  // domain.
  ZORVANE_REQUIRE(factory->lookup_participant(3) == second);
  second->release_handle();
  ZORVANE_REQUIRE(testing::delete_and_release(*factory, second));
  ZORVANE_REQUIRE(factory->lookup_participant(3) == nullptr);
  // Failed deletions of a deleted participant keep nothing alive.
  ZORVANE_REQUIRE(factory->retained_count() == 0);
  return "ok";
}

TEST(ParticipantLifecycle, LookupGivesTheFirstAndDeletionEndsEveryOperation) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), lookup_and_deletion));
}

std::string retention_by_handle_count() {
  auto factory = DomainParticipantFactory::create({});
  factory->set_qos(false);
  std::weak_ptr<DomainParticipant> weak;
  types::Guid guid;
  {
    auto participant = testing::make_participant(*factory);
    ZORVANE_REQUIRE(participant);
    auto second_handle = factory->lookup_participant(0);
    ZORVANE_REQUIRE(second_handle == participant);
    // One handle from the creation and one from the lookup, although both pointers lead to the
    // same object.
    ZORVANE_REQUIRE(participant->application_handles() == 2);
    // Watches the object without owning it, so that once the block ends only the factory can be
    // keeping it alive.
    weak = participant;
    guid = participant->guid();
    // Two threads release the last two handles at once: retained exactly once.
    std::thread a([&] { participant->release_handle(); });
    std::thread b([&] { second_handle->release_handle(); });
    a.join();
    b.join();
    ZORVANE_REQUIRE(factory->retained_count() == 1);
  }
  // Every handle is gone and the participant still lives, registered.
  auto found = factory->lookup_participant(0);
  // Comparing with the weak pointer shows that this is the same object and not a new one made for
  // the domain.
  ZORVANE_REQUIRE(found && found == weak.lock() && found->guid() == guid);
  ZORVANE_REQUIRE(!found->is_deleted());
  ZORVANE_REQUIRE(factory->delete_participant(found));
  // Deletion ends the retention at once, even though the handle from the lookup is still out.
  ZORVANE_REQUIRE(factory->retained_count() == 0);
  found->release_handle();
  // The last handle goes after the deletion this time, so the participant must not be retained
  // again.
  ZORVANE_REQUIRE(factory->retained_count() == 0);
  found.reset();
  // Nothing may own the participant once the last pointer is reset; a reference left in the
  // factory would show here.
  ZORVANE_REQUIRE(weak.expired());
  return "ok";
}

TEST(ParticipantLifecycle, ReleasingTheLastHandleRetainsAnUndeletedParticipantOnce) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), retention_by_handle_count));
}

std::string enable_once_and_shutdown() {
  // Taken before the factory exists, so that threads belonging to it or to the participant are not
  // in the baseline.
  const auto threads_before = baseline_thread_count();
  auto factory = DomainParticipantFactory::create({});
  factory->set_qos(false);
  auto participant = testing::make_participant(*factory);
  ZORVANE_REQUIRE(participant && !participant->is_enabled());
  // Creation alone starts no user traffic thread; enabling does.
  ZORVANE_REQUIRE(threads_named("user_traffic") == 0);
  std::vector<std::thread> enablers;
  // One string per thread: the bits of a std::vector<bool> share bytes, so the threads
  // could not each write their own.
  std::vector<std::string> failures(4);
  for (std::size_t i = 0; i < failures.size(); ++i) {
    // The index is captured by value because the loop goes on changing it. The strings can be
    // captured by reference, since their vector has its full size already and does not move.
    enablers.emplace_back([&, i] {
      if (auto enabled = participant->enable(); !enabled) failures[i] = enabled.error().to_string();
    });
  }
  // All threads must have ended before the strings are read; until then they may still be written.
  for (auto& thread : enablers) thread.join();
  for (const auto& failure : failures) {
    if (!failure.empty()) return "a concurrent enable failed: " + failure;
  }
  // Enabling a participant that is already enabled is a success, not an error.
  ZORVANE_REQUIRE(participant->enable());
  ZORVANE_REQUIRE(participant->is_enabled());
  // A new thread names itself once it runs.
  if (!within(std::chrono::milliseconds(2000), [] {
        // Exact counts, so that a second start by one of the competing calls would show up as
        // extra threads. "discovery_traff" has 15 characters, as much of a thread name as the
        // kernel keeps.
        return threads_named("user_traffic") == 1 && threads_named("discovery_traff") == 2;
      })) {
    return "threads: " + thread_names();
  }

  // Released undeleted: it keeps running; deleting it ends every thread of its own.
  participant->release_handle();
  participant.reset();
  ZORVANE_REQUIRE(threads_named("user_traffic") == 1);
  auto found = factory->lookup_participant(0);
  ZORVANE_REQUIRE(found);
  ZORVANE_REQUIRE(factory->delete_participant(found));
  // A repeated deletion is refused and must not try to end the threads a second time.
  ZORVANE_REQUIRE(is(factory->delete_participant(found), DdsError::Kind::AlreadyDeleted));
  found->release_handle();
  found.reset();
  // A thread the process had before may end meanwhile; one left by the participant may take a
  // moment to go on a loaded machine.
  if (!within(std::chrono::milliseconds(2000), [&] { return thread_count() <= threads_before; })) {
    return std::to_string(thread_count()) + " threads after the deletion, " +
           std::to_string(threads_before) + " before";
  }
  return "ok";
}

TEST(ParticipantLifecycle, EnablingStartsTheRtpsSideOnceAndDeletionEndsItsThreads) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), enable_once_and_shutdown));
}

}  // namespace
}  // namespace zorvane::dcps::domain
