// The triggers of read and query conditions as the reader sets them: on the arrival of each
// change, and recomputed after every read and take.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/child_process.hpp"
#include "common/log.hpp"
#include "common/log_lines.hpp"
#include "dcps/subscription/query_condition.hpp"
#include "dcps/subscription/read_condition.hpp"
#include "sample_access/sample_access_support.hpp"
#include "transport/bridge_test_support.hpp"

namespace zorvane::dcps::subscription {
namespace {

using namespace access_testing;
using rtps::dcps_bridge::bridge_testing::run_in_private_network;
using ::zorvane::test_support::TempDir;

const StateList kReadSamples{SampleStateKind::READ_SAMPLE_STATE.to_bits()};
const StateList kDisposedInstances{InstanceStateKind::NOT_ALIVE_DISPOSED_INSTANCE_STATE.to_bits()};

// A condition to make_condition on the reader: masks, and a query with its parameters for a query
// condition.
struct ConditionSpec {
  StateList samples = kAny;
  StateList views = kAny;
  StateList instances = kAny;
  std::optional<std::string> query{};
  std::vector<std::string> parameters{};
};

using MadeCondition = std::variant<ReadCondition, QueryCondition>;

std::optional<MadeCondition> make_condition(DataReader& reader, const ConditionSpec& spec) {
  if (!spec.query) {
    auto made = reader.create_readcondition(spec.samples, spec.views, spec.instances);
    if (!made) return std::nullopt;
    return MadeCondition(std::move(*made));
  }
  auto made = reader.create_querycondition(spec.samples, spec.views, spec.instances, *spec.query,
                                           spec.parameters);
  if (!made) return std::nullopt;
  return MadeCondition(std::move(*made));
}

bool is_triggered(const MadeCondition& made) {
  return std::visit([](const auto& c) { return c.get_trigger_value().value_or(false); }, made);
}

// One arrival: an alive sample of `id` or a dispose of it.
struct ArrivalStep {
  ChangeKind kind;
  std::int32_t id;
};
constexpr ChangeKind kAliveChange = ChangeKind::Alive;
constexpr ChangeKind kDisposeChange = ChangeKind::NotAliveDisposed;

// Each row: conditions made fresh, the arrivals, the triggers expected after each arrival.
std::string arrival_table() {
  AccessScene scene;
  ZORVANE_REQUIRE(scene.ready());
  DataReader& reader = *scene.reader;
  const ConditionSpec query5{.query = "id > %0", .parameters = {"5"}};
  const struct Row {
    const char* name;
    std::vector<ConditionSpec> conditions;
    std::vector<ArrivalStep> arrivals;
    std::vector<std::vector<bool>> expected;
  } rows[] = {
      {"not read", {{.samples = kNotRead}}, {{kAliveChange, 1}}, {{true}}},
      {"disposed instances only",
       {{.instances = kDisposedInstances}},
       {{kAliveChange, 2}, {kDisposeChange, 2}},
       {{false}, {true}}},
      {"read samples only", {{.samples = kReadSamples}}, {{kAliveChange, 3}}, {{false}}},
      {"query false, then true",
       {query5},
       {{kAliveChange, 4}, {kAliveChange, 7}},
       {{false}, {true}}},
      // A dispose has no data for the query: it is left as it was, the read condition after
      // it still looks.
      {"dispose: query first, read after", {query5, {}}, {{kDisposeChange, 9}}, {{false, true}}},
      {"new view only, of an instance read before",
       {{.views = {ViewStateKind::NEW_VIEW_STATE.to_bits()}}},
       {{kAliveChange, 1}},
       {{false}}},
  };
  std::int64_t sn = 0;
  for (const Row& row : rows) {
    std::vector<MadeCondition> made;
    for (const ConditionSpec& spec : row.conditions) {
      auto condition = make_condition(reader, spec);
      ZORVANE_REQUIRE(condition);
      made.push_back(std::move(*condition));
    }
    for (std::size_t i = 0; i < row.arrivals.size(); ++i) {
      const ArrivalStep& a = row.arrivals[i];
      ZORVANE_REQUIRE(scene.arrive(scene.change(a.kind, 1, ++sn, a.id)));
      std::vector<bool> triggers;
      for (const MadeCondition& m : made) triggers.push_back(is_triggered(m));
      if (triggers != row.expected[i]) {
        return std::string("row \"") + row.name + "\", arrival " + std::to_string(i);
      }
    }
    for (MadeCondition& m : made) {
      ZORVANE_REQUIRE(std::visit([&](auto& c) { return reader.delete_readcondition(c); }, m));
    }
    ZORVANE_REQUIRE(scene.take());
  }

  // A true condition stays true and wakes its wait-sets again.
  auto condition = reader.create_readcondition(kAny, kAny, kAny);
  ZORVANE_REQUIRE(condition);
  int wakes = 0;
  condition->set_waitset_callback(
      7, std::make_shared<const std::function<void()>>([&wakes] { ++wakes; }));
  ZORVANE_REQUIRE(scene.arrive(scene.change(kAliveChange, 1, ++sn, 11)));
  ZORVANE_REQUIRE(scene.arrive(scene.change(kAliveChange, 1, ++sn, 12)));
  ZORVANE_REQUIRE(wakes == 2 && *condition->get_trigger_value());

  // New parameters serve the samples after them.
  auto query = reader.create_querycondition(kNotRead, kAny, kAny, "id > %0", {"5"});
  ZORVANE_REQUIRE(query);
  ZORVANE_REQUIRE(query->set_query_parameters({"8"}));
  ZORVANE_REQUIRE(scene.arrive(scene.change(kAliveChange, 1, ++sn, 7)));
  ZORVANE_REQUIRE(!*query->get_trigger_value());
  ZORVANE_REQUIRE(scene.arrive(scene.change(kAliveChange, 1, ++sn, 9)));
  ZORVANE_REQUIRE(*query->get_trigger_value());

  // MadeCondition while samples are held: false until something arrives or is read or taken.
  auto late = reader.create_readcondition(kNotRead, kAny, kAny);
  ZORVANE_REQUIRE(late && !*late->get_trigger_value());
  ZORVANE_REQUIRE(fails_with(scene.read(1, kReadSamples), DdsError::Kind::NoData));
  ZORVANE_REQUIRE(*late->get_trigger_value());

  // A change for a reader that is gone does nothing.
  const auto events = reader.events();
  auto watched = reader.create_readcondition(kAny, kAny, kAny);
  ZORVANE_REQUIRE(watched && scene.take());
  ZORVANE_REQUIRE(!*watched->get_trigger_value());
  auto change = std::make_shared<const CacheChange>(scene.change(kAliveChange, 1, ++sn, 13));
  ZORVANE_REQUIRE(scene.subscriber->delete_datareader(scene.reader));
  const std::weak_ptr<DataReader> gone = scene.reader;
  scene.reader.reset();
  ZORVANE_REQUIRE(gone.expired());
  events->on_change(change, false);
  ZORVANE_REQUIRE(!*watched->get_trigger_value());
  ZORVANE_REQUIRE(!watched->get_datareader(SampleType::ZorvaneData));
  return "ok";
}

TEST(ConditionTriggers, OnArrival) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), arrival_table));
}

// Each row: samples delivered, a condition made true by them, one road taking or reading the
// last sample that satisfies it; the trigger is false afterwards.
std::string recompute_table() {
  AccessScene scene;
  ZORVANE_REQUIRE(scene.ready());
  DataReader& reader = *scene.reader;
  std::int64_t sn = 0;
  const auto serialized_take = [&](const InstanceHandle& handle) {
    return reader.read_or_take_serialized(-1, kAny, kAny, kAny, true, std::nullopt, handle)
        .has_value();
  };
  const auto filtered_take = [&](const InstanceHandle& handle) {
    return reader.take_filtered(-1, handle, kAny, kAny, kAny, nullptr, false, true, true)
        .has_value();
  };
  // Through a query condition of its own that selects 7 alone.
  const auto through_query = [&](bool take) {
    return [&reader, take](const InstanceHandle&) {
      auto query = reader.create_querycondition(kAny, kAny, kAny, "id > 5", {});
      if (!query) return false;
      auto got = take ? reader.take_w_condition(-1, *query) : reader.read_w_condition(-1, *query);
      return got && got->size() == 1 && reader.delete_readcondition(*query);
    };
  };
  const struct Row {
    const char* name;
    ConditionSpec condition;
    std::function<bool(const InstanceHandle&)> road;
  } rows[] = {
      {"serialized take", {.samples = kNotRead}, serialized_take},
      {"filtered take", {.samples = kNotRead}, filtered_take},
      {"query, serialized take", {.query = "id > %0", .parameters = {"5"}}, serialized_take},
      {"query, filtered take", {.query = "id > %0", .parameters = {"5"}}, filtered_take},
      {"query read", {.samples = kNotRead}, through_query(false)},
      {"query, query take", {.query = "id > %0", .parameters = {"5"}}, through_query(true)},
  };
  for (const Row& row : rows) {
    // 7 satisfies every condition; 3 satisfies the read ones only, and is read first.
    ZORVANE_REQUIRE(scene.arrive(scene.change(kAliveChange, 1, ++sn, 3)));
    ZORVANE_REQUIRE(scene.read(-1, kAny));
    ZORVANE_REQUIRE(scene.arrive(scene.change(kAliveChange, 1, ++sn, 7)));
    auto made = make_condition(reader, row.condition);
    ZORVANE_REQUIRE(made && !is_triggered(*made));
    // A read of nothing recomputes too.
    ZORVANE_REQUIRE(fails_with(scene.read(-1, StateList{}), DdsError::Kind::NoData));
    if (!is_triggered(*made)) return std::string(row.name) + ": not true before";
    ZORVANE_REQUIRE(row.road(scene.handle_of(7)));
    if (is_triggered(*made)) return std::string(row.name) + ": true after";
    ZORVANE_REQUIRE(reader.delete_registered_condition(reader.snapshot_read_conditions()->front()));
    ZORVANE_REQUIRE(scene.take());
  }

  // Read marks count as READ; a read condition's masks select what a take takes.
  auto unread = reader.create_readcondition(kNotRead, kAny, kAny);
  auto read = reader.create_readcondition(kReadSamples, kAny, kAny);
  ZORVANE_REQUIRE(unread && read);
  ZORVANE_REQUIRE(scene.arrive(scene.change(kAliveChange, 1, ++sn, 1)));
  ZORVANE_REQUIRE(scene.arrive(scene.change(kAliveChange, 1, ++sn, 2)));
  ZORVANE_REQUIRE(*unread->get_trigger_value() && !*read->get_trigger_value());
  ZORVANE_REQUIRE(
      reader.take_filtered(1, types::HANDLE_NIL, kAny, kAny, kAny, nullptr, false, false, false));
  ZORVANE_REQUIRE(*unread->get_trigger_value() && *read->get_trigger_value());
  auto by_condition =
      reader.take_filtered(-1, types::HANDLE_NIL, std::nullopt, std::nullopt, std::nullopt,
                           std::make_shared<ReadCondition>(*unread), false, false, true);
  ZORVANE_REQUIRE(by_condition && by_condition->size() == 1);
  ZORVANE_REQUIRE(by_condition->front().info.sample_state ==
                  SampleStateKind::NOT_READ_SAMPLE_STATE);
  ZORVANE_REQUIRE(!*unread->get_trigger_value() && *read->get_trigger_value());
  ZORVANE_REQUIRE(scene.take());
  ZORVANE_REQUIRE(!*read->get_trigger_value());

  // Another reader's condition is refused.
  auto other = scene.subscriber->create_datareader(scene.msg_topic, std::nullopt, nullptr,
                                                   infrastructure::STATUS_MASK_ALL);
  ZORVANE_REQUIRE(other);
  auto foreign = (*other)->create_readcondition(kAny, kAny, kAny);
  ZORVANE_REQUIRE(foreign);
  ZORVANE_REQUIRE(fails_with(
      reader.take_filtered(-1, types::HANDLE_NIL, std::nullopt, std::nullopt, std::nullopt,
                           std::make_shared<ReadCondition>(*foreign), false, false, true),
      DdsError::Kind::PreconditionNotMet));
  return "ok";
}

TEST(ConditionTriggers, RecomputedAfterEveryReadAndTake) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), recompute_table));
}

// A recompute that fails after a take is logged; what the take took is answered all the same,
// and the other conditions are recomputed.
std::string failed_recompute() {
  common::init_logging();
  AccessScene scene;
  ZORVANE_REQUIRE(scene.ready());
  DataReader& reader = *scene.reader;
  // No field "size": neither side of the comparison is a field.
  auto broken = reader.create_querycondition(kAny, kAny, kAny, "size > 1", {});
  auto plain = reader.create_readcondition(kAny, kAny, kAny);
  ZORVANE_REQUIRE(broken && plain);
  for (std::int32_t id : {1, 2, 3})
    ZORVANE_REQUIRE(scene.arrive(scene.change(kAliveChange, 1, id, id)));
  ZORVANE_REQUIRE(*plain->get_trigger_value() && !*broken->get_trigger_value());
  auto taken =
      reader.take_filtered(-1, scene.handle_of(1), kAny, kAny, kAny, nullptr, false, true, true);
  ZORVANE_REQUIRE(taken && taken->size() == 1 && id_of(taken->front()) == 1);
  auto serialized =
      reader.read_or_take_serialized(-1, kAny, kAny, kAny, true, std::nullopt, scene.handle_of(2));
  ZORVANE_REQUIRE(serialized && std::get<std::vector<SerializedSample>>(*serialized).size() == 1);
  ZORVANE_REQUIRE(*plain->get_trigger_value() && !*broken->get_trigger_value());
  ZORVANE_REQUIRE(scene.take());
  ZORVANE_REQUIRE(!*plain->get_trigger_value());
  return "ok";
}

TEST(ConditionTriggers, AFailedRecomputeIsLoggedAndTheTakenSamplesReturned) {
  TempDir dir;
  const auto r =
      run_in_private_network({{"ZORVANE_LOG_TYPE", "console"}}, dir.path(), failed_recompute);
  ZORVANE_EXPECT_BRIDGE_BODY_OK(r);
  int found = 0;
  for (const auto& line : test_support::parse_log_text(r.out)) {
    if (line.message.rfind("Failed to update read conditions: ", 0) != 0) continue;
    ++found;
    EXPECT_EQ(line.level, "ERROR");
    EXPECT_EQ(line.target, "zorvane::dcps::subscription::data_reader");
    EXPECT_NE(line.message.find("incompatible types or field not found"), std::string::npos);
  }
  // Once for each take.
  EXPECT_EQ(found, 2) << r.out;
}

}  // namespace
}  // namespace zorvane::dcps::subscription
