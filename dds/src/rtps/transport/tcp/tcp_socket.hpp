#pragma once

// Socket helpers of the TCP transport and of the thread that serves its listener.

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/ip_address.hpp"
#include "rtps/transport/io_error.hpp"

namespace zorvane::rtps::transport::tcp {

IoResult<void> set_nonblocking(int fd, bool on);

// One write or read on a socket; `Interrupted` and `WouldBlock` are returned as errors of
// those kinds for the caller to decide on. Writes never raise SIGPIPE.
IoResult<std::size_t> socket_write(int fd, std::span<const std::uint8_t> bytes);
IoResult<std::size_t> socket_read(int fd, std::span<std::uint8_t> out);

}  // namespace zorvane::rtps::transport::tcp
