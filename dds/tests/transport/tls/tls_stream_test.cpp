#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "rtps/transport/tcp/tls/tls_stream.hpp"
#include "transport/tls/tls_test_certs.hpp"

namespace zorvane::rtps::transport::tcp::tls {
namespace {

using tls_testing::TlsIdentity;
using tls_testing::TlsTestCerts;
using namespace std::chrono_literals;

// A connected pair of stream sockets, closed with the pair.
struct SocketPair {
  int client = -1;
  int server = -1;

  SocketPair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    client = fds[0];
    server = fds[1];
  }
  ~SocketPair() {
    close_client();
    close_server();
  }
  void close_client() {
    if (client >= 0) ::close(client);
    client = -1;
  }
  void close_server() {
    if (server >= 0) ::close(server);
    server = -1;
  }
};

void set_nonblocking(int fd, bool on) {
  const int flags = ::fcntl(fd, F_GETFL);
  ASSERT_EQ(::fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK), 0);
}

void set_timeouts(int fd, std::chrono::milliseconds timeout) {
  const timeval value{static_cast<time_t>(timeout.count() / 1000),
                      static_cast<suseconds_t>((timeout.count() % 1000) * 1000)};
  ASSERT_EQ(::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value), 0);
  ASSERT_EQ(::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value), 0);
}

TlsConfig config_of(const TlsIdentity& identity, bool verify_peer = true) {
  TlsConfig config;
  config.ca_file = identity.ca_file;
  config.cert_file = identity.cert_file;
  config.key_file = identity.key_file;
  config.verify_peer = verify_peer;
  return config;
}

std::unique_ptr<TlsStream> client_stream(const TlsConfig& config, const std::string& name, int fd) {
  auto context = build_client_config(config);
  EXPECT_TRUE(context.has_value()) << context.error().to_string();
  if (!context) return nullptr;
  auto stream = TlsStream::client(*context, name, fd);
  EXPECT_TRUE(stream.has_value()) << stream.error().to_string();
  return stream ? std::move(*stream) : nullptr;
}

std::unique_ptr<TlsStream> server_stream(const TlsConfig& config, int fd) {
  auto context = build_server_config(config);
  EXPECT_TRUE(context.has_value()) << context.error().to_string();
  if (!context) return nullptr;
  auto stream = TlsStream::server(*context, fd);
  EXPECT_TRUE(stream.has_value()) << stream.error().to_string();
  return stream ? std::move(*stream) : nullptr;
}

// The accepting side as the listening thread runs it: a non-blocking socket, readiness polls,
// and the handshake advancing inside reads. Ends when the handshake is over, the read fails or
// five seconds have passed; the socket is shut down on failure, as the listener closes it.
std::optional<IoError> serve_handshake(TlsStream& stream, int fd) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  std::array<std::uint8_t, 64> buffer{};
  while (stream.is_handshaking() && std::chrono::steady_clock::now() < deadline) {
    auto got = stream.read(buffer);
    if (!got && got.error().kind() != IoErrorKind::WouldBlock) {
      ::shutdown(fd, SHUT_RDWR);
      return got.error();
    }
    if (got && *got == 0) return IoError(IoErrorKind::UnexpectedEof, "end of stream");
    pollfd ready{fd, static_cast<short>(POLLIN | (stream.wants_write() ? POLLOUT : 0)), 0};
    ::poll(&ready, 1, 50);
  }
  if (stream.is_handshaking()) return IoError(IoErrorKind::TimedOut, "server handshake");
  // The records of the last flight (the session ticket) leave before the thread ends.
  while (stream.wants_write() && std::chrono::steady_clock::now() < deadline) {
    if (auto sent = stream.flush(); !sent && sent.error().kind() != IoErrorKind::WouldBlock) {
      return sent.error();
    }
    pollfd ready{fd, POLLOUT, 0};
    ::poll(&ready, 1, 50);
  }
  return std::nullopt;
}

struct HandshakeOutcome {
  TlsResult<void> client;
  std::optional<IoError> server;
};

// The connecting side runs the blocking handshake with socket time-outs while a thread serves
// the other side; afterwards both sockets are non-blocking.
HandshakeOutcome handshake(TlsStream& client, TlsStream& server, SocketPair& sockets) {
  set_nonblocking(sockets.server, true);
  set_timeouts(sockets.client, 3000ms);
  std::optional<IoError> server_error;
  std::thread serving([&] { server_error = serve_handshake(server, sockets.server); });
  auto client_result = complete_handshake(client);
  if (!client_result) ::shutdown(sockets.client, SHUT_RDWR);
  serving.join();
  set_timeouts(sockets.client, 0ms);
  set_nonblocking(sockets.client, true);
  return {std::move(client_result), std::move(server_error)};
}

// Moves `data` from `from` to `to`, both non-blocking, alternating writes and reads in one
// thread; answers what arrived. Bounded by a deadline.
std::vector<std::uint8_t> transfer(TlsStream& from, TlsStream& to,
                                   const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> received;
  std::size_t offset = 0;
  std::array<std::uint8_t, 4096> buffer{};
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (received.size() < data.size() && std::chrono::steady_clock::now() < deadline) {
    if (offset < data.size()) {
      auto taken = from.write(std::span(data).subspan(offset));
      if (taken) {
        offset += *taken;
      } else {
        EXPECT_EQ(taken.error().kind(), IoErrorKind::WouldBlock) << taken.error().to_string();
        if (taken.error().kind() != IoErrorKind::WouldBlock) break;
      }
    } else if (from.wants_write()) {
      auto sent = from.flush();
      EXPECT_TRUE(sent || sent.error().kind() == IoErrorKind::WouldBlock);
    }
    for (;;) {
      auto got = to.read(buffer);
      if (!got) {
        EXPECT_EQ(got.error().kind(), IoErrorKind::WouldBlock) << got.error().to_string();
        break;
      }
      EXPECT_NE(*got, 0u) << "unexpected end of stream";
      if (*got == 0) return received;
      received.insert(received.end(), buffer.begin(), buffer.begin() + *got);
    }
  }
  return received;
}

std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + seed);
  return bytes;
}

using IdentityOf = const TlsIdentity& (TlsTestCerts::*)() const;

struct MatrixCase {
  const char* label;
  IdentityOf server_identity;
  IdentityOf client_identity;
  bool verify_peer;
  std::string server_name;
  bool succeeds;
  // Parts of each side's error when the handshake fails; empty: not checked.
  std::string client_reason;
  std::string server_reason;
};

TEST(TlsStreamHandshake, MatrixOfIdentitiesAndNames) {
  const TlsTestCerts certs;
  const std::vector<MatrixCase> cases = {
      {"mutual TLS", &TlsTestCerts::server, &TlsTestCerts::client, true, "localhost", true, "", ""},
      {"server named by its IP address", &TlsTestCerts::server, &TlsTestCerts::client, true,
       "127.0.0.1", true, "", ""},
      {"an IP address the certificate does not name", &TlsTestCerts::server, &TlsTestCerts::client,
       true, "127.0.0.2", false, "IP address mismatch", "alert"},
      {"a name the certificate does not carry", &TlsTestCerts::server, &TlsTestCerts::client, true,
       "node.example", false, "hostname mismatch", "alert"},
      {"server certificate for another name", &TlsTestCerts::wrong_name_server,
       &TlsTestCerts::client, true, "localhost", false, "hostname mismatch", "alert"},
      {"expired server certificate", &TlsTestCerts::expired_server, &TlsTestCerts::client, true,
       "localhost", false, "certificate has expired", "alert"},
      {"client certificate from another CA", &TlsTestCerts::server, &TlsTestCerts::foreign_client,
       true, "localhost", false, "alert", "certificate verify failed"},
      {"another CA's client without client verification", &TlsTestCerts::server,
       &TlsTestCerts::foreign_client, false, "localhost", true, "", ""},
  };
  for (const MatrixCase& c : cases) {
    SCOPED_TRACE(c.label);
    SocketPair sockets;
    auto client =
        client_stream(config_of((certs.*c.client_identity)()), c.server_name, sockets.client);
    auto server =
        server_stream(config_of((certs.*c.server_identity)(), c.verify_peer), sockets.server);
    ASSERT_TRUE(client && server);
    EXPECT_TRUE(client->is_handshaking());
    const HandshakeOutcome outcome = handshake(*client, *server, sockets);
    if (!c.succeeds) {
      ASSERT_FALSE(outcome.client.has_value());
      EXPECT_EQ(outcome.client.error().code, TransportErrorCode::TlsHandshakeFailed);
      EXPECT_EQ(outcome.client.error().message.rfind("TLS handshake failed: ", 0), 0u)
          << outcome.client.error().message;
      EXPECT_NE(outcome.client.error().message.find(c.client_reason), std::string::npos)
          << outcome.client.error().message;
      ASSERT_TRUE(outcome.server.has_value()) << "the server side must fail too";
      EXPECT_NE(outcome.server->message().find(c.server_reason), std::string::npos)
          << outcome.server->message();
      continue;
    }
    ASSERT_TRUE(outcome.client.has_value()) << outcome.client.error().to_string();
    ASSERT_FALSE(outcome.server.has_value()) << outcome.server->to_string();
    EXPECT_FALSE(client->is_handshaking());
    EXPECT_FALSE(server->is_handshaking());

    const auto request = pattern(300, 1);
    EXPECT_EQ(transfer(*client, *server, request), request);
    const auto answer = pattern(200, 2);
    EXPECT_EQ(transfer(*server, *client, answer), answer);
  }
}

TEST(TlsStreamHandshake, BadServerNamesAndContextsAreRefusedBeforeAnyTraffic) {
  const TlsTestCerts certs;
  SocketPair sockets;
  auto context = build_client_config(config_of(certs.client()));
  ASSERT_TRUE(context.has_value()) << context.error().to_string();
  for (const std::string& name : std::vector<std::string>{
           "", "bad name", "-leading.example", "a..b", "10.0.0.300", std::string(300, 'a')}) {
    SCOPED_TRACE(name);
    auto stream = TlsStream::client(*context, name, sockets.client);
    ASSERT_FALSE(stream.has_value());
    EXPECT_EQ(stream.error().code, TransportErrorCode::TlsConfigError);
  }
  for (const std::string& name :
       std::vector<std::string>{"localhost", "node_1.example.", "::1", "127.0.0.1"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(TlsStream::client(*context, name, sockets.client).has_value());
  }

  // A key that does not belong to the certificate.
  TlsConfig mismatched = config_of(certs.server());
  mismatched.key_file = certs.client().key_file;
  const auto client_refused = build_client_config(mismatched);
  ASSERT_FALSE(client_refused.has_value());
  EXPECT_EQ(client_refused.error().code, TransportErrorCode::TlsConfigError);
  const auto server_refused = build_server_config(mismatched);
  ASSERT_FALSE(server_refused.has_value());
  EXPECT_EQ(server_refused.error().code, TransportErrorCode::TlsConfigError);

  // File errors come through unchanged, roots first.
  TlsConfig missing = config_of(certs.server());
  missing.ca_file = certs.directory() + "/none.pem";
  missing.key_file = certs.directory() + "/none_either.pem";
  EXPECT_EQ(build_server_config(missing).error().code, TransportErrorCode::TlsFileIoError);
  EXPECT_EQ(
      build_server_config(missing).error().message.rfind("failed to open " + missing.ca_file, 0),
      0u);
}

TEST(TlsStreamHandshake, AStepTimesOutOnASilentPeer) {
  const TlsTestCerts certs;
  SocketPair sockets;
  auto client = client_stream(config_of(certs.client()), "localhost", sockets.client);
  ASSERT_TRUE(client);
  set_timeouts(sockets.client, 100ms);
  const auto started = std::chrono::steady_clock::now();
  IoResult<void> step;
  while (step && client->is_handshaking()) step = client->complete_io();
  ASSERT_FALSE(step.has_value());
  EXPECT_EQ(step.error().kind(), IoErrorKind::TimedOut) << step.error().to_string();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);

  set_nonblocking(sockets.client, true);
  const auto again = client->complete_io();
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().kind(), IoErrorKind::WouldBlock);
}

TEST(TlsStreamHandshake, PeerClosingDuringTheHandshakeFailsTheServerRead) {
  const TlsTestCerts certs;
  SocketPair sockets;
  auto server = server_stream(config_of(certs.server()), sockets.server);
  ASSERT_TRUE(server);
  set_nonblocking(sockets.server, true);
  std::array<std::uint8_t, 16> buffer{};
  const auto nothing_yet = server->read(buffer);
  ASSERT_FALSE(nothing_yet.has_value());
  EXPECT_EQ(nothing_yet.error().kind(), IoErrorKind::WouldBlock);
  sockets.close_client();
  const auto closed = server->read(buffer);
  ASSERT_FALSE(closed.has_value());
  EXPECT_EQ(closed.error().kind(), IoErrorKind::UnexpectedEof);
}

// An established pair on non-blocking sockets.
struct Established {
  TlsTestCerts certs;
  SocketPair sockets;
  std::unique_ptr<TlsStream> client;
  std::unique_ptr<TlsStream> server;

  Established() {
    client = client_stream(config_of(certs.client()), "localhost", sockets.client);
    server = server_stream(config_of(certs.server()), sockets.server);
    if (!client || !server) return;
    const HandshakeOutcome outcome = handshake(*client, *server, sockets);
    EXPECT_TRUE(outcome.client.has_value());
    EXPECT_FALSE(outcome.server.has_value());
  }
};

TEST(TlsStreamData, BulkDataKeepsOrderAndBuffersOnlyOneWrite) {
  Established pair;
  ASSERT_TRUE(pair.client && pair.server);
  std::array<std::uint8_t, 16> buffer{};
  const auto idle = pair.server->read(buffer);
  ASSERT_FALSE(idle.has_value());
  EXPECT_EQ(idle.error().kind(), IoErrorKind::WouldBlock);

  // Nobody reads: the socket fills, then the pending records stop any further plaintext.
  const auto data = pattern(4 * 1024 * 1024, 7);
  std::size_t taken = 0;
  for (int i = 0; i < 100000; ++i) {
    auto written = pair.client->write(std::span(data).subspan(taken));
    if (!written) {
      ASSERT_EQ(written.error().kind(), IoErrorKind::WouldBlock) << written.error().to_string();
      break;
    }
    taken += *written;
  }
  ASSERT_LT(taken, data.size()) << "the socket buffer never filled";
  EXPECT_TRUE(pair.client->wants_write());
  const auto refused = pair.client->write(std::span(data).subspan(taken));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), IoErrorKind::WouldBlock);
  const auto flush = pair.client->flush();
  ASSERT_FALSE(flush.has_value());
  EXPECT_EQ(flush.error().kind(), IoErrorKind::WouldBlock);

  // Draining the socket lets everything through in order.
  const std::vector<std::uint8_t> rest(data.begin() + static_cast<std::ptrdiff_t>(taken),
                                       data.end());
  std::vector<std::uint8_t> received;
  std::array<std::uint8_t, 16384> chunk{};
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (received.size() < taken && std::chrono::steady_clock::now() < deadline) {
    auto got = pair.server->read(chunk);
    if (got) {
      ASSERT_NE(*got, 0u);
      received.insert(received.end(), chunk.begin(), chunk.begin() + *got);
      continue;
    }
    ASSERT_EQ(got.error().kind(), IoErrorKind::WouldBlock);
    (void)pair.client->flush();
  }
  ASSERT_EQ(received.size(), taken);
  EXPECT_TRUE(std::equal(received.begin(), received.end(), data.begin()));
  EXPECT_EQ(transfer(*pair.client, *pair.server, rest), rest);
  EXPECT_FALSE(pair.client->wants_write());
}

TEST(TlsStreamData, EndOfStreamAfterTheHandshakeReadsAsZero) {
  Established pair;
  ASSERT_TRUE(pair.client && pair.server);
  const auto last = pattern(100, 3);
  ASSERT_TRUE(pair.client->write(last).has_value());
  pair.sockets.close_client();
  std::array<std::uint8_t, 256> buffer{};
  auto got = pair.server->read(buffer);
  ASSERT_TRUE(got.has_value()) << got.error().to_string();
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + *got), last);
  got = pair.server->read(buffer);
  ASSERT_TRUE(got.has_value()) << got.error().to_string();
  EXPECT_EQ(*got, 0u);
}

TEST(TlsStreamData, WritingToAClosedPeerFailsWithoutSignal) {
  Established pair;
  ASSERT_TRUE(pair.client && pair.server);
  pair.sockets.close_server();
  const auto data = pattern(1000, 4);
  IoResult<std::size_t> written = std::size_t{0};
  for (int i = 0; i < 10 && written; ++i) written = pair.client->write(data);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().os_error(), EPIPE) << written.error().to_string();
}

}  // namespace
}  // namespace zorvane::rtps::transport::tcp::tls
