#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "types/guid_prefix.hpp"
#include "utils/threads/internal_thread.hpp"
#include "utils/timer/message_queue_internal.hpp"
#include "utils/timer/timer_message.hpp"

namespace zorvane::utils::timer {

// One live timer. Firings are counted from `start`, so the n-th firing is due at
// start + n x period however long the callbacks take.
struct TimerEntry {
  TimerKey key;
  TimerPeriod period;
  std::chrono::nanoseconds deadline;
  std::chrono::nanoseconds start;
  TimerCallback callback;
  std::uint64_t fire_count = 0;
  bool repeat = false;
  bool paused = false;
};

// The timers of one participant and the loop that fires them. Touched only by its own thread
// once the loop runs; instants are readings of the monotonic clock.
class TimerTask {
 public:
  // Applies queued messages and fires due timers until a Shutdown is applied. Sleeps until the
  // earliest deadline or the next queued message; without timers, only until a message. A
  // failed pass is logged and the next one follows at once.
  void run(MessageQueue& queue, const threads::StopToken& stop);

  // The steps of one pass, apart for tests of the task alone.
  void apply(std::vector<TimerMessage> batch);
  void fire_due();
  // Time left until the earliest deadline, zero when due; none without a running timer.
  std::optional<std::chrono::nanoseconds> time_to_next_deadline() const;

  bool running() const { return running_; }
  std::size_t timer_count() const { return timers_.size(); }

 private:
  void apply_one(timer_message::Add& m);
  void apply_one(const timer_message::Remove& m);
  void apply_one(const timer_message::RemoveEntity& m);
  void apply_one(const timer_message::Pause& m);
  void apply_one(const timer_message::Resume& m);
  void apply_one(const timer_message::Reschedule& m);
  void apply_one(const timer_message::Shutdown& m);

  void arm(TimerEntry& entry, std::chrono::nanoseconds now);
  void fire(TimerEntry& entry);

  std::unordered_map<TimerKey, TimerEntry> timers_;
  // One pair per timer that is neither paused nor being fired; the first is due next, and
  // equal deadlines fire in key order.
  std::set<std::pair<std::chrono::nanoseconds, TimerKey>> deadlines_;
  bool running_ = false;
};

// Starts the participant's "timer task thread", registered with its thread monitor, running
// the task on `queue`. Stopping the thread drops the queued requests and queues a Shutdown,
// which ends the loop after the pass under way. The process ends when the thread cannot start.
std::unique_ptr<threads::InternalThread> start_timer_thread(std::shared_ptr<TimerTask> task,
                                                            std::shared_ptr<MessageQueue> queue,
                                                            const types::GuidPrefix& prefix);

}  // namespace zorvane::utils::timer
