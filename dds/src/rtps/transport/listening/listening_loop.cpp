#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <utility>

#include "fatal.hpp"
#include "rtps/transport/listening/listening_loop.hpp"
#include "rtps/transport/udp/udp_listener.hpp"
#include "utils/threads/wakeup_event.hpp"

namespace zorvane::rtps::transport::listening {

namespace {

// A blocking receive that returns sooner than this found its datagram waiting: the thread did
// not sleep for it. Timed on the steady clock, not the replaceable one: this only paces the
// batches, and a test's frozen clock must not make every datagram one that waited.
constexpr std::chrono::microseconds kWaitingReceive{20};
using SteadyClock = std::chrono::steady_clock;

// The socket of a listener, whose local address must be readable: a listener that is no socket
// (closed, say) is a fault of whoever handed it over.
void check_local_address(const udp::UDPListener& listener) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(listener.fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    fatal("Failed to read the local address of a listening socket: " +
          IoError::last_os_error().to_string());
  }
}

// The event the loop waits on: its own, or the one the cell held already.
IoResult<std::shared_ptr<utils::threads::WakeupEvent>> publish_waker(
    utils::threads::WakerCell& cell) {
  auto created = utils::threads::WakeupEvent::create();
  if (!created) return tl::unexpected(IoError::from_errno(created.error().value()));
  cell.set(std::move(*created));
  return cell.get();
}

void end_batch(const ListeningLoop& loop) {
  if (loop.end_of_batch) loop.end_of_batch();
}

template <class Stopped>
IoResult<void> run_blocking_loop(udp::UDPListener& socket, const ListeningLoop& loop,
                                 const Stopped& stopped) {
  if (auto set = socket.block_receives(std::chrono::milliseconds(kListeningPollTimeoutMs)); !set) {
    return set;
  }
  // Shared with the hook, which may run on the waking thread while the loop reads it.
  auto interrupted = std::make_shared<std::atomic<bool>>(false);
  utils::threads::WakerCell& cell = *loop.waker_cell;
  const std::uint64_t hook = cell.set_hook([fd = socket.fd(), interrupted] {
    interrupted->store(true);
    udp::UDPListener::interrupt(fd);
  });
  // Cleared before the socket can be closed, so that a late wake never touches another socket
  // that got its number.
  struct ClearHook {
    utils::threads::WakerCell& cell;
    std::uint64_t id;
    ~ClearHook() { cell.clear_hook(id); }
  } clear{cell, hook};
  // Every stop sets its flag before it wakes, so a wake that came before the hook is seen here.
  // While the socket is busy (a datagram was waiting) or work waits for the end of the batch,
  // the next datagrams are taken without waiting; the first miss (or a full batch) ends the
  // batch and the loop waits in the receive again. A datagram that came to an idle socket
  // spends no probe, so that an exchange of single messages pays for none.
  bool probing = false;
  int in_batch = 0;
  while (!stopped()) {
    const SteadyClock::time_point asked = probing ? SteadyClock::time_point{} : SteadyClock::now();
    auto message = probing ? socket.get_waiting_message() : socket.get_message();
    if (interrupted->load()) return {};
    if (!message) {
      if (probing) end_batch(loop);
      probing = false;
      in_batch = 0;
      continue;
    }
    if (stopped()) break;
    const bool waited = probing || SteadyClock::now() - asked < kWaitingReceive;
    if (loop.datagram_taken) loop.datagram_taken(waited);
    loop.process(message->bytes, message->source);
    if (++in_batch == kMaxBatch) {
      end_batch(loop);
      in_batch = 0;
    }
    probing = loop.end_of_batch && (waited || (loop.batch_waits && loop.batch_waits()));
  }
  return {};
}

}  // namespace

IoResult<void> run_listening_loop(udp::UDPListener& socket, const ListeningLoop& loop,
                                  const SideSource* side) {
  auto waker = publish_waker(*loop.waker_cell);
  if (!waker) return tl::unexpected(std::move(waker.error()));
  check_local_address(socket);
  if (loop.before_first_poll) {
    if (auto ready = loop.before_first_poll(); !ready) return ready;
  }
  auto stopped = [&] {
    return (loop.thread_stop != nullptr && loop.thread_stop->stop_requested()) ||
           loop.stop_requested();
  };
  if (loop.blocking_receive && side == nullptr) return run_blocking_loop(socket, loop, stopped);
  const int timeout_ms = side != nullptr ? 0 : kListeningPollTimeoutMs;
  while (true) {
    pollfd ready[2] = {{socket.fd(), POLLIN, 0}, {(*waker)->fd(), POLLIN, 0}};
    const int events = ::poll(ready, 2, timeout_ms);
    if (events < 0) {
      if (errno == EINTR) continue;
      return tl::unexpected(IoError::last_os_error());
    }
    if (ready[1].revents != 0) (*waker)->drain();
    if (stopped()) return {};
    // A pending socket error is read (and logged) by the receive, so it cannot keep the poll
    // returning at once.
    if ((ready[0].revents & (POLLIN | POLLERR)) != 0) {
      int in_batch = 0;
      bool waited = false;
      while (auto message = socket.get_message()) {
        if (stopped()) return {};
        if (loop.datagram_taken) loop.datagram_taken(std::exchange(waited, true));
        loop.process(message->bytes, message->source);
        if (++in_batch == kMaxBatch) {
          end_batch(loop);
          in_batch = 0;
        }
      }
      if (in_batch > 0) end_batch(loop);
    }
    if (side == nullptr) continue;
    const SideSource::Outcome served = side->serve();
    if (served == SideSource::Outcome::Served) end_batch(loop);
    if (served == SideSource::Outcome::Stop) return {};
    if (served == SideSource::Outcome::Idle && events == 0) {
      std::this_thread::sleep_for(side->idle_sleep);
    }
  }
}

}  // namespace zorvane::rtps::transport::listening
