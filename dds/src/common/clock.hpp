#pragma once

#include <atomic>
#include <chrono>

namespace zorvane::common {

// The two clocks of the system. Elapsed time, time-outs and deadlines come from `monotonic()`;
// only values that are reported or sent come from `realtime()`. Implementations must be
// callable from any thread.
class Clock {
 public:
  virtual ~Clock() = default;
  // Time since an arbitrary fixed point; never goes backwards.
  virtual std::chrono::nanoseconds monotonic() const = 0;
  // Time since the Unix epoch; negative when the clock reads earlier than the epoch.
  virtual std::chrono::nanoseconds realtime() const = 0;
};

// The operating system's clocks.
const Clock& system_clock();

// The clock in force: the system clock unless a test installed another one.
const Clock& clock();

// Installs `replacement` as the process-wide clock for the lifetime of this object and puts
// back the previous clock afterwards. Meant for tests; `replacement` must outlive the override.
class ScopedClockOverride {
 public:
  explicit ScopedClockOverride(const Clock& replacement);
  ~ScopedClockOverride();
  ScopedClockOverride(const ScopedClockOverride&) = delete;
  ScopedClockOverride& operator=(const ScopedClockOverride&) = delete;

 private:
  const Clock* previous_;
};

// A clock that reads whatever it was last set to. Thread-safe.
class ManualClock : public Clock {
 public:
  explicit ManualClock(std::chrono::nanoseconds monotonic = {},
                       std::chrono::nanoseconds realtime = {})
      : monotonic_(monotonic.count()), realtime_(realtime.count()) {}

  std::chrono::nanoseconds monotonic() const override {
    return std::chrono::nanoseconds(monotonic_.load());
  }
  std::chrono::nanoseconds realtime() const override {
    return std::chrono::nanoseconds(realtime_.load());
  }

  void set_monotonic(std::chrono::nanoseconds t) { monotonic_.store(t.count()); }
  void set_realtime(std::chrono::nanoseconds t) { realtime_.store(t.count()); }
  // Moves both clocks forward by `step`.
  void advance(std::chrono::nanoseconds step) {
    monotonic_.fetch_add(step.count());
    realtime_.fetch_add(step.count());
  }

 private:
  std::atomic<std::chrono::nanoseconds::rep> monotonic_;
  std::atomic<std::chrono::nanoseconds::rep> realtime_;
};

}  // namespace zorvane::common
