#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/child_process.hpp"
#include "dcps/subscription/query_condition.hpp"
#include "dcps/topic/content_filtered_topic.hpp"
#include "rtps/builtin/builtin_endpoints.hpp"
#include "rtps/builtin/data/discovered_reader_data.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/writer/rtps_writer.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "sample_access/sample_access_support.hpp"
#include "transport/bridge_test_support.hpp"

namespace zorvane::dcps::subscription {
namespace {

using namespace access_testing;
using rtps::dcps_bridge::bridge_testing::run_in_private_network;
using ::zorvane::test_support::TempDir;

// The scene's reader replaced by one of the content-filtered topic "F" over "M" with `filter`.
struct FilteredScene : AccessScene {
  std::shared_ptr<topic::ContentFilteredTopic> filtered;

  FilteredScene(std::string filter, std::vector<std::string> parameters,
                infrastructure::qos::DataReaderQos q = {}) {
    if (!ready()) return;
    filtered =
        participant
            ->create_contentfilteredtopic("F", msg_topic, std::move(filter), std::move(parameters))
            .value_or(nullptr);
    q.history.kind = infrastructure::qos::HistoryQosPolicyKind::keep_all();
    reader =
        filtered
            ? subscriber->create_datareader(filtered, q, nullptr, infrastructure::STATUS_MASK_ALL)
                  .value_or(nullptr)
            : nullptr;
  }

  bool alive(std::int64_t sn, std::int32_t id) const {
    return deliver(change(ChangeKind::Alive, 1, sn, id));
  }
  // In increasing order; -1 for an entry without data.
  std::vector<std::int32_t> taken_ids() const {
    std::vector<std::int32_t> ids;
    if (auto samples = take()) {
      for (const auto& s : *samples) ids.push_back(s.info.valid_data ? id_of(s) : -1);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
  }
};

// What the filter keeps of "id > 5", step by step: it fails open.
std::string filter_table() {
  FilteredScene scene("id > %0", {"5"});
  ZORVANE_REQUIRE(scene.ready());
  // 3 is dropped before the history sees it: no instance, no sample, nothing to announce.
  ZORVANE_REQUIRE(!scene.alive(1, 3));
  ZORVANE_REQUIRE(scene.reader->instance_states().empty());
  ZORVANE_REQUIRE(scene.alive(2, 7));
  ZORVANE_REQUIRE(scene.taken_ids() == std::vector<std::int32_t>{7});
  // A dispose of a key whose samples the filter refuses still arrives.
  ZORVANE_REQUIRE(scene.deliver(scene.change(ChangeKind::NotAliveDisposed, 1, 3, 3)));
  ZORVANE_REQUIRE(scene.reader->instance_states().at(scene.handle_of(3)) ==
                  InstanceStateKind::NOT_ALIVE_DISPOSED_INSTANCE_STATE);
  ZORVANE_REQUIRE(scene.taken_ids() == std::vector<std::int32_t>{-1});

  // Switched off, everything stays; on again, the next change is filtered.
  ZORVANE_REQUIRE(scene.filtered->set_enabled(false));
  ZORVANE_REQUIRE(scene.alive(4, 2));
  ZORVANE_REQUIRE(scene.filtered->set_enabled(true));
  ZORVANE_REQUIRE(!scene.alive(5, 1));
  // New parameters apply from the next change on.
  ZORVANE_REQUIRE(scene.filtered->set_expression_parameters({"0"}));
  ZORVANE_REQUIRE(scene.alive(6, 1));
  ZORVANE_REQUIRE(scene.taken_ids() == (std::vector<std::int32_t>{1, 2}));

  // A payload that does not decode passes (its key given, as a key hash would give it).
  CacheChange corrupt = scene.change(ChangeKind::Alive, 1, 7, 9);
  corrupt.data_payload.value = serialize::SharedBytes(std::vector<std::uint8_t>{0x00, 0x01, 0x7f});
  corrupt.instance_handle = scene.handle_of(9);
  ZORVANE_REQUIRE(scene.deliver(std::move(corrupt)));
  ZORVANE_REQUIRE(scene.take() && scene.reader->instance_states().contains(scene.handle_of(9)));

  // Once the content-filtered topic is deleted, and once it is gone, every change is kept.
  ZORVANE_REQUIRE(scene.filtered->set_expression_parameters({"100"}));
  ZORVANE_REQUIRE(!scene.alive(8, 1));
  scene.filtered->mark_deleted();
  ZORVANE_REQUIRE(scene.alive(9, 1));
  scene.filtered.reset();
  ZORVANE_REQUIRE(scene.alive(10, 1));
  ZORVANE_REQUIRE(scene.participant->delete_contained_entities());
  return "ok";
}

TEST(ContentFilter, KeepsWhatPassesAndFailsOpen) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), filter_table));
}

// The sample decoded for the key or the filter serves the arrival's query condition, and only
// that arrival's: the sample kept for a change whose conditions were never asked is not taken
// for the next one, which needed no decoding before its conditions.
std::string one_decoded_sample_per_arrival() {
  FilteredScene scene("id > %0", {"5"});
  ZORVANE_REQUIRE(scene.ready());
  auto query = scene.reader->create_querycondition(kAny, kAny, kAny, "id = %0", {"8"});
  ZORVANE_REQUIRE(query);
  ZORVANE_REQUIRE(scene.filtered->set_enabled(false));
  ZORVANE_REQUIRE(scene.deliver(scene.change(ChangeKind::Alive, 1, 1, 8)));
  CacheChange keyed = scene.change(ChangeKind::Alive, 1, 2, 6);
  keyed.instance_handle = scene.handle_of(6);
  ZORVANE_REQUIRE(scene.arrive(std::move(keyed)));
  ZORVANE_REQUIRE(query->get_trigger_value() == false);
  // Filtering again: the sample decoded for a refused change is not left for the next one.
  ZORVANE_REQUIRE(scene.filtered->set_enabled(true));
  ZORVANE_REQUIRE(!scene.alive(3, 1));
  ZORVANE_REQUIRE(scene.arrive(scene.change(ChangeKind::Alive, 2, 1, 8)));
  ZORVANE_REQUIRE(query->get_trigger_value() == true);
  return "ok";
}

TEST(ContentFilter, SharesTheArrivalsSampleWithItsConditions) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(
      run_in_private_network({}, dir.path(), one_decoded_sample_per_arrival));
}

// The filter changes while samples arrive: no sample is evaluated with parameters that were
// not checked against its expression. Both filters refuse id 1 with their own parameters; the
// two-parameter one given a list of one fails to evaluate, which would keep the sample.
std::string filter_changes_under_arrivals() {
  FilteredScene scene("id > %0", {"100"});
  ZORVANE_REQUIRE(scene.ready());
  std::atomic<bool> done{false};
  std::atomic<int> unexpected{0};
  std::thread changer([&] {
    topic::ContentFilteredTopic& f = *scene.filtered;
    for (int i = 0; !done.load(); ++i) {
      bool as_expected = true;
      if (i % 2 == 0) {
        as_expected = f.set_filter_expression("id > %0 AND id > %1", {"100", "100"}) &&
                      !f.set_expression_parameters({"100"}) &&
                      f.set_expression_parameters({"100", "100"});
      } else {
        as_expected = f.set_filter_expression("id > %0", {"100"}).has_value() &&
                      f.set_expression_parameters({"100"});
      }
      if (!as_expected) ++unexpected;
    }
  });
  int kept = 0;
  for (std::int64_t sn = 1; sn <= 3000; ++sn) {
    if (scene.alive(sn, 1)) ++kept;
  }
  done = true;
  changer.join();
  ZORVANE_REQUIRE(kept == 0);
  ZORVANE_REQUIRE(unexpected == 0);
  return "ok";
}

TEST(ContentFilter, ChangesOfTheFilterNeverMixExpressionsAndParameters) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(
      run_in_private_network({}, dir.path(), filter_changes_under_arrivals));
}

// A sample the time-based filter holds back was filtered on arrival: its later delivery keeps
// it even when the filter has changed since to refuse it.
std::string held_back_sample_is_filtered_once() {
  infrastructure::qos::DataReaderQos qos;
  qos.time_based_filter.minimum_separation = {0, 400'000'000};
  FilteredScene scene("id > %0", {"5"}, qos);
  ZORVANE_REQUIRE(scene.ready());
  ZORVANE_REQUIRE(scene.alive(1, 7));
  ZORVANE_REQUIRE(!scene.alive(2, 7));  // held back
  ZORVANE_REQUIRE(scene.filtered->set_expression_parameters({"100"}));
  ZORVANE_REQUIRE(scene.taken_ids() == std::vector<std::int32_t>{7});
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::vector<std::int32_t> later;
  while (later.empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    later = scene.taken_ids();
  }
  ZORVANE_REQUIRE(later == std::vector<std::int32_t>{7});
  return "ok";
}

TEST(ContentFilter, HeldBackSampleIsFilteredOnArrivalOnly) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(
      run_in_private_network({}, dir.path(), held_back_sample_is_filtered_once));
}

// The reader's announcement: the related topic's name and the "DDSSQL" filter, when it is
// enabled and when a QoS change announces it again.
std::string announcement_carries_the_filter() {
  FilteredScene scene("id > %0", {"5"});
  ZORVANE_REQUIRE(scene.ready());
  auto rtps = scene.participant->get_rtps_participant();
  ZORVANE_REQUIRE(rtps);
  const auto announced = [&]() -> std::optional<rtps::builtin::data::DiscoveredReaderData> {
    using rtps::builtin::BuiltinEndpoints;
    const auto own = types::InstanceHandle::from_guid(scene.reader->guid());
    std::optional<rtps::builtin::data::DiscoveredReaderData> last;
    auto cache = (*rtps)
                     ->builtin_endpoints()
                     .pair(BuiltinEndpoints::kSedpSubscriptions)
                     .writer->writer_cache()
                     ->lock();
    for (const auto& [sn, change] : cache->changes()) {
      if (change->instance_handle != own) continue;
      auto data = rtps::builtin::data::DiscoveredReaderData::from_parameter_list(
          change->data_payload.bytes(), false);
      if (data) last = std::move(*data);
    }
    return last;
  };
  const builtin::parameter_list::ContentFilterProperty expected{
      "F", "M", "DDSSQL", "id > %0", {"5"}};
  auto first = announced();
  ZORVANE_REQUIRE(first && first->subscription.topic_name == "M");
  ZORVANE_REQUIRE(first->subscription.type_name == "interop::Msg");
  ZORVANE_REQUIRE(first->content_filter == expected);

  ZORVANE_REQUIRE(scene.filtered->set_expression_parameters({"6"}));
  auto qos = scene.reader->get_qos();
  ZORVANE_REQUIRE(qos);
  qos->deadline.period = infrastructure::Duration{3, 0};
  ZORVANE_REQUIRE(scene.reader->set_qos(*qos));
  auto again = announced();
  auto changed = expected;
  changed.expression_parameters = {"6"};
  ZORVANE_REQUIRE(again && again->subscription.topic_name == "M");
  ZORVANE_REQUIRE(again->content_filter == changed);
  return "ok";
}

TEST(ContentFilter, ReaderIsAnnouncedOnTheRelatedTopicWithItsFilter) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(
      run_in_private_network({}, dir.path(), announcement_carries_the_filter));
}

}  // namespace
}  // namespace zorvane::dcps::subscription
