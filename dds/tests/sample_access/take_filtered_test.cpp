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

std::vector<std::int32_t> ids_of(const std::vector<Sample>& samples) {
  std::vector<std::int32_t> ids;
  for (const auto& s : samples) ids.push_back(id_of(s));
  return ids;
}

std::vector<std::int32_t> ranks_of(const std::vector<Sample>& samples) {
  std::vector<std::int32_t> ranks;
  for (const auto& s : samples) ranks.push_back(s.info.sample_rank);
  return ranks;
}

// Limits, marks and view states of plain reads and takes.
std::string limits_and_marks() {
  AccessScene scene;
  ZORVANE_REQUIRE(scene.ready());
  DataReader& reader = *scene.reader;
  ZORVANE_REQUIRE(fails_with(scene.take(), DdsError::Kind::NoData));
  // Instances 1 and 2, two samples of 1 and one of 2.
  ZORVANE_REQUIRE(scene.deliver(scene.change(ChangeKind::Alive, 1, 1, 1, "a")));
  ZORVANE_REQUIRE(scene.deliver(scene.change(ChangeKind::Alive, 1, 2, 2, "b")));
  ZORVANE_REQUIRE(scene.deliver(scene.change(ChangeKind::Alive, 1, 3, 1, "c")));

  ZORVANE_REQUIRE(fails_with(scene.read(0, kNotRead), DdsError::Kind::BadParameter));
  ZORVANE_REQUIRE(fails_with(scene.read(-2, kNotRead), DdsError::Kind::NoData));
  ZORVANE_REQUIRE(fails_with(reader.take_filtered(-1, types::HANDLE_NIL, kAny, std::nullopt, kAny,
                                                  nullptr, false, false, false),
                             DdsError::Kind::BadParameter));
  ZORVANE_REQUIRE(fails_with(reader.take_filtered(-1, types::HANDLE_NIL, kAny, StateList{}, kAny,
                                                  nullptr, false, false, false),
                             DdsError::Kind::NoData));

  // One sample: the first in order, NOT_READ, NEW, ALIVE, rank 0.
  auto one = scene.read(1, kNotRead);
  ZORVANE_REQUIRE(one && one->size() == 1);
  const SampleInfo& first = one->front().info;
  ZORVANE_REQUIRE(first.sample_state == SampleStateKind::NOT_READ_SAMPLE_STATE);
  ZORVANE_REQUIRE(first.view_state == ViewStateKind::NEW_VIEW_STATE);
  ZORVANE_REQUIRE(first.instance_state == InstanceStateKind::ALIVE_INSTANCE_STATE);
  ZORVANE_REQUIRE(first.valid_data && first.sample_rank == 0);
  ZORVANE_REQUIRE(first.publication_handle == testing::writer_handle(1));
  ZORVANE_REQUIRE(first.source_timestamp == (infrastructure::Time{100, 0}));

  // The rest unread, then nothing unread; ANY gives them all READ and NOT_NEW, the ranks
  // counting the later samples of the same instance.
  auto rest = scene.read(-1, kNotRead);
  ZORVANE_REQUIRE(rest && rest->size() == 2);
  ZORVANE_REQUIRE(fails_with(scene.read(-1, kNotRead), DdsError::Kind::NoData));
  auto all = scene.read(-1, kAny);
  ZORVANE_REQUIRE(all && all->size() == 3);
  for (const auto& s : *all) {
    ZORVANE_REQUIRE(s.info.sample_state == SampleStateKind::READ_SAMPLE_STATE);
    ZORVANE_REQUIRE(s.info.view_state == ViewStateKind::NOT_NEW_VIEW_STATE);
  }
  const bool one_first = scene.handle_of(1) < scene.handle_of(2);
  ZORVANE_REQUIRE(ids_of(*all) == (one_first ? std::vector<std::int32_t>{1, 1, 2}
                                             : std::vector<std::int32_t>{2, 1, 1}));
  ZORVANE_REQUIRE(ranks_of(*all) == (one_first ? std::vector<std::int32_t>{1, 0, 0}
                                               : std::vector<std::int32_t>{0, 1, 0}));
  ZORVANE_REQUIRE(fails_with(scene.read(-1, kNotRead), DdsError::Kind::NoData));

  // A take returns each sample once; nothing is left afterwards.
  auto taken = scene.take();
  ZORVANE_REQUIRE(taken && taken->size() == 3);
  ZORVANE_REQUIRE(fails_with(scene.read(-1, kAny), DdsError::Kind::NoData));
  ZORVANE_REQUIRE(!*reader.has_data());
  // Gone from the RTPS reader's cache too.
  ZORVANE_REQUIRE((*reader.get_rtps_reader())->reader_cache()->lock()->changes().empty());
  return "ok";
}

TEST(TakeFiltered, LimitsMarksAndRanks) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), limits_and_marks));
}

// An instance that lost its writers without a sample is reported once by an entry without
// data; the entry counts against the limit; a READ-only sample list does not report it.
// `next_instance` walks the instances in handle order, the reported one among them.
std::string no_writers_and_next_instance() {
  AccessScene scene;
  ZORVANE_REQUIRE(scene.ready());
  DataReader& reader = *scene.reader;
  ZORVANE_REQUIRE(scene.deliver(scene.change(ChangeKind::Alive, 1, 1, 1)));
  ZORVANE_REQUIRE(scene.deliver(scene.change(ChangeKind::Alive, 2, 1, 2)));
  ZORVANE_REQUIRE(scene.take() && !*reader.has_data());
  ZORVANE_REQUIRE(scene.deliver(scene.change(ChangeKind::Alive, 2, 2, 2)));
  ZORVANE_REQUIRE(scene.lose_writer(1));

  const InstanceHandle lonely = scene.handle_of(1);
  const InstanceHandle busy = scene.handle_of(2);
  const InstanceHandle low = lonely < busy ? lonely : busy;
  const InstanceHandle high = lonely < busy ? busy : lonely;
  auto next = [&](const InstanceHandle& from) {
    return reader.take_filtered(-1, from, kAny, kAny, kAny, nullptr, true, false, false);
  };
  // A READ-only list reports nothing: no sample was read, the report is not one.
  ZORVANE_REQUIRE(fails_with(scene.read(-1, kRead), DdsError::Kind::NoData));
  // The instance with only its report waiting is a candidate, from the nil handle or from the
  // one below it.
  auto reported = next(lonely == low ? types::HANDLE_NIL : low);
  ZORVANE_REQUIRE(reported && reported->size() == 1);
  const SampleInfo& report = reported->front().info;
  ZORVANE_REQUIRE(report.instance_handle == lonely);
  ZORVANE_REQUIRE(!report.valid_data && !reported->front().data);
  ZORVANE_REQUIRE(report.instance_state == InstanceStateKind::NOT_ALIVE_NO_WRITERS_INSTANCE_STATE);
  ZORVANE_REQUIRE(report.publication_handle == types::HANDLE_NIL);
  ZORVANE_REQUIRE(report.sample_state == SampleStateKind::NOT_READ_SAMPLE_STATE);
  ZORVANE_REQUIRE(fails_with(next(high), DdsError::Kind::NoData));
  // Reported once.
  ZORVANE_REQUIRE(
      fails_with(reader.take_filtered(-1, lonely, kAny, kAny, kAny, nullptr, false, true, true),
                 DdsError::Kind::NoData));
  auto rest = scene.take();
  ZORVANE_REQUIRE(rest && rest->size() == 1 && rest->front().info.instance_handle == busy);
  ZORVANE_REQUIRE(fails_with(
      reader.take_filtered(-1, types::HANDLE_NIL, kAny, kAny, kAny, nullptr, false, true, true),
      DdsError::Kind::BadParameter));
  return "ok";
}

TEST(TakeFiltered, NoWritersReportAndNextInstance) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(
      run_in_private_network({}, dir.path(), no_writers_and_next_instance));
}

// What a change may lack: a writer that sends no INFO_TS gives a sample stamped with its
// reception; an instance whose first change is an unregistration of a writer that never wrote
// it is delivered as well.
std::string bare_changes_are_delivered() {
  AccessScene scene;
  ZORVANE_REQUIRE(scene.ready());
  ZORVANE_REQUIRE(scene.deliver(scene.change(ChangeKind::Alive, 1, 1, 1, "m", std::nullopt)));
  auto untimed = scene.take();
  ZORVANE_REQUIRE(untimed && untimed->size() == 1 && untimed->front().info.valid_data);
  ZORVANE_REQUIRE(untimed->front().info.source_timestamp.sec > 1'600'000'000);

  CacheChange unregister = scene.change(ChangeKind::NotAliveUnregistered, 3, 1, 9);
  unregister.instance_handle = scene.handle_of(9);
  ZORVANE_REQUIRE(scene.deliver(unregister));
  auto notice = scene.take();
  ZORVANE_REQUIRE(notice && notice->size() == 1 && !notice->front().info.valid_data);
  ZORVANE_REQUIRE(notice->front().info.instance_handle == scene.handle_of(9));

  // A change without any time cannot be made a sample: a take leaves it where it was, and
  // returns the sample after it.
  CacheChange timeless = scene.change(ChangeKind::Alive, 1, 2, 1, "m", std::nullopt);
  timeless.instance_handle = scene.handle_of(1);
  {
    auto locked = scene.reader->history_cell()->lock();
    ZORVANE_REQUIRE(DataReaderHistory::in(locked).add_change(
        std::make_shared<CacheChange>(std::move(timeless)), true));
  }
  ZORVANE_REQUIRE(scene.deliver(scene.change(ChangeKind::Alive, 1, 3, 1)));
  auto after = scene.take();
  ZORVANE_REQUIRE(after && after->size() == 1 && after->front().info.valid_data);
  auto locked = scene.reader->history_cell()->lock();
  ZORVANE_REQUIRE(DataReaderHistory::in(locked).sample_count() == 1);
  return "ok";
}

TEST(TakeFiltered, ChangesWithoutTimestampOrHistoryAreDelivered) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), bare_changes_are_delivered));
}

// A selection that passes over the first changes makes the walk look further than its first
// pass: every admitted sample comes once, in order, and a take removes only what it returns.
std::string walks_past_what_the_selection_refuses() {
  AccessScene scene;
  ZORVANE_REQUIRE(scene.ready());
  DataReader& reader = *scene.reader;
  const bool one_first = scene.handle_of(1) < scene.handle_of(2);
  const std::int32_t low = one_first ? 1 : 2;
  const std::int32_t high = 3 - low;
  // Six samples of `low`, then its dispose, then six of `high`: sequence numbers 1-13.
  // Each change's source time in seconds is its sequence number.
  std::int64_t sn = 0;
  const auto deliver = [&](ChangeKind kind, std::int32_t id) {
    ++sn;
    const types::RtpsTime at{static_cast<std::uint32_t>(sn), 0};
    return scene.deliver(scene.change(kind, 1, sn, id, "m", at));
  };
  for (int i = 0; i < 6; ++i) ZORVANE_REQUIRE(deliver(ChangeKind::Alive, low));
  ZORVANE_REQUIRE(deliver(ChangeKind::NotAliveDisposed, low));
  for (int i = 0; i < 6; ++i) ZORVANE_REQUIRE(deliver(ChangeKind::Alive, high));
  const StateList alive{InstanceStateKind::ALIVE_INSTANCE_STATE.to_bits()};
  const auto numbers = [](const std::vector<Sample>& samples) {
    std::vector<std::int64_t> out;
    for (const auto& s : samples) out.push_back(s.info.source_timestamp.sec);
    return out;
  };
  const auto of_alive = [&](std::int32_t max, const StateList& samples, bool take) {
    return reader.take_filtered(max, types::HANDLE_NIL, samples, kAny, alive, nullptr, false, false,
                                take);
  };
  struct Row {
    std::int32_t max;
    const StateList* samples;
    bool take;
    std::vector<std::int64_t> expected;
  };
  const std::vector<Row> rows{
      // The disposed instance's seven changes come first and are passed over.
      {4, &kAny, false, {8, 9, 10, 11}}, {-1, &kNotRead, false, {12, 13}},
      {2, &kRead, true, {8, 9}},         {1, &kAny, true, {10}},
      {-1, &kAny, false, {11, 12, 13}},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto got = of_alive(rows[i].max, *rows[i].samples, rows[i].take);
    if (!got || numbers(*got) != rows[i].expected) return "row " + std::to_string(i);
  }
  // The disposed instance kept all of its changes.
  auto all =
      reader.take_filtered(-1, types::HANDLE_NIL, kAny, kAny, kAny, nullptr, false, false, false);
  ZORVANE_REQUIRE(all && all->size() == 10);
  return "ok";
}

TEST(TakeFiltered, WalksPastWhatTheSelectionRefuses) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(
      run_in_private_network({}, dir.path(), walks_past_what_the_selection_refuses));
}

}  // namespace
}  // namespace zorvane::dcps::subscription
