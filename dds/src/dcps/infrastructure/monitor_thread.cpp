/*
 * Runs a monitor's passes on a thread of its own and ends that thread on request. The thread and
 * its owner share one MonitorLoop, and they meet in `stop_requested_`, which the loop checks
 * through its timed waits.
 */
#include <string>
#include <system_error>
#include <utility>

#include "common/log.hpp"
#include "common/thread_name.hpp"
#include "dcps/infrastructure/monitor_thread_internal.hpp"
#include "dcps/infrastructure/monitor_timing_internal.hpp"
#include "fatal.hpp"
#include "utils/notify/guarded_invocation.hpp"

namespace zorvane::dcps::infrastructure::monitor_detail {

namespace {
constexpr std::chrono::milliseconds kPauseAfterFailure(100);
}  // namespace

void MonitorLoop::request_stop() {
  {
    // Set under the mutex, so a waiter that has just tested the flag cannot miss the notification
    // and sleep its whole wait.
    std::lock_guard guard(control_mutex_);
    stop_requested_ = true;
  }
  control_.notify_all();
}

bool MonitorLoop::wait_for_stop(std::chrono::nanoseconds wait) {
  std::unique_lock lock(control_mutex_);
  return control_.wait_for(lock, wait, [this] { return stop_requested_; });
}

void MonitorLoop::run(const std::shared_ptr<MonitorLoop>& self, std::string_view thread_name,
                      std::string_view log_target) noexcept {
  common::set_thread_name(thread_name);
  for (;;) {
    try {
      if (self->wait_for_stop(self->choose_wait())) return;
      self->pass();
    } catch (...) {
      ZORVANE_LOG_ERROR(log_target, "{} pass failed: {}", thread_name,
                        utils::notify::panic_payload_message(std::current_exception()));
      // A stop request cuts this pause short too.
      if (self->wait_for_stop(kPauseAfterFailure)) return;
    }
  }
}

MonitorThread::MonitorThread(std::shared_ptr<MonitorLoop> loop, std::string_view thread_name,
                             std::string_view log_target, std::string_view fatal_text)
    : loop_(std::move(loop)) {
  try {
    // `thread_name` and `log_target` are captured as views, so the text behind them must outlive
    // the thread.
    thread_ = std::thread([loop = loop_, thread_name, log_target] {
      MonitorLoop::run(loop, thread_name, log_target);
    });
  } catch (const std::system_error&) {
    fatal(std::string(fatal_text));
  }
}

MonitorThread::~MonitorThread() { stop(); }

void MonitorThread::stop() {
  loop_->request_stop();
  std::thread thread;
  {
    std::lock_guard guard(thread_mutex_);
    // Only one of two concurrent calls gets the running thread. The join comes after the lock is
    // released, so a stop from a callback does not block on it.
    thread = std::move(thread_);
  }
  join_or_detach(thread);
}

}  // namespace zorvane::dcps::infrastructure::monitor_detail
