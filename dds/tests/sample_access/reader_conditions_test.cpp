// Creating, owning and deleting read and query conditions on a data reader.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/child_process.hpp"
#include "dcps/subscription/query_condition.hpp"
#include "dcps/subscription/read_condition.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "infrastructure/wait_set.hpp"
#include "sample_access/sample_access_support.hpp"
#include "transport/bridge_test_support.hpp"

namespace zorvane::dcps::subscription {
namespace {

using namespace access_testing;
using rtps::dcps_bridge::bridge_testing::run_in_private_network;
using ::zorvane::test_support::TempDir;

std::vector<std::uintptr_t> registered_keys(const DataReader& reader) {
  std::vector<std::uintptr_t> keys;
  const auto snapshot = reader.snapshot_read_conditions();
  for (const auto& c : *snapshot) keys.push_back(c->identity());
  return keys;
}

bool fails_with_message(const infrastructure::DdsResult<void>& result, const std::string& text) {
  return !result && result.error().message() == text;
}

std::string create_and_delete() {
  AccessScene scene;
  ZORVANE_REQUIRE(scene.ready());
  DataReader& reader = *scene.reader;

  // Equal masks: two conditions; deleting the second by value removes its own copy only, and
  // the first goes on being triggered.
  auto first = reader.create_readcondition(kNotRead, kAny, kAny);
  auto second = reader.create_readcondition(kNotRead, kAny, kAny);
  auto query = reader.create_querycondition(kNotRead, kAny, kAny, "id > 0", {});
  ZORVANE_REQUIRE(first && second && query);
  ZORVANE_REQUIRE(
      registered_keys(reader) ==
      (std::vector<std::uintptr_t>{first->identity(), second->identity(), query->identity()}));
  ZORVANE_REQUIRE(reader.delete_readcondition(*second));
  ZORVANE_REQUIRE(registered_keys(reader) ==
                  (std::vector<std::uintptr_t>{first->identity(), query->identity()}));
  ZORVANE_REQUIRE(
      fails_with_message(reader.delete_readcondition(*second), "ReadCondition not found."));
  ZORVANE_REQUIRE(scene.arrive(scene.change(ChangeKind::Alive, 1, 1, 1)));
  ZORVANE_REQUIRE(*first->get_trigger_value() && !*second->get_trigger_value());
  // Deleted, the condition keeps its last value and a way back to its live reader.
  ZORVANE_REQUIRE(second->get_datareader(SampleType::ZorvaneData));

  // A read condition and a query condition never stand for each other, whatever their masks:
  // a read condition sharing the query's state is a copy of no read condition.
  ZORVANE_REQUIRE(reader.delete_readcondition(*query));
  ZORVANE_REQUIRE(registered_keys(reader) == std::vector<std::uintptr_t>{first->identity()});

  // Attached to a wait-set, a condition is deleted like any other and stays attached.
  infrastructure::WaitSet waitset;
  auto attached = std::make_shared<ReadCondition>(*first);
  ZORVANE_REQUIRE(waitset.attach_condition(attached));
  ZORVANE_REQUIRE(reader.delete_readcondition(*first));
  ZORVANE_REQUIRE(registered_keys(reader).empty());
  ZORVANE_REQUIRE(waitset.get_conditions().size() == 1);
  ZORVANE_REQUIRE(waitset.detach_condition(*attached));

  // Another reader of the same type: PreconditionNotMet, its list unchanged; a reader of
  // another sample type cannot even be reached.
  auto other = scene.subscriber->create_datareader(scene.msg_topic, std::nullopt, nullptr,
                                                   infrastructure::STATUS_MASK_ALL);
  ZORVANE_REQUIRE(other);
  auto mine = reader.create_readcondition(kAny, kAny, kAny);
  auto theirs = (*other)->create_readcondition(kAny, kAny, kAny);
  ZORVANE_REQUIRE(mine && theirs);
  ZORVANE_REQUIRE(
      fails_with(reader.delete_readcondition(*theirs), DdsError::Kind::PreconditionNotMet));
  ZORVANE_REQUIRE(registered_keys(**other) == std::vector<std::uintptr_t>{theirs->identity()});
  auto builtin = scene.participant->get_builtin_subscriber();
  ZORVANE_REQUIRE(builtin && !(*builtin)->builtin_readers().empty());
  const auto participants = (*builtin)->builtin_readers().front();
  ZORVANE_REQUIRE(participants->sample_type() != scene.reader->sample_type());
  ZORVANE_REQUIRE(fails_with_message(participants->delete_readcondition(*mine),
                                     "DataReader reference is invalid or expired"));
  ZORVANE_REQUIRE(
      fails_with(reader.check_condition_ownership(nullptr), DdsError::Kind::BadParameter));

  // Emptied by `delete_contained_entities`; the next condition is the first entry.
  ZORVANE_REQUIRE(reader.create_querycondition(kAny, kAny, kAny, "id > 5", {}));
  ZORVANE_REQUIRE(reader.delete_contained_entities());
  ZORVANE_REQUIRE(registered_keys(reader).empty());
  auto next = reader.create_readcondition(kAny, kAny, kAny);
  ZORVANE_REQUIRE(next && registered_keys(reader) == std::vector<std::uintptr_t>{next->identity()});
  // The subscriber empties its readers' lists first.
  ZORVANE_REQUIRE(scene.subscriber->delete_contained_entities());
  ZORVANE_REQUIRE(registered_keys(reader).empty() && registered_keys(**other).empty());
  return "ok";
}

TEST(ReaderConditions, CreateOwnAndDelete) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), create_and_delete));
}

// Every condition operation of a deleted reader answers AlreadyDeleted before anything else,
// also for a condition of a live reader; a condition whose own reader is deleted gives
// AlreadyDeleted to the live reader that checks it. A disabled reader takes conditions.
std::string deleted_and_disabled() {
  AccessScene disabled(false);
  ZORVANE_REQUIRE(disabled.ready() && !disabled.reader->is_enabled());
  ZORVANE_REQUIRE(disabled.reader->create_readcondition(kAny, kAny, kAny));
  ZORVANE_REQUIRE(disabled.reader->create_querycondition(kAny, kAny, kAny, "id > 1", {}));
  ZORVANE_REQUIRE(disabled.reader->snapshot_read_conditions()->size() == 2);

  AccessScene scene;
  ZORVANE_REQUIRE(scene.ready());
  auto live = scene.subscriber->create_datareader(scene.msg_topic, std::nullopt, nullptr,
                                                  infrastructure::STATUS_MASK_ALL);
  ZORVANE_REQUIRE(live);
  auto own = scene.reader->create_readcondition(kAny, kAny, kAny);
  auto own_query = scene.reader->create_querycondition(kAny, kAny, kAny, "id > 1", {});
  auto foreign = (*live)->create_readcondition(kAny, kAny, kAny);
  ZORVANE_REQUIRE(own && own_query && foreign);
  ZORVANE_REQUIRE(scene.subscriber->delete_datareader(scene.reader));
  DataReader& gone = *scene.reader;
  const auto already = DdsError::Kind::AlreadyDeleted;
  ZORVANE_REQUIRE(fails_with(gone.create_readcondition(kAny, kAny, kAny), already));
  ZORVANE_REQUIRE(fails_with(gone.create_querycondition(kAny, kAny, kAny, "id >", {}), already));
  ZORVANE_REQUIRE(fails_with(gone.delete_readcondition(*own), already));
  ZORVANE_REQUIRE(fails_with(gone.delete_readcondition(*own_query), already));
  ZORVANE_REQUIRE(fails_with(gone.delete_readcondition(*foreign), already));
  ZORVANE_REQUIRE(fails_with(
      gone.delete_registered_condition(gone.snapshot_read_conditions()->front()), already));
  ZORVANE_REQUIRE(fails_with(
      gone.check_condition_ownership(std::make_shared<ReadCondition>(*foreign)), already));
  ZORVANE_REQUIRE(fails_with(gone.delete_contained_entities(), already));
  ZORVANE_REQUIRE(gone.snapshot_read_conditions()->size() == 2);
  // The live reader asked about the deleted reader's condition.
  ZORVANE_REQUIRE(fails_with((*live)->delete_readcondition(*own), already));
  return "ok";
}

TEST(ReaderConditions, DeletedReadersRefuseFirstAndDisabledOnesAccept) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), deleted_and_disabled));
}

}  // namespace
}  // namespace zorvane::dcps::subscription
