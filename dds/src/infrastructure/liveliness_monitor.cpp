#include "infrastructure/liveliness_monitor.hpp"

#include <algorithm>
#include <chrono>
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
using types::Guid;

constexpr std::string_view kLivelinessTarget = "zorvane::dcps::infrastructure::liveliness_monitor";

}  // namespace

// Lives as long as the longer of the monitor and its thread, so a thread left to end by
// itself still finds everything it uses.
struct LivelinessMonitor::Shared final : monitor_detail::MonitorLoop {
  explicit Shared(LivelinessCallback callback) : callback(std::move(callback)) {}

  struct Lease {
    nanoseconds last_seen;  // monotonic
    nanoseconds lease_duration;
    bool alive;
    std::shared_ptr<const LeaseStamp> stamp;

    nanoseconds seen() const { return stamp ? std::max(last_seen, stamp->seen()) : last_seen; }
  };

  const LivelinessCallback callback;

  std::mutex mutex;
  std::unordered_map<Guid, Lease> leases;

  // Expired entries the owner kept are left out: they would only shorten the wait to the 1 ms
  // floor until they are asserted again.
  nanoseconds choose_wait() override {
    std::lock_guard guard(mutex);
    monitor_detail::NextWait next(common::clock().monotonic());
    for (const auto& [guid, lease] : leases) {
      if (lease.alive) next.add(lease.seen(), lease.lease_duration);
    }
    return next.wait();
  }

  // The alive entries whose lease ran out, now marked not alive; `last_seen` is kept.
  std::vector<Guid> collect_expired() {
    std::vector<Guid> expired;
    std::lock_guard guard(mutex);
    const nanoseconds now = common::clock().monotonic();
    for (auto& [guid, lease] : leases) {
      if (!lease.alive) continue;
      lease.last_seen = lease.seen();
      if (monitor_detail::elapsed_since(now, lease.last_seen) > lease.lease_duration) {
        lease.alive = false;
        expired.push_back(guid);
      }
    }
    return expired;
  }

  // The owner's callback is internal, so it runs without the in-listener flag; a failure is
  // still contained, or one bad callback would end lease tracking for good.
  bool ask_owner(const Guid& guid) const noexcept {
    try {
      return callback(guid);
    } catch (...) {
      utils::notify::guarded_detail::report_contained_failure("liveliness_monitor",
                                                              std::current_exception());
      return false;
    }
  }

  void pass() override {
    std::vector<Guid> to_remove;
    for (const Guid& guid : collect_expired()) {
      if (ask_owner(guid)) to_remove.push_back(guid);
    }
    if (to_remove.empty()) return;
    std::lock_guard guard(mutex);
    // Removed even when registered again since the callback answered.
    for (const Guid& guid : to_remove) leases.erase(guid);
  }
};

LivelinessMonitor::LivelinessMonitor(LivelinessCallback callback)
    : shared_(std::make_shared<Shared>(std::move(callback))),
      thread_(monitor_detail::start_monitor_thread(shared_, "liveliness_monitor", kLivelinessTarget,
                                                   "Failed to create liveliness monitor thread")) {}

LivelinessMonitor::~LivelinessMonitor() { stop(); }

void LivelinessMonitor::register_(const Guid& guid, Duration lease,
                                  std::shared_ptr<const LeaseStamp> stamp) {
  std::lock_guard guard(shared_->mutex);
  auto [it, added] = shared_->leases.try_emplace(guid);
  // A writer of this participant is watched as a local and as a remote writer: registering it
  // as the one must not make the monitor blind to the other's sightings.
  if (!stamp && !added) stamp = std::move(it->second.stamp);
  it->second = Shared::Lease{common::clock().monotonic(), monitor_detail::span_of(lease), true,
                             std::move(stamp)};
}

void LivelinessMonitor::assert_alive(const Guid& guid) {
  std::lock_guard guard(shared_->mutex);
  auto it = shared_->leases.find(guid);
  if (it == shared_->leases.end()) return;
  it->second.last_seen = common::clock().monotonic();
  it->second.alive = true;
}

void LivelinessMonitor::unregister(const Guid& guid) {
  std::lock_guard guard(shared_->mutex);
  shared_->leases.erase(guid);
}

void LivelinessMonitor::stop() { thread_->stop(); }

}  // namespace zorvane::infrastructure
