#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "common/ip_address.hpp"
#include "rtps/transport/io_error.hpp"
#include "rtps/transport/tcp/buffer_pool.hpp"
#include "rtps/transport/tcp/framing.hpp"
#include "serialize/shared_bytes.hpp"
#include "utils/threads/wakeup_event.hpp"

namespace zorvane::rtps::transport::tcp {

// Carries the user messages a participant sends to its own TCP listening address to its own
// stream listening thread, unframed and without a socket. Many producers (every sending
// thread), one consumer (that thread). Bounded by 65,536 messages and 64 MiB of their bytes.
class IntraParticipantQueue {
 public:
  static constexpr std::size_t kMaxItems = 65536;
  static constexpr std::uint64_t kMaxQueuedBytes = 67108864;

  struct Item {
    common::SocketAddress destination;
    serialize::SharedBytes bytes;
  };

  IntraParticipantQueue() : pool_(TcpBufferPool::create()) {}

  // True when the message was queued (or dropped because the consumer is gone), false when
  // its class is not carried (only `UserData` is). 760 over the byte cap or the count
  // backstop, nothing queued.
  IoResult<bool> push(const common::SocketAddress& destination, TrafficClass traffic_class,
                      std::span<const std::uint8_t> message);

  // The oldest item, without waiting; its length leaves `queued_bytes` as it is taken.
  std::optional<Item> try_pop();

  // The consumer's end: it puts its poll's waker in while its loop runs and takes it out,
  // closing the queue for good, when the loop ends.
  void set_waker(std::shared_ptr<utils::threads::WakeupEvent> waker);
  void close_receiver();

  std::uint64_t queued_bytes() const { return queued_bytes_.load(); }
  std::size_t size();

  // For tests that start from a given fill level.
  void add_queued_bytes_for_test(std::uint64_t bytes) { queued_bytes_.fetch_add(bytes); }

 private:
  std::atomic<std::uint64_t> queued_bytes_{0};
  std::shared_ptr<TcpBufferPool> pool_;
  std::mutex channel_mutex_;
  std::deque<Item> items_;
  bool receiver_closed_ = false;
  std::mutex waker_mutex_;
  std::shared_ptr<utils::threads::WakeupEvent> waker_;
};

}  // namespace zorvane::rtps::transport::tcp
