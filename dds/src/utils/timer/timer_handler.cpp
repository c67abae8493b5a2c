#include "utils/timer/timer_handler.hpp"

#include <unordered_map>
#include <utility>

#include "utils/timer/message_queue_internal.hpp"
#include "utils/timer/timer_task_internal.hpp"

namespace zorvane::utils::timer {

namespace {

using types::GuidPrefix;

struct HandlerMap {
  std::mutex mutex;
  std::unordered_map<GuidPrefix, std::shared_ptr<TimerHandler>> handlers;
};

// Never destroyed, so that no handler is joined while the process exits.
HandlerMap& handler_map() {
  static HandlerMap* map = new HandlerMap;
  return *map;
}

}  // namespace

TimerHandler::TimerHandler(Token, const GuidPrefix& prefix)
    : guid_prefix_(prefix),
      messages_(std::make_shared<MessageQueue>()),
      task_(std::make_shared<TimerTask>()) {}

std::shared_ptr<TimerHandler> TimerHandler::create(const GuidPrefix& prefix) {
  HandlerMap& map = handler_map();
  std::lock_guard lock(map.mutex);
  auto [it, inserted] = map.handlers.try_emplace(prefix);
  if (inserted) it->second = std::make_shared<TimerHandler>(Token{}, prefix);
  return it->second;
}

std::shared_ptr<TimerHandler> TimerHandler::find(const GuidPrefix& prefix) {
  HandlerMap& map = handler_map();
  std::lock_guard lock(map.mutex);
  const auto it = map.handlers.find(prefix);
  return it == map.handlers.end() ? nullptr : it->second;
}

void TimerHandler::erase(const GuidPrefix& prefix) {
  // Released after the map lock: the last release ends the thread.
  std::shared_ptr<TimerHandler> dropped;
  HandlerMap& map = handler_map();
  std::lock_guard lock(map.mutex);
  if (auto it = map.handlers.find(prefix); it != map.handlers.end()) {
    dropped = std::move(it->second);
    map.handlers.erase(it);
  }
}

void TimerHandler::start() {
  if (started_.load(std::memory_order_acquire)) return;
  std::lock_guard lock(mutex_);
  if (stopped_ || thread_ != nullptr) return;
  thread_ = start_timer_thread(task_, messages_, guid_prefix_);
  started_.store(true, std::memory_order_release);
}

TimerHandler::~TimerHandler() { end_thread(); }

bool TimerHandler::end_thread() {
  threads::InternalThread* thread = nullptr;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    // Set only by `start`, never once stopped, so it stays as read here.
    thread = thread_.get();
  }
  // Drops the queued requests and queues a Shutdown, then joins; on the timer thread itself it
  // detaches, and the Shutdown ends the thread after this pass.
  return thread == nullptr || thread->stop();
}

void TimerHandler::send_message(TimerMessage message) {
  messages_->push(std::move(message));
  // The thread starts with the first request, so a participant whose timers are never used
  // runs no timer thread.
  start();
}

void TimerHandler::add(const TimerKey& key, TimerPeriod period, TimerCallback callback,
                       bool repeat) {
  send_message(timer_message::Add{key, period, std::move(callback), repeat});
}

void TimerHandler::remove(const TimerKey& key) { send_message(timer_message::Remove{key}); }

void TimerHandler::remove_entity(const types::EntityId& entity) {
  send_message(timer_message::RemoveEntity{entity});
}

void TimerHandler::pause(const TimerKey& key) { send_message(timer_message::Pause{key}); }

void TimerHandler::resume(const TimerKey& key) { send_message(timer_message::Resume{key}); }

void TimerHandler::reschedule(const TimerKey& key, TimerPeriod period) {
  send_message(timer_message::Reschedule{key, period});
}

void TimerHandler::stop() {
  if (!end_thread()) return;
  std::shared_ptr<TimerTask> task;
  {
    std::lock_guard lock(mutex_);
    task = std::move(task_);
  }
  task.reset();
  messages_->clear();
}

}  // namespace zorvane::utils::timer
