#include "utils/threads/internal_thread.hpp"

#include <atomic>
#include <condition_variable>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "common/thread_name.hpp"
#include "fatal.hpp"
#include "utils/threads/contained_loop.hpp"
#include "utils/threads/thread_registry.hpp"

namespace zorvane::utils::threads {

namespace thread_detail {

// Shared by the owner and the thread, so a detached thread still finds it.
struct StopState {
  explicit StopState(ThreadAttributes a) : attributes(std::move(a)) {}

  const ThreadAttributes attributes;
  std::mutex mutex;
  std::condition_variable changed;
  // Written under `mutex` (so a waiter cannot miss it) but read without it: the listening loops
  // ask for every datagram.
  std::atomic<bool> stop_requested{false};
};

}  // namespace thread_detail

namespace {

using thread_detail::StopState;

// Far enough for any wait, near enough that the condition variable's deadline (now plus the
// wait) stays inside its clock's range.
constexpr std::chrono::nanoseconds kLongestStopWait = std::chrono::hours(24 * 365 * 100);

// Logs a failure of the thread itself, `text` saying what failed of the thread named in it.
void log_thread_failure(const ThreadAttributes& a, fmt::format_string<const std::string&> text,
                        const std::exception_ptr& payload) noexcept {
  try {
    log_contained_failure(a.log_target, fmt::format(text, a.name), payload);
  } catch (...) {
    // Out of memory while building the text: the failure stays contained, unlogged.
  }
}

// Names the calling thread and registers it; true when it is registered.
bool enter_thread(const ThreadAttributes& a) noexcept {
  try {
    common::set_thread_name(a.name);
    if (!a.monitor_prefix) return false;
    ThreadRegistry::register_thread(a.name, *a.monitor_prefix);
    return true;
  } catch (...) {
    log_thread_failure(a, "Failed to register {}", std::current_exception());
    return false;
  }
}

void leave_thread(const ThreadAttributes& a) noexcept {
  try {
    ThreadRegistry::unregister_thread();
  } catch (...) {
    log_thread_failure(a, "Failed to unregister {}", std::current_exception());
  }
}

void run_internal_thread(const std::shared_ptr<StopState>& state, InternalThread::Body& body,
                         const StopToken& token) noexcept {
  const ThreadAttributes& a = state->attributes;
  const bool registered = enter_thread(a);
  try {
    body(token);
  } catch (...) {
    log_thread_failure(a, "{} failed", std::current_exception());
  }
  // What the body holds goes before the thread leaves the monitor, so a thread that is no
  // longer listed no longer holds anything.
  body = nullptr;
  if (registered) leave_thread(a);
}

}  // namespace

StopToken::StopToken(std::shared_ptr<StopState> state) : state_(std::move(state)) {}

bool StopToken::stop_requested() const {
  return state_->stop_requested.load(std::memory_order_acquire);
}

bool StopToken::wait_for_stop(std::chrono::nanoseconds wait) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, std::min(wait, kLongestStopWait),
                                  [this] { return state_->stop_requested.load(); });
}

InternalThread::InternalThread(ThreadAttributes attributes, Body body)
    : state_(std::make_shared<StopState>(std::move(attributes))) {
  // Held until `id_` is set, so a body that stops its own thread at once finds it.
  std::lock_guard lock(mutex_);
  try {
    thread_ = std::thread([state = state_, body = std::move(body)]() mutable {
      run_internal_thread(state, body, StopToken(state));
    });
  } catch (const std::system_error&) {
    fatal(state_->attributes.start_failure);
  }
  id_ = thread_.get_id();
}

InternalThread::~InternalThread() { stop(); }

void InternalThread::request_stop() {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stop_requested.load()) return;
    state_->stop_requested.store(true, std::memory_order_release);
  }
  state_->changed.notify_all();
  if (state_->attributes.wake) state_->attributes.wake();
}

bool InternalThread::stop() {
  request_stop();
  std::thread thread;
  {
    std::lock_guard lock(mutex_);
    if (id_ == std::this_thread::get_id()) {
      if (thread_.joinable()) thread_.detach();
      return false;
    }
    thread = std::move(thread_);
  }
  if (!thread.joinable()) return true;
  try {
    thread.join();
  } catch (const std::system_error&) {
    // A join the system refused: let the thread end by itself rather than end the process.
    if (thread.joinable()) thread.detach();
  }
  return true;
}

}  // namespace zorvane::utils::threads
