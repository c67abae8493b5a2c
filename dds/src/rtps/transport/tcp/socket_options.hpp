#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace zorvane::rtps::transport::tcp {

// The options both ends of a TCP connection get: outgoing sockets after their connect, and
// every socket the listener accepts.
struct SocketOptions {
  std::optional<std::uint64_t> so_rcvbuf;
  std::optional<std::uint64_t> so_sndbuf;
  std::optional<std::chrono::milliseconds> unacked_timeout;
  std::chrono::milliseconds keepalive_interval{10000};
  std::chrono::milliseconds keepalive_timeout{5000};
  std::uint32_t keepalive_max_misses = 3;
  bool nodelay = true;
};

// Sets each option on `fd`; a refused option is passed over and the next still set. The
// keep-alive parameters are set in order and the first refusal ends them.
void apply_socket_options(int fd, const SocketOptions& options);

}  // namespace zorvane::rtps::transport::tcp
