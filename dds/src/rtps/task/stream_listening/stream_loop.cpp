/*
 * Runs a single-threaded epoll loop over a TCP listener, a waker and the accepted connections.
 * `run_stream_loop` creates the poll and the waker, ties the waker to the participant's own queue
 * and hands over to `StreamServer::run`. Each round there waits, checks for a stop, expires
 * deadlines, delivers queued messages and then dispatches the events by token. The token is both
 * the epoll user data and the key of the connection map, which only the loop's thread touches and
 * which therefore has no lock.
 */
#include "rtps/task/stream_listening/stream_loop.hpp"

#include <sys/epoll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "common/clock.hpp"
#include "rtps/messages/message_receiver.hpp"
#include "rtps/transport/tcp/frame_reader.hpp"
#include "rtps/transport/tcp/tcp_listener.hpp"
#include "rtps/transport/tcp/tcp_shared_state.hpp"
#include "rtps/transport/tcp/tcp_socket.hpp"
#include "rtps/transport/tcp/tls/tls_stream.hpp"
#include "rtps/transport/udp/owned_fd.hpp"
#include "rtps/transport/udp/socket_address.hpp"

namespace zorvane::rtps::task::stream_listening {

namespace {

namespace tcp = transport::tcp;
using transport::IoError;
using transport::IoErrorKind;
using transport::IoResult;
using Instant = std::chrono::nanoseconds;

// One below the largest 64-bit value, far above any listen token (10000 plus a port of at most
// 65535).
constexpr std::uint64_t kWakerToken = std::numeric_limits<std::uint64_t>::max() - 1;

Instant now() { return common::clock().monotonic(); }

// State of one accepted socket. `tls` is set up on the raw descriptor held by `fd`, and members
// are destroyed in reverse order, so the TLS state goes while the descriptor is still open.
// `accept_all` fills the fields by position, so a new field or a changed order must be matched
// there.
struct Connection {
  transport::udp::OwnedFd fd;
  common::SocketAddress peer;
  tcp::FrameReader reader;
  std::unique_ptr<tcp::tls::TlsStream> tls;
  // Set from accept until the handshake completes; stays empty on a plain connection.
  std::optional<Instant> tls_deadline;
  // Counted from accept on a plain connection and from the end of the handshake on a TLS one; the
  // first frame clears it, and it is not set again.
  std::optional<Instant> first_frame_deadline;
  // Set at the first complete, valid frame; only connections without one may be evicted.
  bool framed = false;
  // What the poll watches the socket for.
  std::uint32_t events = EPOLLIN;
};

struct PendingFrame {
  serialize::SharedBytes bytes;
  common::SocketAddress peer;
  bool discovery = false;
};

// Owns the epoll descriptor. No caller passes EPOLLET, so the watches are level-triggered: input
// left unread and connections left unaccepted are reported again by the next wait.
class Poll {
 public:
  static IoResult<Poll> create() {
    const int fd = ::epoll_create1(EPOLL_CLOEXEC);
    if (fd < 0) return tl::unexpected(IoError::last_os_error());
    return Poll(fd);
  }
  IoResult<void> add(int fd, std::uint64_t token, std::uint32_t events) {
    return control(EPOLL_CTL_ADD, fd, token, events);
  }
  IoResult<void> modify(int fd, std::uint64_t token, std::uint32_t events) {
    return control(EPOLL_CTL_MOD, fd, token, events);
  }
  // Must be called while `fd` is still open, since the kernel rejects a closed descriptor; the
  // result is ignored because the caller is giving the socket up either way.
  void remove(int fd) { (void)::epoll_ctl(fd_.get(), EPOLL_CTL_DEL, fd, nullptr); }
  // Returns the number of entries filled, 0 after 100 ms without an event, or -1 with the reason
  // in `errno`, which has to be read before another call can change it.
  int wait(std::vector<epoll_event>& events) {
    return ::epoll_wait(fd_.get(), events.data(), static_cast<int>(events.size()),
                        kStreamPollTimeoutMs);
  }

 private:
  explicit Poll(int fd) : fd_(fd) {}
  // A modification replaces the token along with the event mask, so the token has to be given
  // again each time.
  IoResult<void> control(int op, int fd, std::uint64_t token, std::uint32_t events) {
    epoll_event event{};
    event.events = events;
    event.data.u64 = token;
    if (::epoll_ctl(fd_.get(), op, fd, &event) < 0) {
      return tl::unexpected(IoError::last_os_error());
    }
    return {};
  }
  transport::udp::OwnedFd fd_;
};

// Keeps references to the listener, its shared state and the `StreamLoop`, so all three must
// outlive it.
class StreamServer {
 public:
  StreamServer(tcp::TcpStreamListener& listener, const StreamLoop& loop, Poll poll)
      : listener_(listener.listener),
        shared_(*listener.shared),
        loop_(loop),
        poll_(std::move(poll)) {}

  // The body runs before the members are destroyed, so the descriptors are still open and the poll
  // still exists when each socket is taken off it.
  ~StreamServer() {
    for (auto& [token, connection] : connections_) poll_.remove(connection.fd.get());
  }

  IoResult<void> run(const std::shared_ptr<utils::threads::WakeupEvent>& waker) {
    // Port 7400 gives token 17400. This token and the waker's are compared before the connection
    // map is searched, so a connection carrying either value would never be served.
    const auto listen_token = 10000 + static_cast<std::uint64_t>(listener_.port());
    if (auto added = poll_.add(waker->fd(), kWakerToken, EPOLLIN); !added) return added;
    if (auto added = poll_.add(listener_.fd(), listen_token, EPOLLIN); !added) return added;
    std::vector<epoll_event> events(kStreamPollEvents);
    while (true) {
      // The 100 ms limit bounds how long a stop flag or a passed deadline goes unnoticed while no
      // descriptor is active.
      const int ready = poll_.wait(events);
      // An interrupted wait is not an error: `ready` stays -1, the checks below still run, and the
      // `std::max` in the event loop turns it into zero events.
      if (ready < 0 && errno != EINTR) return tl::unexpected(IoError::last_os_error());
      if (stopped()) return {};
      // Runs before the events are dispatched, so an event in this batch may name a connection
      // that is closed here; `serve` then finds no entry and returns.
      expire_deadlines();
      // The queue is emptied in every round, whatever ended the wait, so the waker's own event
      // needs no more than a drain.
      if (!deliver_queued()) return {};
      for (int i = 0; i < std::max(ready, 0); ++i) {
        const std::uint64_t token = events[static_cast<std::size_t>(i)].data.u64;
        if (token == kWakerToken) {
          waker->drain();
        } else if (token == listen_token) {
          accept_all();
        } else {
          serve(token);
        }
      }
    }
  }

 private:
  // `thread_stop` may be null, but `stop_requested` must hold a function, since calling an empty
  // `std::function` throws.
  bool stopped() const {
    return loop_.stop_requested() || (loop_.thread_stop && loop_.thread_stop->stop_requested());
  }

  // Leaves the poll first, because erasing the entry closes the descriptor. Afterwards `at` and
  // references into its connection are invalid; iterators to other entries stay usable.
  void close(std::map<std::uint64_t, Connection>::iterator at) {
    poll_.remove(at->second.fd.get());
    connections_.erase(at);
  }

  void expire_deadlines() {
    const Instant at = now();
    for (auto it = connections_.begin(); it != connections_.end();) {
      const Connection& c = it->second;
      // A deadline equal to the current time has already expired; `serve` applies the same rule.
      const bool expired = (c.tls_deadline && *c.tls_deadline <= at) ||
                           (c.first_frame_deadline && *c.first_frame_deadline <= at);
      // Taken before `close`, which invalidates `it` but not its successor.
      auto next = std::next(it);
      if (expired) close(it);
      it = next;
    }
  }

  // False when the stop flag turned up between two messages.
  bool deliver_queued() {
    // The stop check comes after the pop, so a message taken just as a stop appears is dropped
    // rather than delivered. Queued messages carry no peer address; the handler gets their
    // `destination` in its place.
    while (auto item = shared_.queue.try_pop()) {
      if (stopped()) return false;
      loop_.user(item->bytes, item->destination);
    }
    return true;
  }

  // When the table is full, closes the oldest connection that has not sent a valid frame yet
  // (the lowest token: tokens grow in accept order). False when every connection has sent
  // one: a peer that talks is never dropped for one that may only hold a place.
  bool make_room() {
    if (connections_.size() < tcp::TcpListener::kMaxConnections) return true;
    // The map iterates by ascending token. If tokens 3 and 5 have sent a frame and 8 and 9 have
    // not, 8 is the one closed.
    const auto oldest = std::find_if(connections_.begin(), connections_.end(),
                                     [](const auto& entry) { return !entry.second.framed; });
    if (oldest == connections_.end()) return false;
    close(oldest);
    return true;
  }

  // Bounded per readiness event, so that a peer that reconnects as fast as it is evicted
  // cannot keep the thread from serving the connections it holds; the level-triggered poll
  // reports the rest at once.
  void accept_all() {
    for (std::size_t taken = 0; taken < tcp::TcpListener::kAcceptsPerEvent; ++taken) {
      sockaddr_storage address{};
      socklen_t length = sizeof address;
      const int fd = ::accept4(listener_.fd(), reinterpret_cast<sockaddr*>(&address), &length,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        // ECONNABORTED means that this peer gave up while waiting, and the next one in line may be
        // fine. Other errors, including EAGAIN for an empty backlog, end the pass.
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      // From here on, each `continue` closes the socket through `owned`.
      transport::udp::OwnedFd owned(fd);
      const common::SocketAddress peer = transport::udp::from_sockaddr(address);
      // From outside the peer list, or beyond a bound that only talking peers fill: closed at
      // once.
      if (!listener_.accepts_peer(peer) || !make_room()) continue;
      tcp::apply_socket_options(fd, listener_.socket_options());
      std::unique_ptr<tcp::tls::TlsStream> tls;
      if (listener_.server_tls()) {
        auto stream = tcp::tls::TlsStream::server(listener_.server_tls(), fd);
        if (!stream) continue;
        tls = std::move(*stream);
      }
      const std::uint64_t token = listener_.take_token();
      // A handshake may need to write as well as read. `serve` drops the write interest again once
      // the TLS stream has nothing waiting to go out.
      const std::uint32_t events = tls ? EPOLLIN | EPOLLOUT : EPOLLIN;
      if (!poll_.add(fd, token, events)) continue;
      const Instant accepted = now();
      Connection connection{std::move(owned),
                            peer,
                            tcp::FrameReader(listener_.pool()),
                            std::move(tls),
                            std::nullopt,
                            std::nullopt,
                            false,
                            events};
      // Just one of the two deadlines is set at accept; for TLS, `serve` starts the first-frame
      // one when the handshake completes.
      if (connection.tls) {
        connection.tls_deadline = accepted + listener_.tls_handshake_timeout();
      } else {
        connection.first_frame_deadline = accepted + listener_.peer_handshake_timeout();
      }
      connections_.emplace(token, std::move(connection));
    }
  }

  // One pass over a ready connection; failures close it, what was complete still goes on.
  void serve(std::uint64_t token) {
    // The connection may be gone although its event is in the batch: closed by an expired
    // deadline, or evicted when an earlier event of the same batch accepted new peers.
    const auto it = connections_.find(token);
    if (it == connections_.end()) return;
    Connection& c = it->second;
    const Instant at = now();
    std::vector<serialize::SharedBytes> frames;
    IoResult<tcp::FrameReader::Outcome> outcome = tcp::FrameReader::Outcome::WouldBlock;
    // Checked again because the handlers called since `expire_deadlines` may have run past a
    // deadline; in that case nothing more is read from the socket.
    if (c.tls_deadline && at >= *c.tls_deadline) {
      outcome = transport::io_fail(IoErrorKind::TimedOut, "TLS handshake timed out");
    } else if (c.first_frame_deadline && at >= *c.first_frame_deadline) {
      outcome = transport::io_fail(IoErrorKind::TimedOut, "first TCP frame timed out");
    } else {
      // Sampled before the read because reading is what drives the handshake; comparing it with
      // the state afterwards shows whether the handshake finished in this pass. When true it also
      // guarantees that `c.tls` is not null below.
      const bool was_handshaking = c.tls && c.tls->is_handshaking();
      const int fd = c.fd.get();
      tcp::tls::TlsStream* tls = c.tls.get();
      outcome = c.reader.read_frames(
          [fd, tls](std::span<std::uint8_t> out) {
            return tls ? tls->read(out) : tcp::socket_read(fd, out);
          },
          frames);
      if (!frames.empty()) {
        c.first_frame_deadline.reset();
        c.framed = true;
      }
      // The first-frame timeout starts here unless the read that ended the handshake already
      // brought a complete frame.
      if (outcome && was_handshaking && !c.tls->is_handshaking()) {
        c.tls_deadline.reset();
        if (frames.empty()) c.first_frame_deadline = at + listener_.peer_handshake_timeout();
      }
      // Write readiness only while records wait: a socket that is always writable would
      // otherwise wake the poll at once, over and over.
      const std::uint32_t events = c.tls && c.tls->wants_write() ? EPOLLIN | EPOLLOUT : EPOLLIN;
      // Skipped when the mask is unchanged, which saves a system call, and after a failure, since
      // the connection is about to be closed.
      if (outcome && events != c.events) {
        if (auto changed = poll_.modify(fd, token, events); !changed) {
          outcome = tl::unexpected(changed.error());
        } else {
          c.events = events;
        }
      }
    }
    // Copied because `close` destroys `c`. The peer address and the collected frames are locals,
    // so the frames can still be handed on below after their connection has gone.
    const common::SocketAddress peer = c.peer;
    if (!outcome || *outcome == tcp::FrameReader::Outcome::PeerClosed) close(it);
    for (const serialize::SharedBytes& frame : frames) {
      const bool discovery = messages::is_builtin_traffic(frame.view());
      (discovery ? loop_.discovery : loop_.user)(frame, peer);
    }
  }

  tcp::TcpListener& listener_;
  tcp::TcpSharedState& shared_;
  const StreamLoop& loop_;
  Poll poll_;
  std::map<std::uint64_t, Connection> connections_;
};

}  // namespace

IoResult<void> run_stream_loop(tcp::TcpStreamListener& listener, const StreamLoop& loop) {
  // The poll and the waker are created before anything is published, so a failure of either leaves
  // the waker cell and the queue untouched.
  auto poll = Poll::create();
  if (!poll) return tl::unexpected(std::move(poll.error()));
  auto created = utils::threads::WakeupEvent::create();
  if (!created) return tl::unexpected(IoError::from_errno(created.error().value()));
  std::shared_ptr<utils::threads::WakeupEvent> waker = *created;
  // If the cell is already filled, the loop has to wait on that waker: waiting on the new one
  // would miss wake-ups sent through the cell.
  if (loop.waker_cell && !loop.waker_cell->set(waker)) waker = loop.waker_cell->get();
  tcp::IntraParticipantQueue& queue = listener.shared->queue;
  queue.set_waker(waker);
  // Messages queued before the thread started are served at the first poll.
  (void)waker->signal();
  IoResult<void> result;
  {
    // The inner scope closes the remaining connections before the queue's receiving end is closed,
    // whether the loop ended by a stop or by an error.
    StreamServer server(listener, loop, std::move(*poll));
    result = server.run(waker);
  }
  queue.close_receiver();
  return result;
}

}  // namespace zorvane::rtps::task::stream_listening
