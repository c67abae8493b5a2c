// Wake-up latency of a wait-set between two threads: one thread blocks in `wait` on a guard
// condition, the other sets the condition; the span from the set to the waiter running again
// is measured for many rounds and reported as its median and 99th percentile.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <semaphore>
#include <thread>
#include <vector>

#include "infrastructure/guard_condition.hpp"
#include "infrastructure/wait_set.hpp"

namespace {

namespace infra = zorvane::infrastructure;
using Clock = std::chrono::steady_clock;

void BM_WaitSetWakeUp(benchmark::State& state) {
  constexpr int kRounds = 5000;
  std::vector<double> latencies_us;
  latencies_us.reserve(kRounds);
  for (auto _ : state) {
    auto guard = std::make_shared<infra::GuardCondition>();
    infra::WaitSet wait_set;
    (void)wait_set.attach_condition(guard);
    std::atomic<Clock::rep> set_at{0};
    std::binary_semaphore woken(0);
    std::thread waiter([&] {
      for (int i = 0; i < kRounds; ++i) {
        (void)wait_set.wait(infra::kDurationInfinite);
        const auto now = Clock::now().time_since_epoch().count();
        latencies_us.push_back(static_cast<double>(now - set_at.load()) / 1000.0);
        (void)guard->set_trigger_value(false);
        woken.release();
      }
    });
    for (int i = 0; i < kRounds; ++i) {
      // Give the waiter time to block again, so each round measures a real wake-up.
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      set_at = Clock::now().time_since_epoch().count();
      (void)guard->set_trigger_value(true);
      woken.acquire();
    }
    waiter.join();
  }
  std::sort(latencies_us.begin(), latencies_us.end());
  const auto at = [&](double q) {
    return latencies_us[static_cast<std::size_t>(q * static_cast<double>(latencies_us.size() - 1))];
  };
  state.counters["median_us"] = at(0.5);
  state.counters["p99_us"] = at(0.99);
}
BENCHMARK(BM_WaitSetWakeUp)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
