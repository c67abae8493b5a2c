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
using types::SequenceNumber;
using ::zorvane::test_support::TempDir;

// Marks 5 and 6 of a writer while its changes 6 and 7 are held keep 6 (and forget 5); a
// writer with marks but no change left loses them all.
std::string pruning_keeps_marks_of_held_changes() {
  AccessScene scene(false);
  ZORVANE_REQUIRE(scene.ready());
  DataReader& reader = *scene.reader;
  const auto sn = [](std::int64_t n) { return SequenceNumber::from_value(n); };
  const auto a = writer_guid(1);
  const auto b = writer_guid(2);
  const auto add = [&](std::uint8_t writer, std::int64_t n, std::int32_t id) {
    CacheChange c = scene.change(ChangeKind::Alive, writer, n, id);
    c.instance_handle = scene.handle_of(id);
    auto locked = reader.history_cell()->lock();
    return DataReaderHistory::in(locked)
        .add_change(std::make_shared<CacheChange>(c), true)
        .has_value();
  };
  for (const std::int64_t n : {5, 6}) ZORVANE_REQUIRE(reader.mark_sample_read(a, sn(n)));
  ZORVANE_REQUIRE(reader.mark_sample_read(b, sn(3)));
  for (const std::int64_t n : {6, 7}) ZORVANE_REQUIRE(add(1, n, 1));
  reader.prune_read_samples();
  // Held again, a change whose mark was dropped counts unread.
  ZORVANE_REQUIRE(add(1, 5, 1));
  ZORVANE_REQUIRE(add(2, 3, 2));
  const auto read = SampleStateKind::READ_SAMPLE_STATE;
  const auto not_read = SampleStateKind::NOT_READ_SAMPLE_STATE;
  ZORVANE_REQUIRE(*reader.compute_sample_state(a, sn(5)) == not_read);
  ZORVANE_REQUIRE(*reader.compute_sample_state(a, sn(6)) == read);
  ZORVANE_REQUIRE(*reader.compute_sample_state(a, sn(7)) == not_read);
  ZORVANE_REQUIRE(*reader.compute_sample_state(b, sn(3)) == not_read);
  ZORVANE_REQUIRE(*reader.compute_sample_state(b, sn(4)) == read);
  // A take on a reader without an RTPS reader: the change has left the history all the same.
  auto gone = std::make_shared<CacheChange>(scene.change(ChangeKind::Alive, 1, 6, 1));
  gone->instance_handle = scene.handle_of(1);
  auto removed = reader.remove_change(gone);
  ZORVANE_REQUIRE(!removed && removed.error().message() == "RTPS Reader is not initialized");
  ZORVANE_REQUIRE(*reader.compute_sample_state(a, sn(6)) == read);
  // Pruned once it is gone, its mark no longer outlives it.
  reader.prune_read_samples();
  ZORVANE_REQUIRE(add(1, 6, 1));
  ZORVANE_REQUIRE(*reader.compute_sample_state(a, sn(6)) == not_read);
  return "ok";
}

TEST(ReadMarks, PruningKeepsMarksOfHeldChanges) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(
      run_in_private_network({}, dir.path(), pruning_keeps_marks_of_held_changes));
}

// Instance order groups each instance's changes (instances by handle); topic order merges them
// by timestamp, then sequence number, a change without timestamp first.
std::string topic_and_instance_order() {
  infrastructure::qos::DataReaderQos by_source;
  by_source.destination_order.kind =
      infrastructure::qos::DestinationOrderQosPolicyKind::BySourceTimestamp;
  infrastructure::qos::SubscriberQos ordered;
  ordered.presentation.ordered_access = true;
  ordered.presentation.access_scope = infrastructure::qos::PresentationQosAccessScopeKind::Topic;
  const auto t = [](std::uint32_t s) { return types::RtpsTime{s, 0}; };
  const InstanceHandle h1 = AccessScene(false).handle_of(1);
  const InstanceHandle h2 = AccessScene(false).handle_of(2);
  // Instance `low` gets sequence numbers 1 (t 20) and 3 (t 30); `high` 2 (t 20), 4 (no time).
  const std::int32_t low = h1 < h2 ? 1 : 2;
  const std::int32_t high = 3 - low;
  for (const bool topic : {false, true}) {
    AccessScene scene(true, by_source, topic ? std::optional(ordered) : std::nullopt);
    ZORVANE_REQUIRE(scene.ready());
    ZORVANE_REQUIRE(scene.deliver(scene.change(ChangeKind::Alive, 1, 1, low, "m", t(20))));
    ZORVANE_REQUIRE(scene.deliver(scene.change(ChangeKind::Alive, 1, 2, high, "m", t(20))));
    ZORVANE_REQUIRE(scene.deliver(scene.change(ChangeKind::Alive, 1, 3, low, "m", t(30))));
    ZORVANE_REQUIRE(scene.deliver(scene.change(ChangeKind::Alive, 1, 4, high, "m", std::nullopt)));
    // The second walk finds the order the reader remembers from the first.
    for (int walk = 0; walk < 2; ++walk) {
      auto changes = scene.reader->collect_changes();
      ZORVANE_REQUIRE(changes && changes->size() == 4);
      std::vector<std::int64_t> order;
      for (const auto& c : *changes) order.push_back(c->sequence_number.value());
      // By source time the untimed change 4 leads its instance.
      const std::vector<std::int64_t> expected =
          topic ? std::vector<std::int64_t>{4, 1, 2, 3} : std::vector<std::int64_t>{1, 3, 4, 2};
      if (order != expected) return std::string(topic ? "topic" : "instance") + " order";
    }
  }
  return "ok";
}

TEST(CollectChanges, TopicOrderAgainstInstanceOrder) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), topic_and_instance_order));
}

}  // namespace
}  // namespace zorvane::dcps::subscription
