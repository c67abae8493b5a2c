/*
 * Turns two environment variables, read once at construction, into a repeating timer that appends
 * thread reports to a file. `start` and `stop` look up the participant's timer service by GUID
 * prefix and use the same timer key, so one undoes the other.
 */
#include "rtps/task/thread_monitor.hpp"

#include <chrono>

#include "common/env_access.hpp"
#include "common/text_parse.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/task/thread_report.hpp"
#include "utils/threads/thread_registry.hpp"
#include "utils/timer/timer_handler.hpp"

namespace zorvane::rtps::task {
namespace {

constexpr std::chrono::seconds kReportPeriod{10};

}  // namespace

ThreadMonitor::ThreadMonitor(const entities::participant::RtpsParticipant& participant)
    : prefix_(participant.guid_prefix()) {
  const auto path = common::read_env("ZORVANE_THREAD_MONITORING_LOG_PATH");
  log_path_ = path ? *path : "thread_monitoring.log";
  const auto monitoring = common::read_env("ZORVANE_THREAD_MONITORING");
  // "TRUE" and "True" enable it; an unset variable, "1" or "yes" does not.
  enabled_ = monitoring && common::ascii_lower(*monitoring) == "true";
}

void ThreadMonitor::start() const {
  if (!enabled_) return;
  const auto timers = utils::timer::TimerHandler::find(prefix_);
  // Without a timer service for this prefix no report runs, and nothing is logged about it.
  if (!timers) return;
  // The callback owns a copy of the path and does not capture `this`, so it does not depend on the
  // monitor's lifetime.
  timers->add(utils::timer::TimerKey::thread_monitor(), kReportPeriod,
              utils::timer::make_timer_callback([path = log_path_] { append_thread_report(path); }),
              true);
}

void ThreadMonitor::stop() const {
  if (!enabled_) return;
  utils::threads::ThreadRegistry::remove_participant(prefix_);
  if (const auto timers = utils::timer::TimerHandler::find(prefix_)) {
    timers->remove(utils::timer::TimerKey::thread_monitor());
  }
}

}  // namespace zorvane::rtps::task
