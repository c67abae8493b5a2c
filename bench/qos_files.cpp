// Cost of loading a QoS file of 200 profiles, written once as JSON and once as XML with the
// same content, into a fresh provider: file read, parse, records read and filed. The XML load
// writes each library element into a buffered value first, then reads it with the same
// readers; the figure of interest is the ratio of the two times.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "config/json/qos_provider.hpp"

namespace zorvane::config::json {
namespace {

constexpr int kProfiles = 200;

std::string json_document() {
  std::string out = R"({"libraries": {"Bench": {"name": "Bench", "qos_profiles": [)";
  for (int i = 0; i < kProfiles; ++i) {
    if (i) out += ",";
    out += R"({"name": "P)" + std::to_string(i) + R"(", "base_name": "P0",
      "datawriter_qos": {"reliability": {"kind": "RELIABLE_RELIABILITY_QOS",
          "max_blocking_time": {"sec": 1, "nanosec": 0}},
        "history": {"kind": "KEEP_LAST_HISTORY_QOS", "depth": )" +
           std::to_string(i + 1) + R"(},
        "durability": {"kind": "TRANSIENT_LOCAL_DURABILITY_QOS"}},
      "datareader_qos": [{"name": "R", "history": {"kind": "KEEP_ALL_HISTORY_QOS"},
        "deadline": {"period": {"sec": 2, "nanosec": 500}}}],
      "topic_qos": {"ownership": {"kind": "EXCLUSIVE_OWNERSHIP_QOS"}}})";
  }
  return out + "]}}}";
}

std::string xml_document() {
  std::string out = R"(<dds><qos_library name="Bench">)";
  for (int i = 0; i < kProfiles; ++i) {
    out += R"(<qos_profile name="P)" + std::to_string(i) + R"(" base_name="P0">
      <datawriter_qos><reliability><kind>RELIABLE_RELIABILITY_QOS</kind>
          <max_blocking_time><sec>1</sec><nanosec>0</nanosec></max_blocking_time></reliability>
        <history><kind>KEEP_LAST_HISTORY_QOS</kind><depth>)" +
           std::to_string(i + 1) + R"(</depth></history>
        <durability><kind>TRANSIENT_LOCAL_DURABILITY_QOS</kind></durability></datawriter_qos>
      <datareader_qos name="R"><history><kind>KEEP_ALL_HISTORY_QOS</kind></history>
        <deadline><period><sec>2</sec><nanosec>500</nanosec></period></deadline></datareader_qos>
      <topic_qos><ownership><kind>EXCLUSIVE_OWNERSHIP_QOS</kind></ownership></topic_qos>
      </qos_profile>)";
  }
  return out + "</qos_library></dds>";
}

// The document in a file of its own, removed at exit.
struct BenchFile {
  explicit BenchFile(const std::string& extension, const std::string& text)
      : path("/tmp/zorvane_bench_qos_" + std::to_string(::getpid()) + "." + extension) {
    std::ofstream(path) << text;
  }
  ~BenchFile() { std::remove(path.c_str()); }
  std::string path;
};

void load(benchmark::State& state, const BenchFile& file) {
  for (auto _ : state) {
    QosProvider provider;
    auto loaded = provider.load_file(file.path);
    if (!loaded) {
      state.SkipWithError(loaded.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(provider.get_datawriter_qos("Bench::P199"));
  }
}

void BM_QosFileJson(benchmark::State& state) {
  static const BenchFile file("json", json_document());
  load(state, file);
}
BENCHMARK(BM_QosFileJson)->Unit(benchmark::kMicrosecond);

void BM_QosFileXml(benchmark::State& state) {
  static const BenchFile file("xml", xml_document());
  load(state, file);
}
BENCHMARK(BM_QosFileXml)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zorvane::config::json

BENCHMARK_MAIN();
