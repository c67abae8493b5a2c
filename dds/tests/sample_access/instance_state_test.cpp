#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/child_process.hpp"
#include "sample_access/sample_access_support.hpp"
#include "transport/bridge_test_support.hpp"

namespace zorvane::dcps::subscription {
namespace {

using namespace access_testing;
using rtps::dcps_bridge::bridge_testing::run_in_private_network;
using ::zorvane::test_support::TempDir;

enum class Before { Absent, Alive, Disposed, NoWriters };

struct StateCase {
  Before before;
  InstanceStateKind requested;
  bool changed;
  InstanceStateKind after;
  std::int32_t disposed_generations;
  std::int32_t no_writers_generations;
  ViewStateKind view;
  // What the key holds afterwards: the serialized key members, or nothing yet.
  bool key_known;
};

const InstanceStateKind kAlive = InstanceStateKind::ALIVE_INSTANCE_STATE;
const InstanceStateKind kDisposed = InstanceStateKind::NOT_ALIVE_DISPOSED_INSTANCE_STATE;
const InstanceStateKind kNoWriters = InstanceStateKind::NOT_ALIVE_NO_WRITERS_INSTANCE_STATE;
const ViewStateKind kNew = ViewStateKind::NEW_VIEW_STATE;
const ViewStateKind kNotNew = ViewStateKind::NOT_NEW_VIEW_STATE;

// Every known state against each request. An instance that was there before has been read (it
// is NOT_NEW); coming back to life makes it NEW again and counts a generation. An instance
// first heard of through a dispose learns its key from the key-only payload.
const std::vector<StateCase> kStateTable = {
    {Before::Absent, kAlive, false, kAlive, 0, 0, kNew, true},
    {Before::Absent, kDisposed, true, kDisposed, 0, 0, kNew, true},
    {Before::Absent, kNoWriters, true, kNoWriters, 0, 0, kNew, false},
    {Before::Alive, kAlive, false, kAlive, 0, 0, kNotNew, true},
    {Before::Alive, kDisposed, true, kDisposed, 0, 0, kNotNew, true},
    {Before::Alive, kNoWriters, true, kNoWriters, 0, 0, kNotNew, true},
    {Before::Disposed, kAlive, true, kAlive, 1, 0, kNew, true},
    {Before::Disposed, kDisposed, false, kDisposed, 0, 0, kNotNew, true},
    {Before::Disposed, kNoWriters, false, kDisposed, 0, 0, kNotNew, true},
    {Before::NoWriters, kAlive, true, kAlive, 0, 1, kNew, true},
    {Before::NoWriters, kDisposed, false, kNoWriters, 0, 0, kNotNew, true},
    {Before::NoWriters, kNoWriters, false, kNoWriters, 0, 0, kNotNew, true},
};

std::string state_table() {
  AccessScene scene(false);
  ZORVANE_REQUIRE(scene.ready());
  DataReader& reader = *scene.reader;
  std::int32_t id = 0;
  for (const StateCase& c : kStateTable) {
    ++id;
    const InstanceHandle handle = scene.handle_of(id);
    const CacheChange alive = scene.change(ChangeKind::Alive, 1, id * 10, id);
    const CacheChange dispose = scene.change(ChangeKind::NotAliveDisposed, 1, id * 10 + 1, id);
    if (c.before != Before::Absent) {
      ZORVANE_REQUIRE(reader.update_instance_state(handle, kAlive, &alive));
      if (c.before == Before::Disposed) {
        ZORVANE_REQUIRE(reader.update_instance_state(handle, kDisposed, &dispose));
      }
      if (c.before == Before::NoWriters) {
        ZORVANE_REQUIRE(reader.update_instance_state(handle, kNoWriters, nullptr));
        ZORVANE_REQUIRE(reader.set_pending_notification(handle));
      }
      reader.mark_instance_viewed(handle);
    }
    const CacheChange* cause = c.requested == kAlive      ? &alive
                               : c.requested == kDisposed ? &dispose
                                                          : nullptr;
    auto changed = reader.update_instance_state(handle, c.requested, cause);
    auto infos = reader.snapshot_instance_infos();
    ZORVANE_REQUIRE(changed && infos && infos->contains(handle));
    const InstanceInfo& info = infos->at(handle);
    const std::string where = " (case " + std::to_string(id) + ")";
    if (*changed != c.changed) return "changed" + where;
    if (info.instance_state != c.after) return "state" + where;
    if (info.disposed_generation_count != c.disposed_generations) return "disposed count" + where;
    if (info.no_writers_generation_count != c.no_writers_generations) return "no-writers" + where;
    if (info.view_state != c.view) return "view" + where;
    if (c.key_known != (info.key == scene.key_of(id))) return "key" + where;
    if (c.requested == kAlive && info.pending_notification) return "pending" + where;
  }
  // A keyless instance (the nil handle) learns 16 zero bytes from its first alive change.
  const CacheChange keyless = scene.change(ChangeKind::Alive, 2, 1, 0);
  ZORVANE_REQUIRE(reader.update_instance_state(types::HANDLE_NIL, kAlive, &keyless));
  ZORVANE_REQUIRE(reader.snapshot_instance_infos()->at(types::HANDLE_NIL).key ==
                  serialize::SharedBytes(std::vector<std::uint8_t>(16, 0)));
  // On a deleted reader a dispose still moves the instance, and answers AlreadyDeleted.
  reader.mark_deleted();
  const InstanceHandle late = scene.handle_of(99);
  const CacheChange late_alive = scene.change(ChangeKind::Alive, 1, 990, 99);
  const CacheChange late_dispose = scene.change(ChangeKind::NotAliveDisposed, 1, 991, 99);
  ZORVANE_REQUIRE(reader.update_instance_state(late, kAlive, &late_alive));
  ZORVANE_REQUIRE(fails_with(reader.update_instance_state(late, kDisposed, &late_dispose),
                             DdsError::Kind::AlreadyDeleted));
  ZORVANE_REQUIRE(reader.snapshot_instance_infos()->at(late).instance_state == kDisposed);
  return "ok";
}

TEST(InstanceStateMachine, EveryStateAgainstEveryRequest) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), state_table));
}

// An instance kept alive by a run of alive changes, then moved by something else between two
// of them: the next alive change must see the move (a generation counted, NEW again), however
// often the instance was alive before. Each case is its own instance, all in one reader.
enum class Move { Dispose, Unregister, WriterLost, DirectDispose };

struct RevivalCase {
  Move move;
  std::int32_t disposed_generations;
  std::int32_t no_writers_generations;
};

std::string revivals() {
  const std::vector<RevivalCase> cases = {
      {Move::Dispose, 1, 0},
      {Move::Unregister, 0, 1},
      {Move::WriterLost, 0, 1},
      {Move::DirectDispose, 1, 0},
  };
  AccessScene scene;
  ZORVANE_REQUIRE(scene.ready());
  DataReader& reader = *scene.reader;
  std::int32_t id = 0;
  for (const RevivalCase& c : cases) {
    ++id;
    // Its own writer per case: losing one leaves the other instances alone.
    const auto writer = static_cast<std::uint8_t>(id);
    std::int64_t sn = 0;
    for (int i = 0; i < 3; ++i)
      ZORVANE_REQUIRE(scene.deliver(scene.change(ChangeKind::Alive, writer, ++sn, id)));
    // Taken, the instance is NOT_NEW, and stays known through its writer.
    auto first = scene.take();
    ZORVANE_REQUIRE(first && first->size() == 3);
    const InstanceHandle handle = scene.handle_of(id);
    switch (c.move) {
      case Move::Dispose:
        ZORVANE_REQUIRE(
            scene.deliver(scene.change(ChangeKind::NotAliveDisposed, writer, ++sn, id)));
        break;
      case Move::Unregister:
        ZORVANE_REQUIRE(
            scene.deliver(scene.change(ChangeKind::NotAliveUnregistered, writer, ++sn, id)));
        break;
      case Move::WriterLost:
        ZORVANE_REQUIRE(scene.lose_writer(writer));
        break;
      case Move::DirectDispose: {
        const CacheChange dispose = scene.change(ChangeKind::NotAliveDisposed, writer, ++sn, id);
        ZORVANE_REQUIRE(reader.update_instance_state(handle, kDisposed, &dispose));
        break;
      }
    }
    const std::string where = " (case " + std::to_string(id) + ")";
    if (reader.snapshot_instance_infos()->at(handle).instance_state == kAlive) {
      return "not moved" + where;
    }
    for (int i = 0; i < 2; ++i)
      ZORVANE_REQUIRE(scene.deliver(scene.change(ChangeKind::Alive, writer, ++sn, id)));
    auto again = scene.take();
    ZORVANE_REQUIRE(again && !again->empty());
    const SampleInfo& info = again->back().info;
    if (info.instance_state != kAlive) return "state" + where;
    if (info.view_state != kNew) return "view" + where;
    if (info.disposed_generation_count != c.disposed_generations) return "disposed count" + where;
    if (info.no_writers_generation_count != c.no_writers_generations) return "no-writers" + where;
  }
  return "ok";
}

TEST(InstanceStateMachine, AliveAgainAfterEveryMove) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), revivals));
}

// Handles and keys: a defined handle is kept; a dispose without one is decoded as a key
// payload; the key of an instance first seen disposed is its real key, so both lookups work.
std::string keys_and_lookup() {
  AccessScene disabled(false);
  ZORVANE_REQUIRE(disabled.ready());
  ZORVANE_REQUIRE(fails_with(disabled.reader->get_key_value(disabled.handle_of(1)),
                             DdsError::Kind::NotEnabled));
  ZORVANE_REQUIRE(disabled.reader->lookup_instance(disabled.key_of(1).view()) == types::HANDLE_NIL);

  AccessScene scene;
  ZORVANE_REQUIRE(scene.ready());
  DataReader& reader = *scene.reader;
  CacheChange foreign = scene.change(ChangeKind::Alive, 1, 1, 1);
  foreign.instance_handle = scene.handle_of(2);
  ZORVANE_REQUIRE(reader.instance_handle_of_change(foreign) == scene.handle_of(2));
  const CacheChange dispose = scene.change(ChangeKind::NotAliveDisposed, 1, 2, 3);
  ZORVANE_REQUIRE(reader.instance_handle_of_change(dispose) == scene.handle_of(3));
  CacheChange garbage = scene.change(ChangeKind::Alive, 1, 3, 4);
  garbage.data_payload.value = std::vector<std::uint8_t>{0, 1, 0, 0, 7};
  ZORVANE_REQUIRE(!reader.instance_handle_of_change(garbage));

  // Instance 3 first seen through its dispose, instance 5 alive.
  ZORVANE_REQUIRE(scene.deliver(dispose));
  ZORVANE_REQUIRE(scene.deliver(scene.change(ChangeKind::Alive, 1, 4, 5)));
  for (const std::int32_t id : {3, 5}) {
    ZORVANE_REQUIRE(reader.lookup_instance(scene.key_of(id).view()) == scene.handle_of(id));
    auto key = reader.get_key_value(scene.handle_of(id));
    ZORVANE_REQUIRE(key && *key == scene.key_of(id));
  }
  const auto key5 = scene.key_of(5);
  ZORVANE_REQUIRE(reader.lookup_instance(key5.view().first(key5.size() - 1)) == types::HANDLE_NIL);
  ZORVANE_REQUIRE(reader.lookup_instance({}) == types::HANDLE_NIL);
  ZORVANE_REQUIRE(
      fails_with(reader.get_key_value(types::HANDLE_NIL), DdsError::Kind::BadParameter));
  ZORVANE_REQUIRE(
      fails_with(reader.get_key_value(scene.handle_of(77)), DdsError::Kind::BadParameter));
  // Known only from the loss of its writers: no key yet.
  ZORVANE_REQUIRE(reader.update_instance_state(scene.handle_of(8), kNoWriters, nullptr));
  auto unknown = reader.get_key_value(scene.handle_of(8));
  ZORVANE_REQUIRE(!unknown && unknown.error().message() == "Unknown Key");
  return "ok";
}

TEST(InstanceKeys, HandlesKeysAndLookup) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), keys_and_lookup));
}

}  // namespace
}  // namespace zorvane::dcps::subscription
