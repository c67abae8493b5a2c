// Cost of the logging facade: a call whose level is disabled must stay a load and a branch
// (no formatting, no allocation); an enabled one pays for formatting the line once and handing
// it to a destination, here a sink that drops it.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include <spdlog/sinks/null_sink.h>

#include "common/log.hpp"
#include "common/log_dispatch.hpp"
#include "common/thread_name.hpp"

namespace {

std::atomic<std::uint64_t> g_allocations{0};

}  // namespace

// Counts every allocation of the program, to show which paths allocate. GCC sees the
// replaced pair inlined as malloc against delete and warns; the pair is consistent.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using zorvane::common::Level;

constexpr const char* kTarget = "zorvane::rtps::logic::sedp_logic";

// Info and above reach a null sink; Debug stays disabled.
void ensure_logger() {
  static const bool installed = [] {
    zorvane::common::set_thread_name("bench main");
    return zorvane::common::install_logger(
        {{Level::Info, std::make_shared<spdlog::sinks::null_sink_mt>()}});
  }();
  benchmark::DoNotOptimize(installed);
}

void report_allocations(benchmark::State& state, std::uint64_t before) {
  state.counters["allocs_per_call"] = benchmark::Counter(
      static_cast<double>(g_allocations.load() - before), benchmark::Counter::kAvgIterations);
}

void BM_LogDisabled(benchmark::State& state) {
  ensure_logger();
  const std::string peer = "participant 01.0f.aa.bb";
  int seq = 0;
  const auto before = g_allocations.load();
  for (auto _ : state) {
    ZORVANE_LOG_DEBUG(kTarget, "matched {} at sequence {}", peer, seq);
    benchmark::DoNotOptimize(++seq);
  }
  report_allocations(state, before);
}
BENCHMARK(BM_LogDisabled);

void BM_LogEnabledNullSink(benchmark::State& state) {
  ensure_logger();
  const std::string peer = "participant 01.0f.aa.bb";
  int seq = 0;
  const auto before = g_allocations.load();
  for (auto _ : state) {
    ZORVANE_LOG_INFO(kTarget, "matched {} at sequence {}", peer, seq);
    benchmark::DoNotOptimize(++seq);
  }
  report_allocations(state, before);
}
BENCHMARK(BM_LogEnabledNullSink);

}  // namespace

BENCHMARK_MAIN();
