#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "common/ip_address.hpp"
#include "rtps/transport/io_error.hpp"
#include "rtps/transport/tcp/socket_options.hpp"
#include "rtps/transport/tcp/tls/tls_config.hpp"
#include "rtps/transport/udp/owned_fd.hpp"

namespace zorvane::rtps::transport::tcp {

namespace tls {
class TlsStream;
}

// One outgoing TCP connection to a peer, optionally under TLS, only ever written. Writes never
// block once connected: what the socket does not take waits in a backlog of at most 8 MiB,
// flushed by the next frame sent to the same peer. Shared by the sender's map and the threads
// writing to it; `send_frame` is atomic per frame, so frames never interleave on the wire.
class SyncConnection {
 public:
  static constexpr std::size_t kMaxBacklog = 8388608;
  static constexpr std::size_t kCompactOffset = 65536;
  static constexpr std::chrono::seconds kStallLimit{5};

  struct ConnectSettings {
    SocketOptions socket;
    std::shared_ptr<const tls::TlsConfig> tls;
    std::chrono::milliseconds connect_timeout{1000};
    std::chrono::milliseconds tls_handshake_timeout{5000};
  };

  // Connects within the connect time-out (711 when refused, 710 for any other failure, "TCP
  // connect to <addr> failed: ..."), applies the socket options and, with TLS settings, runs
  // the client handshake, each read and write bounded by the handshake time-out (784).
  static IoResult<std::shared_ptr<SyncConnection>> connect(const common::SocketAddress& peer,
                                                           const ConnectSettings& settings);

  ~SyncConnection();
  SyncConnection(const SyncConnection&) = delete;
  SyncConnection& operator=(const SyncConnection&) = delete;

  // false when the frame was written or queued, true when the backlog had no room (nothing of
  // the frame taken). A write failure, or a backlog that has not moved for 5 s (710 "peer
  // <addr> took no bytes for over 5s"), closes the connection and is returned.
  IoResult<bool> send_frame(std::span<const std::uint8_t> frame);

  bool closed() const { return closed_.load(std::memory_order_acquire); }
  // Unwritten backlog bytes (for tests and diagnostics).
  std::size_t backlog_pending();

 private:
  SyncConnection(udp::OwnedFd fd, std::unique_ptr<tls::TlsStream> tls);

  IoResult<std::size_t> write_some(std::span<const std::uint8_t> bytes);
  IoResult<void> flush_backlog();
  tl::unexpected<IoError> close_with(IoError error);

  // Declared first so that the TLS state goes before its socket closes.
  udp::OwnedFd fd_;
  std::unique_ptr<tls::TlsStream> tls_;
  std::mutex mutex_;
  std::vector<std::uint8_t> backlog_;
  std::size_t backlog_offset_ = 0;
  std::chrono::nanoseconds last_progress_;
  std::atomic<bool> closed_{false};
};

}  // namespace zorvane::rtps::transport::tcp
