/*
 * Detects instances that stay silent for longer than the deadline period and reports them through
 * a callback. The monitor and its thread share one state object: callers stamp update times into
 * its map, and the loop steps work out the next wait from those stamps and then collect and report
 * the misses. The map is touched only under the mutex, and reports run after it is released.
 */
#include "infrastructure/deadline_monitor.hpp"

#include <chrono>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/clock.hpp"
#include "infrastructure/monitor_thread_internal.hpp"
#include "infrastructure/monitor_timing_internal.hpp"
#include "utils/notify/guarded_invocation.hpp"
#include "utils/threads/internal_thread.hpp"

namespace zorvane::infrastructure {

namespace {

using std::chrono::nanoseconds;
using types::InstanceHandle;

constexpr std::string_view kDeadlineTarget = "zorvane::dcps::infrastructure::deadline_monitor";

}  // namespace

struct DeadlineMonitor::Shared final : monitor_detail::MonitorLoop {
  Shared(nanoseconds period, DeadlineCallback callback, bool is_writer)
      : period(period), callback(std::move(callback)), is_writer(is_writer) {}

  const nanoseconds period;
  const DeadlineCallback callback;
  const bool is_writer;

  // Guards `instances` only; the fields above are const and are read without it.
  std::mutex mutex;
  // Monotonic time of each instance's last update.
  std::unordered_map<InstanceHandle, nanoseconds> instances;

  nanoseconds choose_wait() override {
    std::lock_guard guard(mutex);
    // The clock is read only when there is an instance to watch.
    if (instances.empty()) return monitor_detail::next_wait(std::nullopt);
    monitor_detail::NextWait next(common::clock().monotonic());
    for (const auto& [handle, last] : instances) next.add(last, period);
    return next.wait();
  }

  // The instances silent for more than a period; each starts a new period now, so one that
  // stays silent is reported once per period.
  std::vector<InstanceHandle> collect_missed() {
    std::vector<InstanceHandle> missed;
    std::lock_guard guard(mutex);
    // Read under the lock, so no stamp in the map was taken after `now`.
    const nanoseconds now = common::clock().monotonic();
    for (auto& [handle, last] : instances) {
      // Strictly more than the period: with a period of 100 ms and a last update at 0, a pass at
      // 100 ms reports nothing. A pass delayed until 350 ms reports once, not three times, and the
      // next period counts from 350.
      if (monitor_detail::elapsed_since(now, last) > period) {
        missed.push_back(handle);
        last = now;
      }
    }
    return missed;
  }

  void report(const InstanceHandle& handle) const {
    utils::notify::call_listener_guarded("deadline_monitor", [&] {
      if (is_writer) {
        callback(StatusKind::OFFERED_DEADLINE_MISSED, OfferedDeadlineMissedStatus{0, 0, handle});
      } else {
        callback(StatusKind::REQUESTED_DEADLINE_MISSED,
                 RequestedDeadlineMissedStatus{0, 0, handle});
      }
    });
  }

  void pass() override {
    // The handles are copies and the lock is already free here, so a callback may change the map.
    // An instance unregistered after the collection is still reported.
    for (const InstanceHandle& handle : collect_missed()) report(handle);
  }
};

// `shared_` is declared before `thread_` and so is built first; the thread's start needs it.
DeadlineMonitor::DeadlineMonitor(Duration period, DeadlineCallback callback, bool is_writer)
    : shared_(std::make_shared<Shared>(monitor_detail::span_of(period), std::move(callback),
                                       is_writer)),
      thread_(monitor_detail::start_monitor_thread(shared_, "deadline_monitor", kDeadlineTarget,
                                                   "Failed to create deadline monitor thread")) {}

DeadlineMonitor::~DeadlineMonitor() { stop(); }

void DeadlineMonitor::register_instance(const InstanceHandle& handle) {
  std::lock_guard guard(shared_->mutex);
  shared_->instances.insert_or_assign(handle, common::clock().monotonic());
}

void DeadlineMonitor::update_instance(const InstanceHandle& handle) {
  std::lock_guard guard(shared_->mutex);
  auto it = shared_->instances.find(handle);
  // Never inserts, so an update arriving after the instance was unregistered does not bring it
  // back to be reported later.
  if (it != shared_->instances.end()) it->second = common::clock().monotonic();
}

void DeadlineMonitor::unregister_instance(const InstanceHandle& handle) {
  std::lock_guard guard(shared_->mutex);
  shared_->instances.erase(handle);
}

// The thread object is kept, so the destructor can call this again after an explicit stop.
void DeadlineMonitor::stop() { thread_->stop(); }

}  // namespace zorvane::infrastructure
