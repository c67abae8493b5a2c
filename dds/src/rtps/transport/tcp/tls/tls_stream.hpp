#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "rtps/transport/io_error.hpp"
#include "rtps/transport/tcp/tls/tls_config.hpp"

namespace zorvane::rtps::transport::tcp::tls {

// Built from a `TlsConfig`: the client side anew for every outgoing connection (so replaced
// files take effect), the server side once per listener. Opaque outside this folder.
class ClientContext;
class ServerContext;

// Reads the three PEM files: 781 for a file that cannot be opened, 782 for malformed PEM or a
// missing certificate or key, 783 when the TLS library refuses roots, chain, key or verifier.
TlsResult<std::shared_ptr<ClientContext>> build_client_config(const TlsConfig& config);
TlsResult<std::shared_ptr<ServerContext>> build_server_config(const TlsConfig& config);

// One TLS connection over a connected socket the caller owns; the stream never closes the
// descriptor. The TLS library works on memory buffers and this class moves their bytes to
// and from the socket, so the socket may be blocking (handshake with time-outs) or
// non-blocking (afterwards).
class TlsStream {
 public:
  // 783 for a server name that is neither a DNS name nor an IP address, 784 when the
  // connection state cannot be created.
  static TlsResult<std::unique_ptr<TlsStream>> client(std::shared_ptr<ClientContext> context,
                                                      const std::string& server_name, int fd);
  static TlsResult<std::unique_ptr<TlsStream>> server(std::shared_ptr<ServerContext> context,
                                                      int fd);
  virtual ~TlsStream() = default;

  virtual bool is_handshaking() const = 0;
  // True while encrypted records wait to be written to the socket.
  virtual bool wants_write() const = 0;
  // One I/O step of the handshake: writes pending records, then reads and processes incoming
  // ones. Errors carry the socket's error or the TLS library's reason.
  virtual IoResult<void> complete_io() = 0;
  // Decrypted bytes; 0 at the peer's end of stream; `WouldBlock` when the socket has nothing
  // more. A server's handshake advances inside these reads.
  virtual IoResult<std::size_t> read(std::span<std::uint8_t> out) = 0;
  // Finishes pending output first, then takes plaintext and tries to send its records;
  // returns the count of plaintext bytes taken (0 or `WouldBlock` when nothing could be).
  virtual IoResult<std::size_t> write(std::span<const std::uint8_t> data) = 0;
  // Sends the records still pending.
  virtual IoResult<void> flush() = 0;
};

// Runs `complete_io` until the handshake is over, for a blocking socket whose time-outs bound
// each step; a failed step gives 784 "TLS handshake failed: " + the step's error. A TLS 1.3
// client waits for the server's session ticket, so a client certificate the server refuses
// fails here rather than at the first read.
TlsResult<void> complete_handshake(TlsStream& stream);

}  // namespace zorvane::rtps::transport::tcp::tls
