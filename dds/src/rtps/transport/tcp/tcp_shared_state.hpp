#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "common/ip_address.hpp"
#include "common/mutexed.hpp"
#include "rtps/transport/io_error.hpp"
#include "rtps/transport/tcp/intra_participant_queue.hpp"
#include "rtps/transport/tcp/socket_options.hpp"

namespace zorvane::rtps::transport::tcp {

struct TcpConfig;

// When a peer whose connect failed may be tried again, and the wait that led there.
struct BackoffEntry {
  std::chrono::nanoseconds retry_at{};
  std::chrono::nanoseconds backoff{};
};

// Per-peer reconnect back-off on the monotonic clock in force: 500 ms after the first failure,
// doubling to at most 30 s; a refused connect always waits 500 ms. Keyed by the peer's display
// text. Every member is callable from any thread.
class BackoffMap {
 public:
  static constexpr std::chrono::milliseconds kFirstWait{500};
  static constexpr std::chrono::seconds kLongestWait{30};

  std::optional<std::chrono::nanoseconds> remaining(const common::SocketAddress& peer);
  void record_connect_failure(const common::SocketAddress& peer, const IoError& error);
  void forget(const common::SocketAddress& peer);
  std::optional<BackoffEntry> entry(const common::SocketAddress& peer);

 private:
  // Bounds what unreachable peers can pin; beyond it the first entry in key order goes.
  static constexpr std::size_t kMaxPeers = 4096;
  common::Mutexed<std::map<std::string, BackoffEntry>> entries_;
};

// What a TCP plugin shares with its sender and its stream listening thread.
struct TcpSharedState {
  explicit TcpSharedState(const TcpConfig& config);

  SocketOptions socket;
  BackoffMap backoff;
  IntraParticipantQueue queue;
};

// A duration as "1.25s", "499.8ms", "12µs" or "7ns": the largest unit under which it is at
// least 1, with the rest as a fraction without trailing zeros.
std::string duration_debug_text(std::chrono::nanoseconds span);

}  // namespace zorvane::rtps::transport::tcp
