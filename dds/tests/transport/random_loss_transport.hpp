#pragma once

// A transport decorator for tests of reliable delivery: it loses and reorders sends at random,
// as a bad network would, from a seed, so that a run can be repeated.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <span>
#include <thread>
#include <vector>

#include "transport/forwarding_transport.hpp"

namespace zorvane::rtps::transport::decorators {

struct RandomLossSettings {
  // The chance that a send is dropped (reported as sent, as a lost datagram is).
  double drop_probability = 0.0;
  // The chance that a send that is not dropped is held back and goes out after later ones.
  double reorder_probability = 0.0;
  // A held send goes out after this many later sends have gone out...
  std::uint32_t hold_sends = 3;
  // ...or once it has been held this long, whichever comes first.
  std::chrono::milliseconds hold_limit{20};
  std::uint64_t seed = 1;
};

// What a decorator did, counted since it was made.
struct RandomLossCounts {
  std::uint64_t sends = 0;      // calls of `send`
  std::uint64_t dropped = 0;    // of them, dropped
  std::uint64_t reordered = 0;  // of them, held back and sent later
  std::uint64_t discarded = 0;  // held back and still held at shut-down
};

// Forwards to `inner`, dropping and holding back sends as the settings say; every decision
// comes from one `std::mt19937_64` of the seed. A small flusher thread sends what was held too
// long; `shutdown` (and the destructor) stop it and discard what is still held, so nothing
// outlives the decorator. Thread-safe: any thread may send.
class RandomLossTransport final : public ForwardingTransport {
 public:
  RandomLossTransport(std::shared_ptr<TransportPlugin> inner, const RandomLossSettings& settings);
  ~RandomLossTransport() override;
  RandomLossTransport(const RandomLossTransport&) = delete;
  RandomLossTransport& operator=(const RandomLossTransport&) = delete;

  IoResult<void> send(std::span<const std::uint8_t> message,
                      const SendDestination& destination) override;
  void shutdown() override;

  RandomLossCounts counts() const;
  // How many sends carried at least one submessage of kind `id`, dropped ones included.
  std::uint64_t sends_carrying(std::uint8_t id) const { return carrying_[id].load(); }
  std::uint64_t seed() const { return settings_.seed; }

 private:
  using HoldClock = std::chrono::steady_clock;
  struct Held {
    std::vector<std::uint8_t> message;
    SendDestination destination;
    HoldClock::time_point since;
    std::uint32_t sends_left;
  };

  // Takes the held sends that are due, after one more send went out when `counted`.
  std::vector<Held> take_due(bool counted, HoldClock::time_point now);
  void send_all(std::vector<Held> sends);
  void stop_flusher();
  void flush_loop();

  const RandomLossSettings settings_;
  std::array<std::atomic<std::uint64_t>, 256> carrying_{};
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::mt19937_64 random_;
  std::deque<Held> held_;
  RandomLossCounts counts_;
  bool stopping_ = false;
  std::thread flusher_;
};

// Makes the real logics of one participant with the user logic (the user traffic of its
// writers and readers) sending through a `RandomLossTransport`; discovery is not touched.
class RandomLossLogicFactory final : public DecoratingLogicFactory {
 public:
  explicit RandomLossLogicFactory(const RandomLossSettings& settings) : settings_(settings) {}

  // The decorator of the last user logic made; null before.
  const std::shared_ptr<RandomLossTransport>& user_transport() const { return lossy_; }

 protected:
  std::shared_ptr<TransportPlugin> decorate(
      LogicRole role, const std::shared_ptr<TransportPlugin>& transport) override;

 private:
  const RandomLossSettings settings_;
  std::shared_ptr<RandomLossTransport> lossy_;
};

}  // namespace zorvane::rtps::transport::decorators
