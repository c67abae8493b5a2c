/*
 * Wraps the system calls that switch a descriptor's blocking mode and move bytes, turning a
 * negative result into an error built from errno. A transfer is tried once and may be partial, so
 * callers must continue from the returned count.
 */
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "rtps/transport/tcp/tcp_socket.hpp"

namespace zorvane::rtps::transport::tcp {

IoResult<void> set_nonblocking(int fd, bool on) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return tl::unexpected(IoError::last_os_error());
  // Changes one bit and keeps the descriptor's other status flags.
  const int wanted = on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
  if (::fcntl(fd, F_SETFL, wanted) < 0) return tl::unexpected(IoError::last_os_error());
  return {};
}

IoResult<std::size_t> socket_write(int fd, std::span<const std::uint8_t> bytes) {
  const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  if (n < 0) return tl::unexpected(IoError::last_os_error());
  return static_cast<std::size_t>(n);
}

IoResult<std::size_t> socket_read(int fd, std::span<std::uint8_t> out) {
  const ssize_t n = ::recv(fd, out.data(), out.size(), 0);
  // Zero is a success here: for a non-empty buffer it means the peer has finished sending.
  if (n < 0) return tl::unexpected(IoError::last_os_error());
  return static_cast<std::size_t>(n);
}

}  // namespace zorvane::rtps::transport::tcp
