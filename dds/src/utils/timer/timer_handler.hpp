#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "types/entity_id.hpp"
#include "types/guid_prefix.hpp"
#include "utils/timer/timer_callback.hpp"
#include "utils/timer/timer_key.hpp"
#include "utils/timer/timer_message.hpp"

namespace zorvane::utils::threads {
class InternalThread;
}

namespace zorvane::utils::timer {

class MessageQueue;
class TimerTask;

// The timer service of one participant, shared by every timer user of it. Each request is
// queued for the participant's "timer task thread" and applied there later; nothing is
// reported back. Callbacks run on that thread one at a time and may post requests to their
// own handler, which are applied after they return. Every member is callable from any thread.
class TimerHandler {
 public:
  // Makes the participant's handler and enters it in the process-wide map; for the code that
  // makes a participant, and nothing else. A prefix that has a handler already gets that one.
  // The handler's thread starts with its first request.
  static std::shared_ptr<TimerHandler> create(const types::GuidPrefix& prefix);
  // The participant's handler from the map; null when there is none (never made, or erased).
  // Never creates one, so it never starts a thread.
  static std::shared_ptr<TimerHandler> find(const types::GuidPrefix& prefix);
  // Drops the map's reference to the participant's handler; the last step of a participant's
  // shut-down, after `stop`.
  static void erase(const types::GuidPrefix& prefix);

  TimerHandler(const TimerHandler&) = delete;
  TimerHandler& operator=(const TimerHandler&) = delete;
  // Ends the thread as `stop` does; on the timer thread itself it lets the thread end alone.
  ~TimerHandler();

  // Queues `message` and wakes the thread, starting it with the first request. After `stop`
  // messages are still queued but never applied; they are dropped with the handler.
  void send_message(TimerMessage message);

  void add(const TimerKey& key, TimerPeriod period, TimerCallback callback, bool repeat);
  void remove(const TimerKey& key);
  // Removes every timer of kinds 0 to 7 owned by the local entity `entity`.
  void remove_entity(const types::EntityId& entity);
  void pause(const TimerKey& key);
  void resume(const TimerKey& key);
  void reschedule(const TimerKey& key, TimerPeriod period);

  // Drops the queued requests, ends the thread and waits for it, then drops the timers and
  // their callbacks. Must not be called from one of this handler's callbacks, which would
  // wait for itself; there it only asks the thread to end.
  void stop();

  const types::GuidPrefix& guid_prefix() const { return guid_prefix_; }

 private:
  struct Token {};

 public:
  // For `create` only (through make_shared).
  TimerHandler(Token, const types::GuidPrefix& prefix);

 private:
  // Starts the thread unless it runs or the handler was stopped.
  void start();
  // Stops the thread and waits for it (true), or detaches it when called on it (false).
  bool end_thread();

  const types::GuidPrefix guid_prefix_;
  const std::shared_ptr<MessageQueue> messages_;
  std::atomic<bool> started_{false};  // set once thread_ is set
  std::mutex mutex_;                  // guards the members below
  std::shared_ptr<TimerTask> task_;
  std::unique_ptr<threads::InternalThread> thread_;
  bool stopped_ = false;
};

}  // namespace zorvane::utils::timer
