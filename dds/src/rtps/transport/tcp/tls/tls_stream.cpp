/*
 * Runs TLS over a connected socket while keeping OpenSSL away from the socket itself. The SSL
 * object reads and writes one half of an in-memory BIO pair; send_records and receive_records move
 * the encrypted bytes between the other half and the descriptor. A stream is made by client() or
 * server(), driven through its handshake by complete_handshake or complete_io, and then used with
 * read, write and flush. A TLS 1.3 client counts as handshaking until ticket_seen_ is set, by the
 * session callback or by the arrival of data.
 */
#include "rtps/transport/tcp/tls/tls_stream.hpp"

#include <fcntl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include <fmt/format.h>
#include <openssl/err.h>

#include "rtps/transport/tcp/tls/server_name_internal.hpp"
#include "rtps/transport/tcp/tls/tls_context_internal.hpp"

namespace zorvane::rtps::transport::tcp::tls {
namespace {

// What one TLS call asks of the socket before it can go on.
enum class TlsNeed { Nothing, Read, Write };

// If fcntl fails the socket is taken as blocking, so EAGAIN is then reported as a timeout.
bool socket_is_nonblocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_NONBLOCK) != 0;
}

// On a blocking socket EAGAIN means SO_RCVTIMEO or SO_SNDTIMEO ran out.
IoError socket_failure(int fd, int errno_value, std::string_view direction) {
  if ((errno_value == EAGAIN || errno_value == EWOULDBLOCK) && !socket_is_nonblocking(fd)) {
    return IoError(IoErrorKind::TimedOut, fmt::format("TLS socket {} timed out", direction));
  }
  return IoError::from_errno(errno_value);
}

IoError would_block() { return IoError::from_errno(EAGAIN); }

class BioPairTlsStream final : public TlsStream {
 public:
  BioPairTlsStream(std::shared_ptr<const void> context, SslPtr ssl, BIO* network, int fd,
                   bool client)
      : context_(std::move(context)),
        ssl_(std::move(ssl)),
        network_(network),
        fd_(fd),
        client_(client) {
    // OpenSSL keeps this raw address and note_session_ticket writes through it, so the stream must
    // not move in memory; the factories create it on the heap for good.
    SSL_set_app_data(ssl_.get(), &ticket_seen_);
  }

  bool is_handshaking() const override {
    return SSL_is_init_finished(ssl_.get()) != 1 || awaiting_ticket();
  }

  bool wants_write() const override { return BIO_ctrl_pending(network_.get()) > 0; }

  // Makes one round of handshake progress: step, send, at most one receive, then step and send
  // again. A client's first call sends its hello, receives once, processes what came, and returns
  // even if more is needed; the caller repeats while is_handshaking() holds.
  IoResult<void> complete_io() override {
    bool received = false;
    for (;;) {
      auto need = handshake_step();
      if (!need) return tl::unexpected(std::move(need.error()));
      if (auto sent = send_records(); !sent) {
        // A full socket matters only if OpenSSL is waiting for buffer room. Otherwise the records
        // stay queued, wants_write() reports them, and receiving may go on.
        if (sent.error().kind() != IoErrorKind::WouldBlock || *need == TlsNeed::Write) {
          return sent;
        }
      }
      if (*need == TlsNeed::Nothing) return {};
      if (*need == TlsNeed::Write) continue;
      if (received) return {};
      auto got = receive_records();
      if (!got) return tl::unexpected(std::move(got.error()));
      if (*got == 0) return eof_in_handshake();
      received = true;
    }
  }

  IoResult<std::size_t> read(std::span<std::uint8_t> out) override {
    // The result 0 marks the end of the stream only when the span was not empty.
    if (out.empty()) return 0;
    for (;;) {
      // Queued records go out first, since the peer may be waiting for them before it answers. A
      // full socket does not stop the read.
      if (auto sent = send_records(); !sent && sent.error().kind() != IoErrorKind::WouldBlock) {
        return tl::unexpected(std::move(sent.error()));
      }
      TlsNeed need = TlsNeed::Nothing;
      // Only the handshake proper is stepped here. A client still waiting for its ticket goes on
      // to SSL_read, which processes the ticket on its way to the data.
      if (SSL_is_init_finished(ssl_.get()) != 1) {
        auto step = handshake_step();
        if (!step) return tl::unexpected(std::move(step.error()));
        need = *step;
      } else {
        // SSL_get_error also consults the thread's error queue, so a stale entry would make a
        // plain wait for input look like a failure.
        ERR_clear_error();
        const int count = SSL_read(ssl_.get(), out.data(), clamp_length(out.size()));
        if (count > 0) return static_cast<std::size_t>(count);
        const int error = SSL_get_error(ssl_.get(), count);
        if (error == SSL_ERROR_ZERO_RETURN) return 0;  // close_notify
        auto wanted = classify(error, "TLS read failed");
        if (!wanted) return tl::unexpected(std::move(wanted.error()));
        need = *wanted;
      }
      if (need == TlsNeed::Nothing) continue;
      if (need == TlsNeed::Write) {
        if (auto sent = send_records(); !sent) return tl::unexpected(std::move(sent.error()));
        continue;
      }
      auto got = receive_records();
      if (!got) return tl::unexpected(std::move(got.error()));
      // A closed socket is an error while the handshake, ticket wait included, is unfinished;
      // afterwards it reads as 0.
      if (*got == 0) return is_handshaking() ? eof_in_handshake() : IoResult<std::size_t>(0);
    }
  }

  // Returns how many plaintext bytes were taken, which can be fewer than offered: with partial
  // writes enabled one call takes at most one record, so of 40000 bytes no more than 16384 are
  // accepted and the caller offers the rest again.
  IoResult<std::size_t> write(std::span<const std::uint8_t> data) override {
    // Nothing new is taken while earlier records still wait: that bounds what is buffered.
    if (auto sent = send_records(); !sent) return tl::unexpected(std::move(sent.error()));
    if (data.empty()) return 0;
    ERR_clear_error();
    const int count = SSL_write(ssl_.get(), data.data(), clamp_length(data.size()));
    // Nothing was taken. Whatever OpenSSL queued is sent, and WouldBlock is reported even if that
    // send succeeds, so the caller knows to offer the same bytes again. No input is received here,
    // even when OpenSSL asks for it.
    if (count <= 0) {
      auto wanted = classify(SSL_get_error(ssl_.get(), count), "TLS write failed");
      if (!wanted) return tl::unexpected(std::move(wanted.error()));
      if (auto sent = send_records(); !sent) return tl::unexpected(std::move(sent.error()));
      return tl::unexpected(would_block());
    }
    // The bytes already belong to OpenSSL, so a full socket must not be reported: the caller would
    // repeat them and the peer would get them twice. The remaining records leave with a later
    // call.
    if (auto sent = send_records(); !sent && sent.error().kind() != IoErrorKind::WouldBlock) {
      return tl::unexpected(std::move(sent.error()));
    }
    return static_cast<std::size_t>(count);
  }

  IoResult<void> flush() override { return send_records(); }

 private:
  // OpenSSL takes lengths as int; a longer span is simply handled in part.
  static int clamp_length(std::size_t length) {
    return static_cast<int>(std::min<std::size_t>(length, INT_MAX));
  }

  // A TLS 1.3 client has sent its last handshake message before the server has judged its
  // certificate; the server's session ticket (or its first data) is that judgement.
  bool awaiting_ticket() const {
    return client_ && !ticket_seen_ && SSL_version(ssl_.get()) == TLS1_3_VERSION;
  }

  // Works in two phases: SSL_do_handshake until OpenSSL is finished, then, for a TLS 1.3 client, a
  // wait for the server's verdict on its certificate.
  IoResult<TlsNeed> handshake_step() {
    ERR_clear_error();
    if (SSL_is_init_finished(ssl_.get()) != 1) {
      const int result = SSL_do_handshake(ssl_.get());
      if (result == 1) return awaiting_ticket() ? TlsNeed::Read : TlsNeed::Nothing;
      return classify(SSL_get_error(ssl_.get(), result), "");
    }
    if (!awaiting_ticket()) return TlsNeed::Nothing;
    unsigned char byte = 0;
    // Peeking makes OpenSSL process a waiting ticket without consuming application data. A byte
    // seen here proves acceptance too, and stays in place for the next read.
    const int result = SSL_peek(ssl_.get(), &byte, 1);
    if (result > 0) {
      ticket_seen_ = true;
      return TlsNeed::Nothing;
    }
    const int error = SSL_get_error(ssl_.get(), result);
    if (error == SSL_ERROR_ZERO_RETURN) return eof_in_handshake();
    auto need = classify(error, "");
    // A ticket is not application data, so after processing one SSL_peek still asks for input. The
    // callback has set ticket_seen_ during that same call, and this turns the wait into
    // completion.
    if (need && *need == TlsNeed::Read && ticket_seen_) return TlsNeed::Nothing;
    return need;
  }

  // What the TLS call that failed with `error` waits for, or the failure itself, its reason
  // after `what` (none for the handshake: its callers add their own prefix). A failure first
  // sends what the connection queued (an alert), so the peer learns why.
  IoResult<TlsNeed> classify(int error, std::string_view what) {
    if (error == SSL_ERROR_WANT_READ) return TlsNeed::Read;
    if (error == SSL_ERROR_WANT_WRITE) return TlsNeed::Write;
    // The error text is collected before the alert is sent, so that sending cannot disturb it.
    std::string reason = take_openssl_errors(
        error == SSL_ERROR_SYSCALL ? "unexpected end of the TLS stream" : "TLS error");
    // Adds the certificate's own verdict, such as an expired date or an unknown issuer, to the
    // general OpenSSL reason.
    const long verify = SSL_get_verify_result(ssl_.get());
    if (verify != X509_V_OK) {
      reason += fmt::format(" ({})", X509_verify_cert_error_string(verify));
    }
    (void)send_records();
    if (!what.empty()) reason = fmt::format("{}: {}", what, reason);
    return tl::unexpected(IoError(IoErrorKind::InvalidData, std::move(reason)));
  }

  tl::unexpected<IoError> eof_in_handshake() const {
    return tl::unexpected(IoError(IoErrorKind::UnexpectedEof,
                                  "the peer closed the connection during the TLS handshake"));
  }

  // Moves queued records to the socket; `WouldBlock` when some remain and the socket is full.
  IoResult<void> send_records() {
    for (;;) {
      char* bytes = nullptr;
      // Shows a contiguous stretch of queued bytes without removing it. The buffer is a ring, so
      // data that wraps around takes another pass.
      const int available = BIO_nread0(network_.get(), &bytes);
      if (available <= 0) return {};
      // MSG_NOSIGNAL makes a connection closed by the peer return EPIPE instead of raising
      // SIGPIPE, which would by default end the process.
      const ssize_t sent = ::send(fd_, bytes, static_cast<std::size_t>(available), MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EINTR) continue;
        return tl::unexpected(socket_failure(fd_, errno, "write"));
      }
      // Removes only what the socket took: with 5000 bytes offered and 3000 sent, the next pass
      // offers the remaining 2000.
      BIO_nread(network_.get(), &bytes, static_cast<int>(sent));
    }
  }

  // One receive from the socket into the connection's input; 0 at the socket's end of stream.
  IoResult<std::size_t> receive_records() {
    char* space = nullptr;
    const int room = BIO_nwrite0(network_.get(), &space);
    // Without this check recv would be asked for 0 bytes, and its 0 would look like the end of the
    // stream.
    if (room <= 0) {
      return tl::unexpected(IoError(IoErrorKind::Other, "TLS input buffer is full"));
    }
    for (;;) {
      const ssize_t got = ::recv(fd_, space, static_cast<std::size_t>(room), 0);
      if (got < 0) {
        if (errno == EINTR) continue;
        return tl::unexpected(socket_failure(fd_, errno, "read"));
      }
      // The bytes were received straight into the ring; this call makes them visible to OpenSSL.
      if (got > 0) BIO_nwrite(network_.get(), &space, static_cast<int>(got));
      return static_cast<std::size_t>(got);
    }
  }

  // Held as const void so that either kind of context fits; it only keeps the context alive.
  // Members are destroyed in reverse order, so the SSL object goes before it.
  std::shared_ptr<const void> context_;
  SslPtr ssl_;
  BioPtr network_;
  // Borrowed: this class does not close it, so the owner must keep it open as long as the stream
  // is used.
  int fd_;
  bool client_;
  bool ticket_seen_ = false;
};

tl::unexpected<TransportError> stream_refusal(std::string_view fallback) {
  return tl::unexpected(
      TransportError{TransportErrorCode::TlsHandshakeFailed, take_openssl_errors(fallback)});
}

// An SSL object on `context` whose I/O goes through a BIO pair; answers it with the network
// half, which the stream drains to and fills from the socket.
TlsResult<std::pair<SslPtr, BIO*>> ssl_over_bio_pair(SSL_CTX* context) {
  ERR_clear_error();
  SslPtr ssl(SSL_new(context));
  if (!ssl) return stream_refusal("cannot create the TLS connection");
  BIO* inner = nullptr;
  BIO* network = nullptr;
  // Size 0 selects OpenSSL's default of 17 KiB for each direction, enough for a full record of
  // 16384 bytes plus its overhead.
  if (BIO_new_bio_pair(&inner, 0, &network, 0) != 1) {
    return stream_refusal("cannot create the TLS buffers");
  }
  // Passing the same BIO twice hands over a single reference. The SSL object owns the inner half
  // from here, while the caller must free the network half.
  SSL_set_bio(ssl.get(), inner, inner);
  return std::pair<SslPtr, BIO*>(std::move(ssl), network);
}

}  // namespace

int note_session_ticket(SSL* ssl, SSL_SESSION*) {
  // The pointer is null until a BioPairTlsStream has been built around the SSL object.
  if (auto* seen = static_cast<bool*>(SSL_get_app_data(ssl))) *seen = true;
  return 0;  // the session is not kept
}

TlsResult<std::unique_ptr<TlsStream>> TlsStream::client(std::shared_ptr<ClientContext> context,
                                                        const std::string& server_name, int fd) {
  auto made = ssl_over_bio_pair(context->get());
  if (!made) return tl::unexpected(std::move(made.error()));
  auto [ssl, network] = std::move(*made);
  // Frees the network half if the name is refused; release() below passes it to the stream.
  BioPtr network_owner(network);
  if (auto named = expect_server_name(ssl.get(), server_name); !named) {
    return tl::unexpected(std::move(named.error()));
  }
  SSL_set_connect_state(ssl.get());
  return std::unique_ptr<TlsStream>(
      new BioPairTlsStream(std::move(context), std::move(ssl), network_owner.release(), fd, true));
}

TlsResult<std::unique_ptr<TlsStream>> TlsStream::server(std::shared_ptr<ServerContext> context,
                                                        int fd) {
  auto made = ssl_over_bio_pair(context->get());
  if (!made) return tl::unexpected(std::move(made.error()));
  auto [ssl, network] = std::move(*made);
  // Sets the role that SSL_do_handshake needs. Nothing can return early from here on, so the
  // network half goes to the stream without an interim owner.
  SSL_set_accept_state(ssl.get());
  return std::unique_ptr<TlsStream>(
      new BioPairTlsStream(std::move(context), std::move(ssl), network, fd, false));
}

// Meant for a blocking socket: an error from complete_io ends the handshake as failed, and on a
// non-blocking one that includes WouldBlock. A socket timeout bounds each wait, not the whole
// handshake.
TlsResult<void> complete_handshake(TlsStream& stream) {
  while (stream.is_handshaking()) {
    if (auto step = stream.complete_io(); !step) {
      return tl::unexpected(TransportError{TransportErrorCode::TlsHandshakeFailed,
                                           "TLS handshake failed: " + step.error().to_string()});
    }
  }
  return {};
}

}  // namespace zorvane::rtps::transport::tcp::tls
