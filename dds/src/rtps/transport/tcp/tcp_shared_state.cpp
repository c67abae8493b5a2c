/*
 * Tracks how long to wait before reconnecting to a peer, and formats such waits for error
 * messages. A failed connect records a wait and a retry time, a query compares that time with the
 * monotonic clock, and forgetting the peer resets it. An expired entry stays in the map, which is
 * what lets the next failure double the previous wait.
 */
#include "rtps/transport/tcp/tcp_shared_state.hpp"

#include <fmt/format.h>

#include "common/clock.hpp"
#include "rtps/transport/tcp/tcp_config.hpp"

namespace zorvane::rtps::transport::tcp {

TcpSharedState::TcpSharedState(const TcpConfig& config) : socket(config.socket) {}

std::optional<std::chrono::nanoseconds> BackoffMap::remaining(const common::SocketAddress& peer) {
  const auto now = common::clock().monotonic();
  auto entries = entries_.lock();
  const auto found = entries->find(common::to_string(peer));
  if (found == entries->end() || now >= found->second.retry_at) return std::nullopt;
  return found->second.retry_at - now;
}

void BackoffMap::record_connect_failure(const common::SocketAddress& peer, const IoError& error) {
  const auto now = common::clock().monotonic();
  auto entries = entries_.lock();
  const std::string key = common::to_string(peer);
  // A peer already in the map needs no new slot, so its repeated failures evict nobody.
  if (!entries->contains(key) && entries->size() >= kMaxPeers) entries->erase(entries->begin());
  BackoffEntry& entry = (*entries)[key];
  // A zero wait marks an entry just created by the lookup above. Repeated timeouts give 500 ms, 1
  // s, 2 s, 4 s, 8 s, 16 s, then 30 s, since 32 s is capped.
  if (error.kind() == IoErrorKind::ConnectionRefused || entry.backoff.count() == 0) {
    entry.backoff = kFirstWait;
  } else {
    entry.backoff = std::min<std::chrono::nanoseconds>(entry.backoff * 2, kLongestWait);
  }
  entry.retry_at = now + entry.backoff;
}

void BackoffMap::forget(const common::SocketAddress& peer) {
  entries_.lock()->erase(common::to_string(peer));
}

std::optional<BackoffEntry> BackoffMap::entry(const common::SocketAddress& peer) {
  auto entries = entries_.lock();
  const auto found = entries->find(common::to_string(peer));
  if (found == entries->end()) return std::nullopt;
  return found->second;
}

std::string duration_debug_text(std::chrono::nanoseconds span) {
  // A negative span is treated as zero and prints as "0ns".
  const auto total = static_cast<std::uint64_t>(std::max<std::int64_t>(span.count(), 0));
  struct Unit {
    std::uint64_t size;
    const char* name;
    int digits;
  };
  constexpr Unit kUnits[] = {{1000000000, "s", 9}, {1000000, "ms", 6}, {1000, "µs", 3}};
  for (const Unit& unit : kUnits) {
    if (total < unit.size) continue;
    std::string text = std::to_string(total / unit.size);
    if (const std::uint64_t rest = total % unit.size; rest != 0) {
      // Padding keeps the leading zeros: 1050000 ns leaves a rest of 50000, written "050000" and
      // trimmed to "05", giving "1.05ms". A non-zero rest guarantees a digit that stops the
      // trimming.
      std::string fraction = fmt::format("{:0{}}", rest, unit.digits);
      while (fraction.back() == '0') fraction.pop_back();
      text += "." + fraction;
    }
    return text + unit.name;
  }
  return std::to_string(total) + "ns";
}

}  // namespace zorvane::rtps::transport::tcp
