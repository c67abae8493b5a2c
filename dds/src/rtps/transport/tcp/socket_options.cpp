/*
 * Turns a SocketOptions into setsockopt calls on one descriptor. Numeric settings are clamped to
 * the range of the type the call takes, so an oversized one becomes the largest value instead of
 * wrapping.
 */
#include "rtps/transport/tcp/socket_options.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <limits>

namespace zorvane::rtps::transport::tcp {

namespace {

bool set_int_option(int fd, int level, int name, int value) {
  return ::setsockopt(fd, level, name, &value, sizeof value) == 0;
}

int clamp_to_int(std::uint64_t value) {
  return static_cast<int>(std::min<std::uint64_t>(value, std::numeric_limits<int>::max()));
}

}  // namespace

void apply_socket_options(int fd, const SocketOptions& options) {
  (void)set_int_option(fd, IPPROTO_TCP, TCP_NODELAY, options.nodelay ? 1 : 0);
  if (options.so_rcvbuf)
    (void)set_int_option(fd, SOL_SOCKET, SO_RCVBUF, clamp_to_int(*options.so_rcvbuf));
  if (options.so_sndbuf)
    (void)set_int_option(fd, SOL_SOCKET, SO_SNDBUF, clamp_to_int(*options.so_sndbuf));
  // TCP_USER_TIMEOUT takes an unsigned int of milliseconds; a negative setting becomes 0, and an
  // absent one leaves the socket as it is.
  if (options.unacked_timeout) {
    const auto ms =
        static_cast<std::uint64_t>(std::max<std::int64_t>(options.unacked_timeout->count(), 0));
    const unsigned int value = static_cast<unsigned int>(
        std::min<std::uint64_t>(ms, std::numeric_limits<unsigned int>::max()));
    (void)::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &value, sizeof value);
  }
  (void)set_int_option(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
  // The kernel takes these in whole seconds, and the division drops the rest: 10000 ms gives 10,
  // 1500 ms gives 1, and less than 1000 ms gives 0.
  const auto seconds = [](std::chrono::milliseconds span) {
    return clamp_to_int(static_cast<std::uint64_t>(std::max<std::int64_t>(span.count(), 0) / 1000));
  };
  if (!set_int_option(fd, IPPROTO_TCP, TCP_KEEPIDLE, seconds(options.keepalive_interval))) return;
  if (!set_int_option(fd, IPPROTO_TCP, TCP_KEEPINTVL, seconds(options.keepalive_timeout))) return;
  (void)set_int_option(fd, IPPROTO_TCP, TCP_KEEPCNT, clamp_to_int(options.keepalive_max_misses));
}

}  // namespace zorvane::rtps::transport::tcp
