#pragma once

// Watches leases: for every monitored GUID the time its peer was last seen and its lease
// duration. On a thread of its own it tells the owner about each GUID whose lease ran out; the
// owner's answer says whether the GUID leaves the table.

#include <functional>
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

// Thread-safe. Leases are measured on the monotonic clock of common/clock.hpp.
class LivelinessMonitor {
 public:
  // Starts the "liveliness_monitor" thread; the process ends when it cannot be started.
  explicit LivelinessMonitor(LivelinessCallback callback);
  // Runs `stop`.
  ~LivelinessMonitor();
  LivelinessMonitor(const LivelinessMonitor&) = delete;
  LivelinessMonitor& operator=(const LivelinessMonitor&) = delete;

  // Watches `guid` with `lease`, seen now and alive; replaces an entry already there.
  void register_(const types::Guid& guid, Duration lease);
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
