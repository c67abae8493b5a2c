// Cost of the timer service with 10,000 timers of one participant: applying adds and removes,
// and firing timers that fall due together. Also checks that a timer thread whose timers are
// far away sleeps: its context switches over a quiet second are reported as `idle_wakeups`.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "types/guid_prefix.hpp"
#include "utils/threads/thread_registry.hpp"
#include "utils/timer/timer_handler.hpp"

namespace {

namespace types = zorvane::types;
using zorvane::utils::timer::make_timer_callback;
using zorvane::utils::timer::TimerHandler;
using zorvane::utils::timer::TimerKey;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::uint32_t kTimers = 10'000;

// Every byte past the first two stays zero, and each benchmark passes its own `n` (1 to 3), so no
// two of them create, look up or erase a handler under the same prefix.
types::GuidPrefix bench_prefix(std::uint8_t n) {
  types::GuidPrefix p{};
  p[0] = 0xbe;
  p[1] = n;
  return p;
}

// Blocks until the timer thread has applied everything queued before the call.
void drain(TimerHandler& handler) {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  // Lies far above the keys 0 to 9,999 the benchmarks use, so the marker cannot replace or remove
  // one of their timers.
  const TimerKey marker = TimerKey::number(0xffffffff);
  // The callback refers to locals of this function, which stay alive because the wait below does
  // not return before `done` is set. Notifying under the lock keeps the waiter from leaving, and
  // destroying `cv`, while the notification is still running.
  handler.add(marker, 0ns, make_timer_callback([&] {
                std::lock_guard lock(m);
                done = true;
                cv.notify_all();
              }),
              false);
  std::unique_lock lock(m);
  cv.wait(lock, [&] { return done; });
}

void BM_AddThenRemove10k(benchmark::State& state) {
  const types::GuidPrefix prefix = bench_prefix(1);
  const auto handler = TimerHandler::create(prefix);
  const auto callback = make_timer_callback([] {});
  for (auto _ : state) {
    for (std::uint32_t i = 0; i < kTimers; ++i)
      handler->add(TimerKey::number(i), 1h, callback, true);
    // Without this wait the removes would be queued while adds are still pending, and the two
    // costs would mix. The one-hour delay keeps the timers from firing in between.
    drain(*handler);
    for (std::uint32_t i = 0; i < kTimers; ++i) handler->remove(TimerKey::number(i));
    drain(*handler);
  }
  // Each timer counts twice, once added and once removed: 20,000 items per iteration.
  state.SetItemsProcessed(state.iterations() * 2 * kTimers);
  handler->stop();
  TimerHandler::erase(prefix);
}
BENCHMARK(BM_AddThenRemove10k)->Unit(benchmark::kMillisecond);

// 10,000 one-shot timers due at the same instant: the time from the first firing to the last,
// per firing.
void BM_Fire10k(benchmark::State& state) {
  const types::GuidPrefix prefix = bench_prefix(2);
  const auto handler = TimerHandler::create(prefix);
  for (auto _ : state) {
    std::atomic<std::uint32_t> fired{0};
    std::atomic<Clock::rep> first{0};
    std::atomic<Clock::rep> last{0};
    const auto callback = make_timer_callback([&] {
      const auto now = Clock::now().time_since_epoch().count();
      // `fetch_add` returns the count before the increment, so only the callback that sees 0
      // records the start.
      if (fired.fetch_add(1) == 0) first = now;
      last = now;
    });
    for (std::uint32_t i = 0; i < kTimers; ++i)
      handler->add(TimerKey::number(i), 50ms, callback, false);
    drain(*handler);
    while (fired.load() < kTimers) std::this_thread::sleep_for(1ms);
    // Treats clock ticks as nanoseconds: a spread of 2,000,000 ticks is reported as 0.002 s. The
    // extra nanosecond keeps the time above zero when both stamps are equal.
    state.SetIterationTime(static_cast<double>(last - first) * 1e-9 + 1e-9);
  }
  state.SetItemsProcessed(state.iterations() * kTimers);
  handler->stop();
  TimerHandler::erase(prefix);
}
// Manual time leaves the adds and the 50 ms delay out of the result.
BENCHMARK(BM_Fire10k)->UseManualTime()->Unit(benchmark::kMicrosecond);

long context_switches(pid_t tid) {
  std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
  long total = 0;
  std::string line;
  while (std::getline(status, line)) {
    for (const char* key : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
      // Matches only at the start of the line, so the "nonvoluntary" line is not also counted
      // under the shorter key it contains. If the status file cannot be opened, the loop never
      // runs and the total is 0.
      if (line.rfind(key, 0) == 0) total += std::stol(line.substr(std::strlen(key)));
    }
  }
  return total;
}

void BM_IdleTimerThread(benchmark::State& state) {
  const types::GuidPrefix prefix = bench_prefix(3);
  const auto handler = TimerHandler::create(prefix);
  for (std::uint32_t i = 0; i < kTimers; ++i)
    handler->add(TimerKey::number(i), 1h, make_timer_callback([] {}), true);
  // Applies the adds before the first count is taken, so their context switches are not reported
  // as idle ones.
  drain(*handler);
  const auto threads = zorvane::utils::threads::ThreadRegistry::threads(prefix);
  const pid_t tid = threads.empty() ? 0 : threads.front().tid;
  long wakeups = 0;
  for (auto _ : state) {
    const long before = context_switches(tid);
    std::this_thread::sleep_for(1s);
    wakeups += context_switches(tid) - before;
  }
  state.counters["idle_wakeups"] = static_cast<double>(wakeups);
  handler->stop();
  TimerHandler::erase(prefix);
}
// `wakeups` adds up over iterations, so a single one makes the counter a figure for one second.
BENCHMARK(BM_IdleTimerThread)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
