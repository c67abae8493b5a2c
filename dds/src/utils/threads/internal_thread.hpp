#pragma once

// The one way the library starts a thread of its own: named, known to the thread monitor when
// it belongs to a participant, never letting a failure escape its body, and ended by a stop
// request that wakes it, then a join, or a detach when it is ended from its own body.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "types/guid_prefix.hpp"

namespace zorvane::utils::threads {

namespace thread_detail {
struct StopState;
}

// The stop request of one internal thread, as its body sees it. Copies share the request.
class StopToken {
 public:
  bool stop_requested() const;
  // Waits until stop is requested or `wait` has passed; true when stop was requested before or
  // during the wait.
  bool wait_for_stop(std::chrono::nanoseconds wait) const;

 private:
  friend class InternalThread;
  explicit StopToken(std::shared_ptr<thread_detail::StopState> state);

  std::shared_ptr<thread_detail::StopState> state_;
};

struct ThreadAttributes {
  // The full name, for log lines and the thread monitor; the kernel keeps its first 15 bytes.
  std::string name;
  // Where the failures of the thread itself (registering, a body that fails) are logged.
  std::string log_target;
  // The process ends with this text when the system refuses to start the thread.
  std::string start_failure;
  // The participant whose thread monitor lists the thread; none for a thread it does not list.
  std::optional<types::GuidPrefix> monitor_prefix;
  // For a body that waits on something other than its stop request (a queue, a socket): run
  // once, by the first stop request and on the thread making it, to wake the body there.
  std::function<void()> wake;
};

// One running internal thread, owned by the object that started it. The thread names itself,
// registers with the thread monitor (when `monitor_prefix` is set), runs the body and
// unregisters. A failure escaping the body is logged at error level as "<name> failed: <text>"
// and ends the thread. Everything the body uses must be held by the body itself (shared), since
// a detached thread outlives its owner; the body is released before the thread unregisters.
// Every member is callable from any thread.
class InternalThread {
 public:
  using Body = std::function<void(const StopToken&)>;

  // Starts the thread; the process ends with `start_failure` when the system refuses it.
  InternalThread(ThreadAttributes attributes, Body body);
  // Runs `stop`.
  ~InternalThread();
  InternalThread(const InternalThread&) = delete;
  InternalThread& operator=(const InternalThread&) = delete;

  // Sets the stop request and wakes the body; does not wait. Later calls do nothing.
  void request_stop();

  // Requests stop and waits for the thread to end; true then. On the thread itself, which must
  // not join itself, it detaches the thread instead, which ends once its body returns; false
  // then. A later call (after a join, or after that detach) returns at once: false on the
  // thread itself, true elsewhere.
  bool stop();

 private:
  const std::shared_ptr<thread_detail::StopState> state_;
  std::thread::id id_;
  std::mutex mutex_;  // guards thread_
  std::thread thread_;
};

}  // namespace zorvane::utils::threads
