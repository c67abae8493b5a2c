#include "dcps/infrastructure/deadline_monitor.hpp"

#include <atomic>
#include <chrono>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/clock.hpp"
#include "common/log.hpp"
#include "common/thread_name.hpp"
#include "dcps/infrastructure/monitor_timing_internal.hpp"
#include "fatal.hpp"
#include "utils/notify/guarded_invocation.hpp"

namespace zorvane::dcps::infrastructure {

namespace {

using rtps::common::InstanceHandle;
using std::chrono::nanoseconds;

constexpr std::string_view kTarget = "zorvane::dcps::infrastructure::deadline_monitor";

}  // namespace

// Lives as long as the longer of the monitor and its thread, so a thread left to end by
// itself still finds everything it uses.
struct DeadlineMonitor::Shared {
  Shared(nanoseconds period, DeadlineCallback callback, bool is_writer)
      : period(period), callback(std::move(callback)), is_writer(is_writer) {}

  const nanoseconds period;
  const DeadlineCallback callback;
  const bool is_writer;
  std::atomic<bool> stop_flag{false};

  std::mutex mutex;
  // Monotonic time of each instance's last update.
  std::unordered_map<InstanceHandle, nanoseconds> instances;

  nanoseconds choose_wait() {
    std::lock_guard guard(mutex);
    std::optional<nanoseconds> smallest;
    if (!instances.empty()) {
      const nanoseconds now = common::clock().monotonic();
      for (const auto& [handle, last] : instances) {
        const nanoseconds left =
            monitor_detail::time_left(monitor_detail::elapsed_since(now, last), period);
        if (!smallest || left < *smallest) smallest = left;
      }
    }
    return monitor_detail::next_wait(smallest);
  }

  // The instances silent for more than a period; each starts a new period now, so one that
  // stays silent is reported once per period.
  std::vector<InstanceHandle> collect_missed() {
    std::vector<InstanceHandle> missed;
    std::lock_guard guard(mutex);
    const nanoseconds now = common::clock().monotonic();
    for (auto& [handle, last] : instances) {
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

  static void run(const std::shared_ptr<Shared>& self) noexcept {
    common::set_thread_name("deadline_monitor");
    while (!self->stop_flag.load()) {
      try {
        // A plain sleep: stop is seen only between passes, at most 100 ms late.
        std::this_thread::sleep_for(self->choose_wait());
        if (self->stop_flag.load()) return;
        for (const InstanceHandle& handle : self->collect_missed()) self->report(handle);
      } catch (...) {
        ZORVANE_LOG_ERROR(kTarget, "deadline monitor pass failed: {}",
                          utils::notify::panic_payload_message(std::current_exception()));
        // The next pass sleeps first, so a failure that repeats does not spin.
      }
    }
  }
};

DeadlineMonitor::DeadlineMonitor(Duration period, DeadlineCallback callback, bool is_writer)
    : shared_(std::make_shared<Shared>(monitor_detail::span_of(period), std::move(callback),
                                       is_writer)) {
  try {
    thread_ = std::thread([shared = shared_] { Shared::run(shared); });
  } catch (const std::system_error&) {
    fatal("Failed to create deadline monitor thread");
  }
}

DeadlineMonitor::~DeadlineMonitor() { stop(); }

void DeadlineMonitor::register_instance(const InstanceHandle& handle) {
  std::lock_guard guard(shared_->mutex);
  shared_->instances.insert_or_assign(handle, common::clock().monotonic());
}

void DeadlineMonitor::update_instance(const InstanceHandle& handle) {
  std::lock_guard guard(shared_->mutex);
  auto it = shared_->instances.find(handle);
  if (it != shared_->instances.end()) it->second = common::clock().monotonic();
}

void DeadlineMonitor::unregister_instance(const InstanceHandle& handle) {
  std::lock_guard guard(shared_->mutex);
  shared_->instances.erase(handle);
}

void DeadlineMonitor::stop() {
  shared_->stop_flag.store(true);
  std::thread thread;
  {
    std::lock_guard guard(thread_mutex_);
    thread = std::move(thread_);
  }
  monitor_detail::join_or_detach(thread);
}

}  // namespace zorvane::dcps::infrastructure
