/*
 * Passes sends on to an inner transport, but drops some and parks others in held_ to go out late.
 * Parked sends leave in two ways: later sends that go through count them down, and the flusher
 * thread releases those held too long. Both ways pick the due sends with take_due under mutex_ and
 * forward them with send_all after unlocking. Stopping clears held_ and joins the thread.
 */
#include "transport/random_loss_transport.hpp"

#include <utility>

#include "transport/submessage_walk.hpp"

namespace zorvane::rtps::transport::decorators {

RandomLossTransport::RandomLossTransport(std::shared_ptr<TransportPlugin> inner,
                                         const RandomLossSettings& settings)
    : ForwardingTransport(std::move(inner)), settings_(settings), random_(settings.seed) {
  flusher_ = std::thread([this] { flush_loop(); });
}

RandomLossTransport::~RandomLossTransport() { stop_flusher(); }

IoResult<void> RandomLossTransport::send(std::span<const std::uint8_t> message,
                                         const SendDestination& destination) {
  std::array<bool, 256> seen{};
  for_each_submessage(message, [&](std::uint8_t id, std::span<const std::uint8_t>) {
    if (!seen[id]) ++carrying_[id];
    seen[id] = true;
    return true;
  });
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  {
    std::lock_guard lock(mutex_);
    ++counts_.sends;
    if (stopping_) return ForwardingTransport::send(message, destination);
    // A drop uses up one random number, any other outcome two, so a run repeats only if the sends
    // come in the same order.
    if (chance(random_) < settings_.drop_probability) {
      ++counts_.dropped;
      return {};
    }
    if (chance(random_) < settings_.reorder_probability) {
      ++counts_.reordered;
      held_.push_back(
          {{message.begin(), message.end()}, destination, HoldClock::now(), settings_.hold_sends});
      return {};
    }
  }
  auto sent = ForwardingTransport::send(message, destination);
  // Dropped and newly held sends return earlier and count nothing down: with hold_sends 3, a held
  // send follows the third later one that goes through, unless its time runs out first.
  send_all(take_due(true, HoldClock::now()));
  return sent;
}

void RandomLossTransport::shutdown() {
  stop_flusher();
  ForwardingTransport::shutdown();
}

RandomLossCounts RandomLossTransport::counts() const {
  std::lock_guard lock(mutex_);
  return counts_;
}

std::vector<RandomLossTransport::Held> RandomLossTransport::take_due(bool counted,
                                                                     HoldClock::time_point now) {
  std::vector<Held> due;
  std::lock_guard lock(mutex_);
  for (auto it = held_.begin(); it != held_.end();) {
    // The check for zero keeps the unsigned count from wrapping when hold_sends is 0.
    if (counted && it->sends_left > 0) --it->sends_left;
    if (it->sends_left == 0 || now - it->since >= settings_.hold_limit) {
      due.push_back(std::move(*it));
      it = held_.erase(it);
    } else {
      ++it;
    }
  }
  return due;
}

void RandomLossTransport::send_all(std::vector<Held> sends) {
  // A failure is what the real send of a late datagram would have met: nobody hears of it.
  for (const Held& held : sends) (void)ForwardingTransport::send(held.message, held.destination);
}

void RandomLossTransport::stop_flusher() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    counts_.discarded += held_.size();
    held_.clear();
  }
  wake_.notify_all();
  // Joined without the lock, since the flusher needs mutex_ to leave its loop.
  if (flusher_.joinable()) flusher_.join();
}

void RandomLossTransport::flush_loop() {
  // A 20 ms limit gives a 6 ms tick; the added 1 ms keeps the wait above zero for tiny limits.
  const auto tick = settings_.hold_limit / 4 + std::chrono::milliseconds(1);
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    wake_.wait_for(lock, tick, [this] { return stopping_; });
    if (stopping_) break;
    // take_due locks this same non-recursive mutex.
    lock.unlock();
    send_all(take_due(false, HoldClock::now()));
    lock.lock();
  }
}

std::shared_ptr<TransportPlugin> RandomLossLogicFactory::decorate(
    LogicRole role, const std::shared_ptr<TransportPlugin>& transport) {
  if (role != LogicRole::User) return transport;
  lossy_ = std::make_shared<RandomLossTransport>(transport, settings_);
  return lossy_;
}

}  // namespace zorvane::rtps::transport::decorators
