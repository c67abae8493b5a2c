#pragma once

#include <string>

#include "types/guid_prefix.hpp"

namespace zorvane::rtps::entities::participant {
class RtpsParticipant;
}

namespace zorvane::rtps::task {

// The optional thread report of one participant: while started, and only when
// ZORVANE_THREAD_MONITORING is "true" (any case), a block listing every thread of the process
// is appended every 10 s to ZORVANE_THREAD_MONITORING_LOG_PATH (even empty when set), else
// "thread_monitoring.log" in the working directory. The report runs as a repeating timer of the
// participant's timer service. The threads enter themselves in `utils::threads::ThreadRegistry`
// whether or not a monitor is enabled. Built, started and stopped by the participant's owner on
// one thread.
class ThreadMonitor {
 public:
  // Reads both variables now. Never fails.
  explicit ThreadMonitor(const entities::participant::RtpsParticipant& participant);

  // Enabled: adds the 10 s report timer. Otherwise nothing.
  void start() const;
  // Enabled: drops the participant's registry entries and removes the timer. Otherwise nothing.
  void stop() const;

  bool enabled() const { return enabled_; }
  const std::string& log_path() const { return log_path_; }

 private:
  std::string log_path_;
  types::GuidPrefix prefix_;
  bool enabled_ = false;
};

}  // namespace zorvane::rtps::task
