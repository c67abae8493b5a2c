// Invalid and inconsistent QoS values, run through the creation and the set_qos of topics,
// writers and readers: each is refused with its kind, logs the text saying why, and leaves
// nothing created or changed.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/child_process.hpp"
#include "common/log.hpp"
#include "common/log_lines.hpp"
#include "dcps/publication/data_writer.hpp"
#include "dcps/subscription/data_reader.hpp"
#include "dcps_entities/entities_test_support.hpp"
#include "infrastructure/qos/qos_checks.hpp"
#include "transport/bridge_test_support.hpp"

namespace zorvane::dcps {
namespace {

using entities_testing::fails_with;
using entities_testing::Scene;
using entities_testing::test_type;
using entities_testing::use_count;
using infrastructure::DdsError;
using infrastructure::Duration;
using infrastructure::kDurationInfinite;
using infrastructure::STATUS_MASK_ALL;
using infrastructure::qos::DataReaderQos;
using infrastructure::qos::DataWriterQos;
using infrastructure::qos::HistoryQosPolicyKind;
using infrastructure::qos::TopicQos;
using rtps::dcps_bridge::bridge_testing::run_in_private_network;
using test_support::TempDir;

// A value outside its own range, judged without looking at another policy: a negative duration, a
// depth below 1 or a limit below -1.
constexpr auto kBad = DdsError::Kind::BadParameter;
// Two values that each pass alone but contradict one another, such as a depth of 5 with 4 samples
// per instance.
constexpr auto kInconsistent = DdsError::Kind::InconsistentPolicy;

// One QoS change, made to each record kind that holds it (an empty change skips the kind).
// `kind` is absent for a QoS that must pass; `text` is the logged reason after the record
// name.
struct Row {
  // Shown in brackets in the failure text, so that a failing row can be found; it takes no part in
  // the expected log.
  const char* name;
  std::function<void(TopicQos&)> topic;
  std::function<void(DataWriterQos&)> writer;
  std::function<void(DataReaderQos&)> reader;
  std::optional<DdsError::Kind> kind;
  std::string text;
};

// A change of a policy every record holds.
template <class Change>
Row all(const char* name, Change change, std::optional<DdsError::Kind> kind, std::string text) {
  // The same change is copied into three std::function fields of different record types. That
  // works because the callers pass lambdas taking `auto&`, which are instantiated once for each
  // record.
  return {name, change, change, change, kind, std::move(text)};
}
// A change of the topic and writer records alone.
template <class Change>
Row topic_and_writer(const char* name, Change change, DdsError::Kind kind, std::string text) {
  // The nullptr makes the reader's function empty, which applies() and refusals() read as "skip
  // this record". The lambda is therefore never instantiated for DataReaderQos, and may name
  // policies which that record need not have.
  return {name, change, change, nullptr, kind, std::move(text)};
}

// Both the body that provokes the refusals and the test that builds the expected log walk this
// table, so the order of the rows is also the order of the log lines.
const std::vector<Row>& rows() {
  static const std::vector<Row> table = [] {
    std::vector<Row> t;
    t.push_back(all(
        "edge values stay valid",
        [](auto& q) {
          // Carried nanoseconds make it 0.5 s, not a negative span.
          q.deadline.period = Duration{-1, 1'500'000'000};
          // The infinite span must not be taken for a negative one.
          q.liveliness.lease_duration = kDurationInfinite;
          q.reliability.max_blocking_time = Duration{0, 0};
          // Depth 1 is the lowest that passes; the rows below try 0 and -3.
          q.history.kind = HistoryQosPolicyKind::keep_last(1);
          // Each limit sits on an edge: -1 is the lowest value allowed and means unlimited, while
          // total 1, per instance 1 and depth 1 are equal, which the consistency rules accept
          // because they refuse only a strict excess or shortfall.
          q.resource_limits = {
              .max_samples = 1, .max_instances = -1, .max_samples_per_instance = 1};
        },
        std::nullopt, ""));
    // Keep-all must skip the depth test altogether, since it carries no depth to compare with 1.
    t.push_back(all(
        "keep-all has no depth", [](auto& q) { q.history.kind = HistoryQosPolicyKind::keep_all(); },
        std::nullopt, ""));
    t.push_back(all(
        "keep-last depth 0", [](auto& q) { q.history.kind = HistoryQosPolicyKind::keep_last(0); },
        kBad, "history.depth 0 is below 1"));
    t.push_back(all(
        "keep-last depth -3", [](auto& q) { q.history.kind = HistoryQosPolicyKind::keep_last(-3); },
        kBad, "history.depth -3 is below 1"));
    t.push_back(all(
        "negative deadline",
        [](auto& q) {
          q.deadline.period = Duration{-1, 0};
        },
        kBad, "deadline.period is negative: Duration { sec: -1, nanosec: 0 }"));
    t.push_back(all(
        "negative latency budget",
        [](auto& q) {
          // The sum is -1.999999995 s; the text still shows the two fields as they were given, not
          // the sum.
          q.latency_budget.duration = Duration{-2, 5};
        },
        kBad, "latency_budget.duration is negative: Duration { sec: -2, nanosec: 5 }"));
    t.push_back(all(
        "negative lease",
        [](auto& q) {
          // The closest value below zero: -1 s plus 999999999 ns is -1 ns. Together with the 0.5 s
          // of the first row it shows that the sign is judged on the sum and not on `sec` alone.
          q.liveliness.lease_duration = Duration{-1, 999'999'999};
        },
        kBad, "liveliness.lease_duration is negative: Duration { sec: -1, nanosec: 999999999 }"));
    t.push_back(all(
        "negative blocking time",
        [](auto& q) {
          q.reliability.max_blocking_time = Duration{-7, 0};
        },
        kBad, "reliability.max_blocking_time is negative: Duration { sec: -7, nanosec: 0 }"));
    t.push_back(all(
        "max_samples below unlimited", [](auto& q) { q.resource_limits.max_samples = -2; }, kBad,
        "resource_limits.max_samples -2 is below -1 (unlimited)"));
    t.push_back(all(
        "max_instances below unlimited", [](auto& q) { q.resource_limits.max_instances = -5; },
        kBad, "resource_limits.max_instances -5 is below -1 (unlimited)"));
    t.push_back(all(
        "per instance below unlimited",
        [](auto& q) { q.resource_limits.max_samples_per_instance = -2; }, kBad,
        "resource_limits.max_samples_per_instance -2 is below -1 (unlimited)"));
    t.push_back(topic_and_writer(
        "negative lifespan",
        [](auto& q) {
          q.lifespan.duration = Duration{-1, 0};
        },
        kBad, "lifespan.duration is negative: Duration { sec: -1, nanosec: 0 }"));
    t.push_back(topic_and_writer(
        "negative cleanup delay",
        [](auto& q) {
          q.durability_service.service_cleanup_delay = Duration{-1, 0};
        },
        kBad,
        "durability_service.service_cleanup_delay is negative: Duration { sec: -1, nanosec: 0 }"));
    // The topic is expected to report BadParameter here although it does not support a changed
    // durability service, so the range tests must run before the test for unsupported values.
    t.push_back(topic_and_writer(
        "durability service depth 0",
        [](auto& q) { q.durability_service.history_kind = HistoryQosPolicyKind::keep_last(0); },
        kBad, "durability_service.history_depth 0 is below 1"));
    t.push_back(topic_and_writer(
        "durability service limit below unlimited",
        [](auto& q) { q.durability_service.max_samples_per_instance = -3; }, kBad,
        "durability_service.max_samples_per_instance -3 is below -1 (unlimited)"));
    t.push_back({"negative heartbeat period", nullptr,
                 [](DataWriterQos& q) {
                   q.writer_reliability_extension.heartbeat_period = Duration{-1, 0};
                 },
                 nullptr, kBad,
                 "writer_reliability_extension.heartbeat_period is negative: Duration { sec: "
                 "-1, nanosec: 0 }"});
    t.push_back({"negative minimum separation", nullptr, nullptr,
                 [](DataReaderQos& q) {
                   q.time_based_filter.minimum_separation = Duration{-1, 0};
                 },
                 kBad,
                 "time_based_filter.minimum_separation is negative: Duration { sec: -1, "
                 "nanosec: 0 }"});
    t.push_back({"negative autopurge delay", nullptr, nullptr,
                 [](DataReaderQos& q) {
                   q.reader_data_lifecycle.autopurge_disposed_samples_delay = Duration{-3, 0};
                 },
                 kBad,
                 "reader_data_lifecycle.autopurge_disposed_samples_delay is negative: Duration "
                 "{ sec: -3, nanosec: 0 }"});
    t.push_back({"negative heartbeat response delay", nullptr, nullptr,
                 [](DataReaderQos& q) {
                   q.reader_reliability_extension.heartbeat_response_delay = Duration{-1, 0};
                 },
                 kBad,
                 "reader_reliability_extension.heartbeat_response_delay is negative: Duration "
                 "{ sec: -1, nanosec: 0 }"});
    // The per-instance limit keeps its default, which counts as unlimited: one instance could then
    // hold more than the 10 samples allowed in total.
    t.push_back(all(
        "limited total, unlimited per instance",
        [](auto& q) { q.resource_limits.max_samples = 10; }, kInconsistent,
        "resource_limits.max_samples 10 is limited but resource_limits.max_samples_per_instance "
        "is unlimited"));
    t.push_back(all(
        "total below per instance",
        [](auto& q) {
          // Both numbers are in range alone, but 3 samples in total cannot fill the 4 promised to
          // one instance.
          q.resource_limits.max_samples = 3;
          q.resource_limits.max_samples_per_instance = 4;
        },
        kInconsistent,
        "resource_limits.max_samples 3 is below resource_limits.max_samples_per_instance 4"));
    t.push_back(all(
        "depth above per instance",
        [](auto& q) {
          // The total stays unlimited, so the depth rule is the one that refuses: 5 samples kept
          // for an instance do not fit in 4.
          q.resource_limits.max_samples_per_instance = 4;
          q.history.kind = HistoryQosPolicyKind::keep_last(5);
        },
        kInconsistent, "history.depth 5 is above resource_limits.max_samples_per_instance 4"));
    // A topic's durability service is refused as unsupported before its limits are tested.
    t.push_back({"durability service depth above its per instance", nullptr,
                 [](DataWriterQos& q) {
                   // Depth 5 against 4 per instance is the single contradiction; the total of 8 is
                   // above 4, so the rule on totals is satisfied and cannot answer first.
                   q.durability_service.history_kind = HistoryQosPolicyKind::keep_last(5);
                   q.durability_service.max_samples_per_instance = 4;
                   q.durability_service.max_samples = 8;
                 },
                 nullptr, kInconsistent,
                 "durability_service.history_depth 5 is above "
                 "durability_service.max_samples_per_instance 4"});
    t.push_back({"deadline shorter than the filter", nullptr, nullptr,
                 [](DataReaderQos& q) {
                   // A period of 1 s can never be met by a reader that takes samples at least 2 s
                   // apart.
                   q.deadline.period = Duration{1, 0};
                   q.time_based_filter.minimum_separation = Duration{2, 0};
                 },
                 kInconsistent,
                 "deadline.period Duration { sec: 1, nanosec: 0 } is shorter than "
                 "time_based_filter.minimum_separation Duration { sec: 2, nanosec: 0 }"});
    return t;
  }();
  return table;
}

// Indexed by the record number that applies() takes; the order topic, writer, reader is also the
// order in which refusals() runs them.
constexpr const char* kRecords[] = {"TopicQos", "DataWriterQos", "DataReaderQos"};

// Tells whether the row has a change for record 0 (topic), 1 (writer) or 2 (reader); an empty
// std::function converts to false.
bool applies(const Row& row, int record) {
  return record == 0 ? bool(row.topic) : record == 1 ? bool(row.writer) : bool(row.reader);
}

// Creation with the row's QoS, then set_qos of it on an entity made with the default QoS; an
// accepted creation is then given its own QoS back.
template <class Qos, class Create>
std::string run_row(const Row& row, const std::function<void(Qos&)>& change, Create create,
                    const std::function<std::size_t()>& count) {
  const std::string where = std::string(" [") + row.name + "]";
  Qos qos;
  change(qos);
  // Counted before the creation, so that the refused attempt can be compared with it; the default
  // entity is made only after that comparison.
  const std::size_t entities = count();
  auto made = create(qos);
  // A row without a kind must pass both ways. It returns before the refusal steps and must log
  // nothing, as the test expects no line for it.
  if (!row.kind) {
    if (!made) return "creation refused" + where + ": " + made.error().debug_string();
    if (!(*made)->set_qos(qos)) return "set_qos refused" + where;
    return "ok";
  }
  // The creation is refused first and set_qos second, which gives the two equal log lines that the
  // test expects for this record.
  if (!fails_with(made, *row.kind)) return "creation not refused as expected" + where;
  if (count() != entities) return "refused creation left an entity" + where;
  auto entity = create(Qos{});
  if (!entity) return "default creation refused" + where;
  // A copy taken before the refused call; comparing it with the QoS read afterwards shows that no
  // part of the refused change was stored.
  const Qos before = (*entity)->get_qos().value();
  if (!fails_with((*entity)->set_qos(qos), *row.kind)) return "set_qos not refused" + where;
  if (!((*entity)->get_qos().value() == before)) return "refused set_qos changed the QoS" + where;
  return "ok";
}

// Runs the table on live entities and returns "ok" or the text of the first failure. It stops
// there, because the log of a half-run row could not match the expected one anyway.
std::string refusals() {
  common::init_logging();
  Scene scene;
  ZORVANE_REQUIRE(scene.participant);
  auto publisher = scene.publisher();
  auto subscriber = scene.subscriber();
  auto topic = scene.topic("Square");
  ZORVANE_REQUIRE(publisher && subscriber && topic);
  // Numbers the topics T1, T2 and so on. The loop empties the publisher and the subscriber but
  // deletes no topic, so a fixed name would meet the topics of earlier rows.
  int name = 0;

  for (const Row& row : rows()) {
    std::string outcome = "ok";
    // Topic, writer and reader run in this order because the expected log lists them so.
    if (row.topic) {
      outcome = run_row<TopicQos>(
          row, row.topic,
          [&](const TopicQos& q) { return scene.topic("T" + std::to_string(++name), q); },
          [&] { return use_count(*scene.participant); });
    }
    if (outcome == "ok" && row.writer) {
      // The count is has_datawriters() turned into 0 or 1, which can show a leftover writer only
      // if the publisher was empty before. A writer left from the previous row would make it 1
      // both times and hide the leak.
      outcome = run_row<DataWriterQos>(
          row, row.writer,
          [&](const DataWriterQos& q) {
            return (*publisher)
                ->create_datawriter_with_type(*topic, test_type(), q, nullptr, STATUS_MASK_ALL);
          },
          [&] { return std::size_t{(*publisher)->has_datawriters().value()}; });
    }
    if (outcome == "ok" && row.reader) {
      outcome = run_row<DataReaderQos>(
          row, row.reader,
          [&](const DataReaderQos& q) {
            return (*subscriber)
                ->create_datareader(*topic, test_type(), q, nullptr, STATUS_MASK_ALL);
          },
          [&] { return std::size_t{(*subscriber)->has_datareaders().value()}; });
    }
    // The cleanup below is skipped on failure, since nothing runs after it.
    if (outcome != "ok") return outcome;
    // Each row starts from a publisher and subscriber without entities.
    ZORVANE_REQUIRE((*publisher)->delete_contained_entities());
    ZORVANE_REQUIRE((*subscriber)->delete_contained_entities());
  }

  // The empty name is tried last, so its log line ends the list. The unchanged use count shows
  // that the refused topic took no use of its type.
  const std::size_t topics = use_count(*scene.participant);
  ZORVANE_REQUIRE(fails_with(scene.topic(""), kBad));
  ZORVANE_REQUIRE(use_count(*scene.participant) == topics);
  return "ok";
}

TEST(QosValueRefusal, CreationAndSetQosOfEachKindRefuseWithKindAndText) {
  TempDir dir;
  // The body's console log comes back in `result.out`. At level error the accepted rows leave
  // nothing to match.
  const auto result = run_in_private_network(
      {{"ZORVANE_LOG_TYPE", "console"}, {"ZORVANE_CONSOLE_LOG_LEVEL", "error"}}, dir.path(),
      refusals);
  ZORVANE_EXPECT_BRIDGE_BODY_OK(result);

  // Creation and set_qos each log the reason once, in the order the table runs.
  std::vector<std::string> expected;
  for (const Row& row : rows()) {
    // Accepted rows log no reason.
    if (!row.kind) continue;
    const std::string suffix =
        std::string(" - returning ") + std::string(infrastructure::kind_name(*row.kind));
    for (int record = 0; record < 3; ++record) {
      if (!applies(row, record)) continue;
      // For the depth 0 row and record 0 this gives "TopicQos history.depth 0 is below 1 -
      // returning " followed by the name of the kind.
      const std::string line = std::string(kRecords[record]) + " " + row.text + suffix;
      expected.push_back(line);
      expected.push_back(line);
    }
  }
  expected.push_back("Topic name is empty - returning BadParameter");
  std::vector<std::string> refusals;
  // Lines of other targets are dropped. The participant's target is kept because the empty topic
  // name is reported there and not by the QoS checks.
  for (const auto& line : test_support::parse_log_text(result.out)) {
    if (line.target == infrastructure::qos::kQosCheckTarget ||
        line.target == "zorvane::dcps::domain::domain_participant") {
      refusals.push_back(line.message);
    }
  }
  // The whole lists are compared, so a missing reason, a reason logged twice by one call or a
  // changed order fails as well as a wrong text.
  EXPECT_EQ(refusals, expected);
}

}  // namespace
}  // namespace zorvane::dcps
