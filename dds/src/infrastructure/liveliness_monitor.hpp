#pragma once

// Watches leases: for every monitored GUID the time its peer was last seen and its lease
// duration. On a thread of its own it tells the owner about each GUID whose lease ran out; the
// owner's answer says whether the GUID leaves the table.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

#include "infrastructure/time.hpp"
#include "types/guid.hpp"

namespace zorvane::utils::threads {
class InternalThread;
}

namespace zorvane::infrastructure {

// Called on the monitor thread, once per expiry, with no lock of the monitor held (so it may
// use the monitor and take the owner's locks); answers true when the GUID is to be removed.
// A failure it raises is logged and counts as false.
using LivelinessCallback = std::function<bool(const types::Guid&)>;

// When a peer was last seen (monotonic), written by whoever sees it with no lock and read by
// the monitor at its next pass, so that a peer seen at every sample costs one atomic exchange
// rather than the monitor's lock. Its owner marks it expired when it declares the peer lost:
// the next sighting then learns that it revives the peer.
class LeaseStamp {
 public:
  explicit LeaseStamp(std::chrono::nanoseconds seen) : seen_(seen.count()) {}

  // Seen at `now`; false when the stamp was marked expired (it holds `now` all the same).
  bool touch(std::chrono::nanoseconds now) noexcept {
    return seen_.exchange(now.count(), std::memory_order_acq_rel) != kExpired;
  }
  void mark_expired() noexcept { seen_.store(kExpired, std::memory_order_release); }
  // The last sighting; the earliest time there is while marked expired.
  std::chrono::nanoseconds seen() const noexcept {
    return std::chrono::nanoseconds(seen_.load(std::memory_order_acquire));
  }

 private:
  static constexpr std::int64_t kExpired = std::numeric_limits<std::int64_t>::min();
  std::atomic<std::int64_t> seen_;
};

// Thread-safe. Leases are measured on the monotonic clock of common/clock.hpp.
class LivelinessMonitor {
 public:
  // Starts the "liveliness_monitor" thread; the process ends when it cannot be started.
  explicit LivelinessMonitor(LivelinessCallback callback);
  // Runs `stop`.
  ~LivelinessMonitor();
  LivelinessMonitor(const LivelinessMonitor&) = delete;
  LivelinessMonitor& operator=(const LivelinessMonitor&) = delete;

  // Watches `guid` with `lease`, seen now and alive; replaces an entry already there (keeping
  // its stamp when none is given). With a stamp, the later of its sighting and the last
  // registration or assertion counts.
  void register_(const types::Guid& guid, Duration lease,
                 std::shared_ptr<const LeaseStamp> stamp = nullptr);
  // Marks a watched GUID seen now and alive again; others are ignored.
  void assert_alive(const types::Guid& guid);
  // Stops watching `guid`; an unknown one is ignored.
  void unregister(const types::Guid& guid);

  // Wakes the thread and waits for it to end; the callbacks of a pass under way still run.
  // Called on the monitor thread (from the callback), it lets the thread end by itself
  // instead of waiting for it. A second call returns at once.
  void stop();

 private:
  struct Shared;

  std::shared_ptr<Shared> shared_;
  std::unique_ptr<utils::threads::InternalThread> thread_;
};

}  // namespace zorvane::infrastructure
