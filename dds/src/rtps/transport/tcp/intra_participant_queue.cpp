/*
 * Passes messages between threads through a deque guarded by channel_mutex_, with an atomic byte
 * count beside it. push reserves a message's bytes in the count first, then copies it, queues it
 * and signals the waker; try_pop and close_receiver give the bytes back. The channel and waker
 * mutexes are never held together.
 */
#include "rtps/transport/tcp/intra_participant_queue.hpp"

#include <cstring>

#include <fmt/format.h>

namespace zorvane::rtps::transport::tcp {

namespace {

tl::unexpected<IoError> channel_full(std::string message) {
  return tl::unexpected(
      IoError(TransportError{TransportErrorCode::TcpChannelFull, std::move(message)}));
}

}  // namespace

IoResult<bool> IntraParticipantQueue::push(const common::SocketAddress& destination,
                                           TrafficClass traffic_class,
                                           std::span<const std::uint8_t> message) {
  if (traffic_class != TrafficClass::UserData) return false;
  const std::uint64_t length = message.size();
  std::uint64_t count = queued_bytes_.load();
  // On a lost race compare_exchange_weak reloads count, so the cap is tested again against the new
  // total. With 67,108,000 bytes queued, a 1,000-byte message would make 67,109,000 and is
  // refused.
  while (true) {
    std::uint64_t sum = 0;
    if (__builtin_add_overflow(count, length, &sum) || sum > kMaxQueuedBytes) {
      return channel_full(
          fmt::format("intra-participant queue over byte cap, dropped a {} byte frame", length));
    }
    if (queued_bytes_.compare_exchange_weak(count, sum)) break;
  }
  PooledBuffer buffer = pool_->acquire(message.size());
  if (!message.empty()) std::memcpy(buffer.data(), message.data(), message.size());
  serialize::SharedBytes bytes = std::move(buffer).into_shared();
  {
    std::lock_guard lock(channel_mutex_);
    // Both early returns below must give the reservation back, or the count would stay too high
    // for good.
    if (receiver_closed_) {
      queued_bytes_.fetch_sub(length);
      return true;
    }
    if (items_.size() >= kMaxItems) {
      queued_bytes_.fetch_sub(length);
      return channel_full(fmt::format(
          "intra-participant queue over count backstop, dropped a {} byte frame", length));
    }
    items_.push_back({destination, std::move(bytes)});
  }
  // Signalled after the item is in the queue, so a woken consumer can find it.
  std::lock_guard lock(waker_mutex_);
  if (waker_) (void)waker_->signal();
  return true;
}

std::optional<IntraParticipantQueue::Item> IntraParticipantQueue::try_pop() {
  std::lock_guard lock(channel_mutex_);
  if (items_.empty()) return std::nullopt;
  Item item = std::move(items_.front());
  items_.pop_front();
  queued_bytes_.fetch_sub(item.bytes.size());
  return item;
}

void IntraParticipantQueue::set_waker(std::shared_ptr<utils::threads::WakeupEvent> waker) {
  std::lock_guard lock(waker_mutex_);
  waker_ = std::move(waker);
}

void IntraParticipantQueue::close_receiver() {
  {
    std::lock_guard lock(waker_mutex_);
    waker_.reset();
  }
  // Declared before the lock, so it is destroyed after the unlock and the dropped items are
  // released outside the mutex.
  std::deque<Item> dropped;
  std::lock_guard lock(channel_mutex_);
  receiver_closed_ = true;
  for (const Item& item : items_) queued_bytes_.fetch_sub(item.bytes.size());
  dropped.swap(items_);
}

std::size_t IntraParticipantQueue::size() {
  std::lock_guard lock(channel_mutex_);
  return items_.size();
}

}  // namespace zorvane::rtps::transport::tcp
