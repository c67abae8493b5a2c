/*
 * Rejection statuses pass through one mutex-guarded queue: `post` stores or merges a status and
 * arms a zero-delay timer, and `deliver` swaps the deque out and calls the owner once for each
 * entry. The `scheduled` flag ties the two together. It goes up when a timer is armed and down in
 * the same locked step that empties the queue, so a post arriving during a delivery arms a new
 * one.
 */
#include "dcps/subscription/sample_rejected_notices.hpp"

#include <utility>

#include "dcps/subscription/reader_history_owner.hpp"
#include "utils/notify/guarded_invocation.hpp"
#include "utils/timer/timer_handler.hpp"

namespace zorvane::dcps::subscription {

namespace {

// The one-shot delivery of a reader's queued notices, by the reader's GUID.
constexpr std::uint8_t kNoticeDeliveryTimer = 18;

}  // namespace

void SampleRejectedNotices::set_owner(std::weak_ptr<ReaderHistoryOwner> owner) {
  queue_.lock()->owner = std::move(owner);
}

void SampleRejectedNotices::post(const infrastructure::SampleRejectedStatus& status) {
  auto queue = queue_.lock();
  if (queue->events.size() < kMaxQueued) {
    queue->events.push_back(status);
  } else {
    // With 1024 events waiting, three more rejections of change 1 turn a last entry of change 1
    // into one of change 4.
    auto& last = queue->events.back();
    last.total_count_change += status.total_count_change;
    last.last_reason = status.last_reason;
    last.last_instance_handle = status.last_instance_handle;
  }
  if (queue->scheduled) return;
  const std::shared_ptr<utils::timer::TimerHandler> service = timer_service_.lock();
  if (!service) return;
  // Set while still locked, so that a concurrent post does not arm a second timer.
  queue->scheduled = true;
  queue.unlock();
  // A weak reference, so a pending timer does not keep the notices alive.
  std::weak_ptr<SampleRejectedNotices> self = weak_from_this();
  service->add(utils::timer::TimerKey::guid(kNoticeDeliveryTimer, reader_guid_),
               std::chrono::nanoseconds(0), utils::timer::make_timer_callback([self] {
                 if (const auto notices = self.lock()) notices->deliver();
               }),
               false);
}

void SampleRejectedNotices::deliver() {
  std::deque<infrastructure::SampleRejectedStatus> events;
  std::shared_ptr<ReaderHistoryOwner> owner;
  {
    auto queue = queue_.lock();
    events.swap(queue->events);
    queue->scheduled = false;
    owner = queue->owner.lock();
  }
  if (!owner) return;
  for (const auto& status : events) {
    utils::notify::call_listener_guarded("data_reader_history",
                                         [&] { owner->on_sample_rejected(status); });
  }
}

std::size_t SampleRejectedNotices::queued() { return queue_.lock()->events.size(); }

}  // namespace zorvane::dcps::subscription
