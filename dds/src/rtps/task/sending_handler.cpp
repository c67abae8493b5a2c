#include "rtps/task/sending_handler.hpp"

#include <atomic>
#include <string>
#include <unordered_map>
#include <utility>

#include "common/log.hpp"
#include "fatal.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/ports/thread_batch.hpp"
#include "rtps/task/command_queue.hpp"
#include "rtps/task/sending_commands_internal.hpp"
#include "rtps/task/sending_task.hpp"
#include "utils/threads/internal_thread.hpp"
#include "utils/threads/wakeup_event.hpp"
#include "utils/timer/timer_handler.hpp"

namespace zorvane::rtps::task {

namespace {

using entities::participant::RtpsParticipant;

constexpr std::string_view kHandlerTarget = "zorvane::rtps::task::sending_handler";
constexpr std::string_view kSendingThreadName = "sending task thread";

struct HandlerRegistry {
  std::mutex mutex;
  std::unordered_map<types::Guid, std::shared_ptr<SendingHandler>> handlers;
};

// Set once, by the first `get_or_create`; read by `lookup`, which must never make it.
std::atomic<HandlerRegistry*> g_registry{nullptr};

// Never destroyed, so that no handler is joined while the process exits.
HandlerRegistry& registry() {
  static HandlerRegistry* made = [] {
    auto* r = new HandlerRegistry;
    g_registry.store(r, std::memory_order_release);
    return r;
  }();
  return *made;
}

HandlerRegistry* existing_registry() { return g_registry.load(std::memory_order_acquire); }

void signal_waker(utils::threads::WakeupEvent& waker) {
  if (const std::error_code error = waker.signal()) {
    ZORVANE_LOG_ERROR(kHandlerTarget, "Failed to wake event loop: {}", error.message());
  }
}

// The deferred wake-up of a batch: its context is the waker, which the call keeps alive.
void wake_deferred(const void* context, std::string_view) {
  signal_waker(*static_cast<utils::threads::WakeupEvent*>(const_cast<void*>(context)));
}

}  // namespace

std::shared_ptr<SendingHandler> SendingHandler::get_or_create(
    const std::shared_ptr<RtpsParticipant>& participant, std::optional<std::uint16_t> port) {
  HandlerRegistry& r = registry();
  // Held while the handler is made and its thread started, so that two callers for one
  // participant cannot both make one.
  std::lock_guard lock(r.mutex);
  if (auto it = r.handlers.find(participant->guid()); it != r.handlers.end()) return it->second;
  if (!port) fatal("port must be set before spawning event loop");
  auto waker = utils::threads::WakeupEvent::create();
  if (!waker) fatal("Failed to create sending task wake-up event: " + waker.error().message());
  auto task = std::make_shared<SendingTask>(participant, *waker);
  auto handler = std::make_shared<SendingHandler>(Token{}, participant, std::move(task));
  handler->start_thread(participant->guid_prefix());
  r.handlers.emplace(participant->guid(), handler);
  participant->set_sending_handler(handler);
  return handler;
}

std::shared_ptr<SendingHandler> SendingHandler::lookup(const types::Guid& participant) {
  HandlerRegistry* r = existing_registry();
  if (r == nullptr) return nullptr;
  std::lock_guard lock(r->mutex);
  auto it = r->handlers.find(participant);
  return it == r->handlers.end() ? nullptr : it->second;
}

void SendingHandler::remove(const types::Guid& participant) {
  HandlerRegistry* r = existing_registry();
  if (r == nullptr) return;
  // Released after the registry's lock: the last release ends the thread.
  std::shared_ptr<SendingHandler> dropped;
  std::lock_guard lock(r->mutex);
  if (auto it = r->handlers.find(participant); it != r->handlers.end()) {
    dropped = std::move(it->second);
    r->handlers.erase(it);
  }
}

bool SendingHandler::registry_exists() { return existing_registry() != nullptr; }

SendingHandler::SendingHandler(Token, std::weak_ptr<RtpsParticipant> participant,
                               std::shared_ptr<SendingTask> task)
    : participant_(std::move(participant)),
      queue_(std::make_shared<CommandQueue>()),
      sending_task_(std::move(task)),
      waker_(sending_task_->waker()) {}

SendingHandler::~SendingHandler() { (void)stop(); }

void SendingHandler::start_thread(const types::GuidPrefix& prefix) {
  std::lock_guard lock(mutex_);
  auto body = [task = sending_task_, queue = queue_](const utils::threads::StopToken& stop) {
    if (auto result = task->run_event_loop(*queue, stop); !result) {
      ZORVANE_LOG_ERROR(kHandlerTarget, "Sending task event loop terminated with error: {}",
                        result.error().debug_string());
    }
  };
  // The stop request wakes the loop, which then finds it set after its poll.
  auto wake = [waker = waker_] { (void)waker->signal(); };
  thread_ = std::make_unique<utils::threads::InternalThread>(
      utils::threads::ThreadAttributes{.name = std::string(kSendingThreadName),
                                       .log_target = std::string(kHandlerTarget),
                                       .start_failure = "Failed to create sending task thread",
                                       .monitor_prefix = prefix,
                                       .wake = std::move(wake)},
      std::move(body));
}

void SendingHandler::send_command(entities::ports::SendCommand command) {
  // One wake-up per batch: the task drains its event before it takes the queue, so what joins
  // a queue that holds commands is taken with them.
  if (queue_->push(std::move(command)) != CommandQueue::Pushed::kFirst) return;
  if (entities::ports::ThreadBatch::open()) {
    // A plain call on the shared waker: a wake-up kept per echo must not allocate.
    if (auto waker = current_waker()) {
      const void* target = waker.get();
      (void)entities::ports::ThreadBatch::defer(
          target, entities::ports::DeferredCall{&wake_deferred, std::move(waker), {}});
    }
    return;
  }
  wake();
}

void SendingHandler::wake() { signal(current_waker()); }

std::shared_ptr<utils::threads::WakeupEvent> SendingHandler::current_waker() const {
  std::lock_guard lock(mutex_);
  return waker_;
}

void SendingHandler::signal(const std::shared_ptr<utils::threads::WakeupEvent>& waker) {
  if (waker) signal_waker(*waker);
}

void SendingHandler::cancel_periodic_liveliness(
    const zorvane::builtin::topic::ParticipantMessageDataKind& kind) {
  queue_->remove_liveliness(kind);
  // A chain whose timer stayed armed would go on at its old period, and the armed key would
  // refuse the new chain's timer.
  const auto participant = participant_.lock();
  if (!participant) return;
  if (const auto timers = participant->services()->timer_service()) {
    timers->remove(liveliness_timer_key(participant->guid_prefix(), kind));
  }
}

std::shared_ptr<entities::ports::WlpLogic> SendingHandler::wlp_logic() const {
  const auto participant = participant_.lock();
  if (!participant) fatal("Participant already dropped");
  return participant->wlp_logic();
}

RtpsResult<void> SendingHandler::stop() {
  // Closed first: what is posted from here on is dropped at once, not kept for nobody.
  queue_->close();
  std::unique_ptr<utils::threads::InternalThread> thread;
  {
    std::lock_guard lock(mutex_);
    thread = std::move(thread_);
  }
  if (thread) thread->stop();
  std::shared_ptr<SendingTask> task;
  std::shared_ptr<utils::threads::WakeupEvent> waker;
  {
    std::lock_guard lock(mutex_);
    task = std::move(sending_task_);
    waker = std::move(waker_);
  }
  return {};
}

std::size_t SendingHandler::queued_commands() const { return queue_->size(); }

utils::timer::TimerCallback command_repost_callback(std::weak_ptr<RtpsParticipant> participant,
                                                    entities::ports::SendCommand command) {
  return utils::timer::make_timer_callback(
      [participant = std::move(participant), command = std::move(command)] {
        const auto strong = participant.lock();
        if (!strong || strong->stop_requested()) return;
        if (const auto handler = SendingHandler::lookup(strong->guid())) {
          handler->send_command(command);
        }
      });
}

}  // namespace zorvane::rtps::task
