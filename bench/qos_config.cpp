// Cost of reading QoS configuration from JSON text: about 100 KB of policy records read into
// the configuration records, beside nlohmann-json's plain parse of the same text into a value
// tree (the floor of any reader that builds a tree first). Both report bytes per second; the
// figure of interest is their ratio per KB.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/types/qos_policy.hpp"
#include "config/types/read.hpp"

namespace zorvane::config::types {

// A writer's policies, as an entity QoS record holds them.
struct BenchWriterQos {
  // Optional fields keep a policy missing from the text apart from one that was given with default
  // values.
  std::optional<DurabilityQosPolicy> durability;
  std::optional<DurabilityServiceQosPolicy> durability_service;
  std::optional<DeadlineQosPolicy> deadline;
  std::optional<LivelinessQosPolicy> liveliness;
  std::optional<ReliabilityQosPolicy> reliability;
  std::optional<HistoryQosPolicy> history;
  std::optional<ResourceLimitsQosPolicy> resource_limits;
  std::optional<LifespanQosPolicy> lifespan;
  std::optional<UserDataQosPolicy> user_data;
  std::optional<OwnershipQosPolicy> ownership;
  std::optional<DataRepresentationQosPolicy> data_representation;
  std::optional<WriterReliabilityExtensionQosPolicy> writer_reliability_extension;
};

// Sits in the namespace of the primary template and has to be declared before the benchmarks first
// use it through std::vector<BenchWriterQos>. The text reader and the tree reader both fill this
// same record type.
template <>
ReadResult<BenchWriterQos> deserialize<BenchWriterQos>(ValueSource& source) {
  using Q = BenchWriterQos;
  // Marks all twelve members as ones a record may leave out.
  constexpr auto kOptional = Absence::OptionalOrDefaulted;
  // Being static constexpr, the table is made at compile time and costs nothing per record. Each
  // entry ties a JSON key to a field through a member pointer, so a new policy needs both a field
  // above and an entry here. Without the entry its key would match nothing, like "comment" in
  // kRecord.
  static constexpr auto kShape = shape<Q>(
      "BenchWriterQos", member<&Q::durability>("durability", kOptional),
      member<&Q::durability_service>("durability_service", kOptional),
      member<&Q::deadline>("deadline", kOptional), member<&Q::liveliness>("liveliness", kOptional),
      member<&Q::reliability>("reliability", kOptional), member<&Q::history>("history", kOptional),
      member<&Q::resource_limits>("resource_limits", kOptional),
      member<&Q::lifespan>("lifespan", kOptional), member<&Q::user_data>("user_data", kOptional),
      member<&Q::ownership>("ownership", kOptional),
      member<&Q::data_representation>("data_representation", kOptional),
      member<&Q::writer_reliability_extension>("writer_reliability_extension", kOptional));
  return read_record(source, kShape);
}

}  // namespace zorvane::config::types

namespace {

using namespace zorvane::config::types;

constexpr const char* kRecord = R"({
    "durability": {"kind": "TRANSIENT_LOCAL_DURABILITY_QOS"},
    "durability_service": {"service_cleanup_delay": {"sec": 0, "nanosec": 0},
                           "history_kind": "KEEP_LAST_HISTORY_QOS", "max_samples": 100,
                           "max_instances": "LENGTH_UNLIMITED", "max_samples_per_instance": 10,
                           "history_depth": 5},
    "deadline": {"period": {"sec": "DURATION_INFINITE_SEC", "nanosec": "DURATION_INFINITE_NSEC"}},
    "liveliness": {"kind": "AUTOMATIC_LIVELINESS_QOS", "lease_duration": {"sec": 10, "nanosec": 0}},
    "reliability": {"kind": "RELIABLE_RELIABILITY_QOS",
                    "max_blocking_time": {"sec": 0, "nanosec": 100000000}},
    "history": {"kind": "KEEP_LAST_HISTORY_QOS", "depth": 10, "strict": true},
    "resource_limits": {"max_samples": 1000, "max_instances": 10, "max_samples_per_instance": 100},
    "lifespan": {"duration": {"sec": 60, "nanosec": 0}},
    "user_data": {"value": "sensor\u00e9 group 7"},
    "ownership": {"kind": {"EXCLUSIVE_OWNERSHIP_QOS": null}},
    "data_representation": {"value": ["XCDR2_DATA_REPRESENTATION", "XCDR_DATA_REPRESENTATION"]},
    "writer_reliability_extension": {"heartbeat_period": {"sec": 1, "nanosec": 0},
                                     "push_mode": true},
    "comment": "written by the deployment tool"
  })";

// About 100 KB: a list of writer records.
const std::string& document() {
  static const std::string text = [] {
    std::string out = "[";
    // The length is tested before each append, so the text ends with a whole record and may run
    // past 102400 bytes by up to about one record.
    while (out.size() < 100 * 1024) {
      // A length of 1 means that only the opening bracket is there. The first record therefore
      // gets no comma, which JSON would reject at that place.
      if (out.size() > 1) out += ",\n  ";
      out += kRecord;
    }
    return out + "]";
  }();
  return text;
}

void BM_ReadPolicyRecords(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    auto records = read_json_text<std::vector<BenchWriterQos>>(text);
    if (!records) state.SkipWithError(records.error().text().c_str());
    benchmark::DoNotOptimize(records);
  }
  // Total bytes are passes times text length. All three cases use the same text, so their rates
  // can be set side by side.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadPolicyRecords);

void BM_NlohmannParse(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    // Throws on malformed text, hence no result to test. The tree is freed at the end of each
    // pass, and that is part of the time.
    auto tree = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NlohmannParse);

// The record reader over the value tree, for comparison with reading the text directly.
void BM_ReadPolicyRecordsFromTree(benchmark::State& state) {
  const std::string& text = document();
  // Parsed before the loop, so this case times only the step from tree to records. Add the time of
  // BM_NlohmannParse to get the full route through a tree, and compare the sum with
  // BM_ReadPolicyRecords.
  const nlohmann::json tree = nlohmann::json::parse(text);
  for (auto _ : state) {
    auto records = read_value_tree<std::vector<BenchWriterQos>>(tree);
    if (!records) state.SkipWithError(records.error().text().c_str());
    benchmark::DoNotOptimize(records);
  }
  // Counts the bytes of the source text although the loop only walks the tree, which keeps the
  // rate on the same scale as the other two.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadPolicyRecordsFromTree);

}  // namespace

BENCHMARK_MAIN();
