#pragma once

// The thread the deadline and liveliness monitors share the shape of: wait until the next
// entry is due (or stop is asked), make one pass, repeat; a failed pass is logged and the loop
// goes on after a pause, so a failure that repeats does not spin.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

namespace zorvane::dcps::infrastructure::monitor_detail {

// The part of a monitor's shared state that its thread runs. Lives as long as the longer of
// the monitor and its thread (held by `std::shared_ptr`), so a thread left to end by itself
// still finds everything it uses.
class MonitorLoop {
 public:
  virtual ~MonitorLoop() = default;

  // Wakes the thread, which then ends; passes already under way still finish.
  void request_stop();

 protected:
  // The wait before the next pass (next_wait of the smallest time left).
  virtual std::chrono::nanoseconds choose_wait() = 0;
  // One pass over the entries; reports are made from here, with no monitor lock held.
  virtual void pass() = 0;

 private:
  friend class MonitorThread;

  // True when stop was requested before or during the wait.
  bool wait_for_stop(std::chrono::nanoseconds wait);
  static void run(const std::shared_ptr<MonitorLoop>& self, std::string_view thread_name,
                  std::string_view log_target) noexcept;

  std::mutex control_mutex_;
  bool stop_requested_ = false;
  std::condition_variable control_;
};

// The thread of one monitor. The process ends (with `fatal_text`) when it cannot be started.
class MonitorThread {
 public:
  MonitorThread(std::shared_ptr<MonitorLoop> loop, std::string_view thread_name,
                std::string_view log_target, std::string_view fatal_text);
  // Runs `stop`.
  ~MonitorThread();
  MonitorThread(const MonitorThread&) = delete;
  MonitorThread& operator=(const MonitorThread&) = delete;

  // Asks the loop to stop and waits for the thread; called on the thread itself (from a
  // callback) it lets the thread end by itself instead. A second call returns at once.
  void stop();

 private:
  std::shared_ptr<MonitorLoop> loop_;
  std::mutex thread_mutex_;
  std::thread thread_;
};

}  // namespace zorvane::dcps::infrastructure::monitor_detail
