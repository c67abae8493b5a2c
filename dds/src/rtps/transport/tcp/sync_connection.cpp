/*
 * Opens outgoing TCP connections and writes frames to them without waiting. connect runs its steps
 * in order: a non-blocking connect with a deadline, the socket options, then the TLS handshake
 * when the settings ask for it. After that send_frame works under mutex_: it flushes older backlog
 * bytes, writes the new frame directly if none are left, and queues what the socket did not take.
 * Nothing flushes in the background, so the backlog moves when another frame is sent. A write
 * error marks the connection closed, and that flag is never cleared.
 */
#include "rtps/transport/tcp/sync_connection.hpp"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "common/clock.hpp"
#include "rtps/transport/tcp/tcp_socket.hpp"
#include "rtps/transport/tcp/tls/tls_stream.hpp"
#include "rtps/transport/udp/owned_fd.hpp"
#include "rtps/transport/udp/socket_address.hpp"

namespace zorvane::rtps::transport::tcp {

namespace {

using udp::OwnedFd;

std::chrono::nanoseconds monotonic_now() { return common::clock().monotonic(); }

// A connect bounded by `timeout`, on a socket left non-blocking.
IoResult<void> connect_within(int fd, const common::SocketAddress& peer,
                              std::chrono::milliseconds timeout) {
  if (auto set = set_nonblocking(fd, true); !set) return set;
  sockaddr_storage address{};
  const socklen_t length = udp::to_sockaddr(peer, address);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) return {};
  if (errno != EINPROGRESS) return tl::unexpected(IoError::last_os_error());
  // The deadline is fixed once, so an interrupted poll does not extend the wait: with 1000 ms
  // allowed and a signal after 300 ms, the next poll gets at most 700.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return io_fail(IoErrorKind::TimedOut, "connection timed out");
    pollfd entry{fd, POLLOUT, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return tl::unexpected(IoError::last_os_error());
    }
    if (ready == 0) return io_fail(IoErrorKind::TimedOut, "connection timed out");
    // A failed connect also makes poll return, so readiness alone does not mean success; SO_ERROR
    // holds the result.
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) < 0) {
      return tl::unexpected(IoError::last_os_error());
    }
    if (error != 0) return tl::unexpected(IoError::from_errno(error));
    return {};
  }
}

// Splits the span into seconds and microseconds: 1500 ms becomes 1 s and 500,000 µs. Zero turns
// the time-outs off, which client_handshake uses to undo them.
IoResult<void> set_io_timeouts(int fd, std::chrono::milliseconds timeout) {
  timeval value{};
  value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  value.tv_usec = static_cast<suseconds_t>(timeout.count() % 1000 * 1000);
  for (int name : {SO_RCVTIMEO, SO_SNDTIMEO}) {
    if (::setsockopt(fd, SOL_SOCKET, name, &value, sizeof value) < 0) {
      return tl::unexpected(IoError::last_os_error());
    }
  }
  return {};
}

tl::unexpected<IoError> transport_fail(TransportErrorCode code, std::string message) {
  return tl::unexpected(IoError(TransportError{code, std::move(message)}));
}

// Needs a connected fd and a non-null settings.tls. The handshake runs on a blocking socket so
// that complete_io can wait for the peer, and non-blocking mode is restored before the stream is
// handed out. Failure paths leave the mode as it is, because connect then gives up the descriptor.
IoResult<std::unique_ptr<tls::TlsStream>> client_handshake(
    int fd, const SyncConnection::ConnectSettings& settings) {
  auto context = tls::build_client_config(*settings.tls);
  if (!context) return tl::unexpected(IoError(std::move(context.error())));
  auto stream = tls::TlsStream::client(std::move(*context), settings.tls->server_name, fd);
  if (!stream) return tl::unexpected(IoError(std::move(stream.error())));
  if (auto blocking = set_nonblocking(fd, false); !blocking)
    return tl::unexpected(blocking.error());
  if (auto timed = set_io_timeouts(fd, settings.tls_handshake_timeout); !timed) {
    return tl::unexpected(timed.error());
  }
  while ((*stream)->is_handshaking()) {
    if (auto step = (*stream)->complete_io(); !step) {
      return transport_fail(TransportErrorCode::TlsHandshakeFailed,
                            "TLS handshake failed: " + step.error().to_string());
    }
  }
  if (auto timed = set_io_timeouts(fd, std::chrono::milliseconds(0)); !timed) {
    return tl::unexpected(timed.error());
  }
  if (auto set = set_nonblocking(fd, true); !set) return tl::unexpected(set.error());
  return std::move(*stream);
}

// Asks the socket itself, since the connection does not store its peer's address; the lookup can
// fail once the peer is gone, hence the placeholder.
std::string peer_text(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) < 0) {
    return "<disconnected>";
  }
  return common::to_string(udp::from_sockaddr(address));
}

}  // namespace

IoResult<std::shared_ptr<SyncConnection>> SyncConnection::connect(const common::SocketAddress& peer,
                                                                  const ConnectSettings& settings) {
  const int family = std::holds_alternative<common::SocketAddressV4>(peer) ? AF_INET : AF_INET6;
  OwnedFd fd(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return tl::unexpected(IoError::last_os_error());
  if (auto connected = connect_within(fd.get(), peer, settings.connect_timeout); !connected) {
    const auto code = connected.error().kind() == IoErrorKind::ConnectionRefused
                          ? TransportErrorCode::TcpConnectionRefused
                          : TransportErrorCode::TcpConnectionTimeout;
    return transport_fail(code, "TCP connect to " + common::to_string(peer) +
                                    " failed: " + connected.error().to_string());
  }
  apply_socket_options(fd.get(), settings.socket);
  std::unique_ptr<tls::TlsStream> stream;
  if (settings.tls) {
    auto handshaken = client_handshake(fd.get(), settings);
    if (!handshaken) return tl::unexpected(std::move(handshaken.error()));
    stream = std::move(*handshaken);
  }
  // The constructor is private, which rules out make_shared.
  return std::shared_ptr<SyncConnection>(new SyncConnection(std::move(fd), std::move(stream)));
}

SyncConnection::SyncConnection(udp::OwnedFd fd, std::unique_ptr<tls::TlsStream> tls)
    : fd_(std::move(fd)), tls_(std::move(tls)), last_progress_(monotonic_now()) {}

SyncConnection::~SyncConnection() = default;

std::size_t SyncConnection::backlog_pending() {
  std::lock_guard lock(mutex_);
  return backlog_.size() - backlog_offset_;
}

// Sets the flag and passes the error through; the descriptor stays open until the object is
// destroyed.
tl::unexpected<IoError> SyncConnection::close_with(IoError error) {
  closed_.store(true, std::memory_order_release);
  return tl::unexpected(std::move(error));
}

// One write that retries interruptions; 0 when the socket takes nothing now.
IoResult<std::size_t> SyncConnection::write_some(std::span<const std::uint8_t> bytes) {
  while (true) {
    auto written = tls_ ? tls_->write(bytes) : socket_write(fd_.get(), bytes);
    if (written) return *written;
    if (written.error().kind() == IoErrorKind::Interrupted) continue;
    if (written.error().kind() == IoErrorKind::WouldBlock) return 0;
    return tl::unexpected(std::move(written.error()));
  }
}

// Advances an offset instead of erasing after each write. The offset may reach the end of the
// buffer, which send_frame then clears. Requires mutex_ to be held.
IoResult<void> SyncConnection::flush_backlog() {
  while (backlog_offset_ < backlog_.size()) {
    auto written = write_some(std::span(backlog_).subspan(backlog_offset_));
    if (!written) return close_with(std::move(written.error()));
    if (*written == 0) break;
    backlog_offset_ += *written;
    last_progress_ = monotonic_now();
  }
  return {};
}

IoResult<bool> SyncConnection::send_frame(std::span<const std::uint8_t> frame) {
  std::lock_guard lock(mutex_);
  // Older bytes go first, or the new frame would land in the middle of one still partly unsent.
  if (auto flushed = flush_backlog(); !flushed) return tl::unexpected(std::move(flushed.error()));
  std::size_t written = 0;
  if (backlog_offset_ >= backlog_.size()) {
    backlog_.clear();
    backlog_offset_ = 0;
    auto taken = write_some(frame);
    if (!taken) return close_with(std::move(taken.error()));
    written = *taken;
    if (written > 0) last_progress_ = monotonic_now();
  } else {
    // Erasing moves all the bytes behind the gap, so it waits until at least 64 KiB have been
    // sent.
    if (backlog_offset_ >= kCompactOffset) {
      backlog_.erase(backlog_.begin(),
                     backlog_.begin() + static_cast<std::ptrdiff_t>(backlog_offset_));
      backlog_offset_ = 0;
    }
    // Any byte taken by the flush above has just reset last_progress_. The cast drops fractions:
    // 4.9 s counts as 4 and passes, 5.0 s fails.
    const auto idle =
        std::chrono::duration_cast<std::chrono::seconds>(monotonic_now() - last_progress_);
    if (idle >= kStallLimit) {
      return close_with(
          IoError(TransportError{TransportErrorCode::TcpConnectionTimeout,
                                 fmt::format("peer {} took no bytes for over {}s",
                                             peer_text(fd_.get()), kStallLimit.count())}));
    }
  }
  if (written < frame.size()) {
    const std::size_t remaining = frame.size() - written;
    // A partly written frame implies an empty backlog, so a frame no larger than kMaxBacklog is
    // refused here before any of it is sent, not cut off midway. With 8,380,000 bytes pending,
    // another 10,000 make 8,390,000, above 8,388,608, and the frame is dropped.
    if (backlog_.size() - backlog_offset_ + remaining > kMaxBacklog) return true;
    backlog_.insert(backlog_.end(), frame.begin() + static_cast<std::ptrdiff_t>(written),
                    frame.end());
  }
  if (tls_) {
    // A TLS flush that cannot finish now does not close the connection; a later send that gets
    // this far flushes again.
    if (auto flushed = tls_->flush(); !flushed) {
      const IoErrorKind kind = flushed.error().kind();
      if (kind != IoErrorKind::WouldBlock && kind != IoErrorKind::Interrupted) {
        return close_with(std::move(flushed.error()));
      }
    }
  }
  return false;
}

}  // namespace zorvane::rtps::transport::tcp
