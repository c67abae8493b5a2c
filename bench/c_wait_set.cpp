// The wake-up of a thread blocked in a wait-set, through the C API beside the C++ wait-set it
// wraps, in one run: one thread waits without limit on a guard condition, the other sets it; the
// span from the set to the waiter running again is measured (as bench_wait_set does). Rounds
// alternate between `zorvane_waitset_wait_ex` with `zorvane_guardcondition_set_trigger_value`
// and `WaitSet::wait` with `GuardCondition::set_trigger_value`; each round's figure is the
// median of its wake-ups, and the ratio printed is the median of the per-round ratios C / C++.
//
//   bench_c_wait_set [rounds]     (5 by default)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <semaphore>
#include <thread>
#include <vector>

#include "infrastructure/guard_condition.hpp"
#include "infrastructure/wait_set.hpp"
#include "zorvane/zorvane.h"

namespace {

namespace infra = zorvane::infrastructure;
using Clock = std::chrono::steady_clock;
constexpr int kWakeUps = 2000;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The median wake-up in microseconds of `wait` (blocks until triggered, then clears the trigger)
// woken by `trigger`.
double median_wake_up_us(const std::function<void()>& wait, const std::function<void()>& trigger) {
  std::vector<double> spans;
  spans.reserve(kWakeUps);
  std::atomic<Clock::rep> set_at{0};
  std::binary_semaphore woken(0);
  std::thread waiter([&] {
    for (int i = 0; i < kWakeUps; ++i) {
      wait();
      const auto now = Clock::now().time_since_epoch().count();
      spans.push_back(static_cast<double>(now - set_at.load()) / 1000.0);
      woken.release();
    }
  });
  for (int i = 0; i < kWakeUps; ++i) {
    // Time for the waiter to block again, so that each span is a real wake-up.
    std::this_thread::sleep_for(std::chrono::microseconds(100));
    set_at = Clock::now().time_since_epoch().count();
    trigger();
    woken.acquire();
  }
  waiter.join();
  return median(std::move(spans));
}

double cxx_round() {
  auto guard = std::make_shared<infra::GuardCondition>();
  infra::WaitSet wait_set;
  (void)wait_set.attach_condition(guard);
  return median_wake_up_us(
      [&] {
        (void)wait_set.wait(infra::kDurationInfinite);
        (void)guard->set_trigger_value(false);
      },
      [&] { (void)guard->set_trigger_value(true); });
}

double c_round() {
  ZorvaneGuardCondition* guard = nullptr;
  ZorvaneWaitSet* wait_set = nullptr;
  if (zorvane_guardcondition_new(&guard) != ZorvaneOk ||
      zorvane_waitset_new(&wait_set) != ZorvaneOk ||
      zorvane_waitset_attach_guardcondition(wait_set, guard) != ZorvaneOk) {
    std::fprintf(stderr, "bench_c_wait_set: the C wait-set could not be made\n");
    std::exit(1);
  }
  const double us = median_wake_up_us(
      [&] {
        ZorvaneConditionSeq* triggered = nullptr;
        (void)zorvane_waitset_wait_ex(wait_set, -1, &triggered);
        (void)zorvane_condition_seq_delete(triggered);
        (void)zorvane_guardcondition_set_trigger_value(guard, 0);
      },
      [&] { (void)zorvane_guardcondition_set_trigger_value(guard, 1); });
  zorvane_waitset_delete(wait_set);
  zorvane_guardcondition_delete(guard);
  return us;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::vector<double> ratios;
  for (int round = 0; round < rounds; ++round) {
    const double cxx = cxx_round();
    const double c = c_round();
    ratios.push_back(c / cxx);
    std::printf("round %d: C %.1f us, C++ %.1f us, C / C++ %.3f\n", round + 1, c, cxx, c / cxx);
  }
  std::printf("wake-up C / C++ (median of %d rounds): %.3f\n", rounds, median(ratios));
  return 0;
}
