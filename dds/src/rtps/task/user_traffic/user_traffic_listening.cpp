/*
 * Serves user traffic from a UDP socket, or from a UDP socket and a shared-memory ring together,
 * by filling a `ListeningLoop` with callbacks and running it on the calling thread. Datagrams and
 * ring records pass through the same `process` function and share one `ReceiveBatch` and the
 * participant's stop flag. `start_user_traffic_listening` puts this loop on its own thread, with
 * the processor's waker cell shared between the loop and the thread handle.
 */
#include "rtps/task/user_traffic/user_traffic_listening.hpp"

#include <string>
#include <utility>
#include <variant>

#include "fatal.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/ports/thread_batch.hpp"
#include "rtps/transport/listening/listening_loop.hpp"
#include "rtps/transport/shm/shm_listener.hpp"
#include "rtps/transport/udp/udp_listener.hpp"
#include "utils/threads/waker_cell.hpp"

namespace zorvane::rtps::task::user_traffic {

namespace {

using transport::TransportListener;

// How many ring records one round serves before the socket is polled again, so that a busy
// ring cannot starve the socket.
constexpr int kRingRecordsPerRound = 256;

// The UDP socket of a user-traffic listener, and its ring listener for the shared-memory form.
struct UserSources {
  // Both pointers refer to objects owned by the `TransportListener` and are valid only as long as
  // it is.
  transport::udp::UDPListener* socket = nullptr;
  // Null for plain UDP, which is how `run_user_traffic_loop` tells the two forms apart.
  transport::shm::ShmListener* ring = nullptr;
};

UserSources user_sources(TransportListener& listener) {
  if (std::holds_alternative<TransportListener::Tcp>(listener.form)) {
    fatal(
        "internal error: entered unreachable code: Stream is handled by the stream unicast "
        "listening task");
  }
  if (auto* shm = std::get_if<TransportListener::Shm>(&listener.form)) {
    if (!shm->listener || !shm->listener->socket()) {
      fatal("A shared-memory user-traffic listener without its UDP socket");
    }
    return {shm->listener->socket().get(), shm->listener.get()};
  }
  // With Tcp and Shm ruled out above, only Udp is expected; `std::get` would throw for another
  // form, so a new one needs its own branch before this line.
  auto& udp = std::get<TransportListener::Udp>(listener.form).listener;
  if (!udp) fatal("A user-traffic listener without its UDP socket");
  return {udp.get(), nullptr};
}

}  // namespace

transport::IoResult<void> run_user_traffic_loop(TransportListener listener,
                                                const logic::UserTrafficProcessor& processor,
                                                const utils::threads::StopToken* thread_stop,
                                                const ProcessUserTraffic& process) {
  // `listener` is a by-value parameter, so what these pointers refer to lives until the function
  // returns.
  const UserSources sources = user_sources(listener);
  // Held for the life of the loop, so that its flag can be read without a lock.
  std::shared_ptr<entities::participant::RtpsParticipant> participant;
  // Answers that wait for the end of a receive batch go out at each end, and at the last.
  entities::ports::ReceiveBatch batch;
  // The callbacks capture locals of this function by reference and must not be called after it
  // returns.
  transport::listening::ListeningLoop loop;
  loop.end_of_batch = [&batch] { batch.flush(); };
  loop.batch_waits = [] { return entities::ports::ReceiveBatch::waits(); };
  loop.datagram_taken = [&batch](bool waited) { batch.next_datagram(waited); };
  loop.waker_cell = processor.waker_cell;
  loop.thread_stop = thread_stop;
  // `participant` is null until this hook has succeeded, and both `stop_requested` and the ring's
  // `serve` dereference it without a test, so the hook has to run before either of them.
  loop.before_first_poll = [&]() -> transport::IoResult<void> {
    participant = processor.participant.lock();
    if (participant) return {};
    return transport::io_fail(transport::IoErrorKind::Other, "Participant already dropped");
  };
  loop.stop_requested = [&participant] { return participant->stop_requested(); };
  loop.process = [&](const serialize::SharedBytes& bytes, const common::SocketAddress& source) {
    process(processor, bytes, source);
  };
  // Blocking receive is requested only when the socket is the sole source; with a ring there is a
  // second one to attend to.
  if (sources.ring == nullptr) {
    loop.blocking_receive = true;
    return transport::listening::run_listening_loop(*sources.socket, loop);
  }
  using Outcome = transport::listening::SideSource::Outcome;
  transport::listening::SideSource ring;
  // With 300 records waiting and none added, the first call handles 256 and returns `Served`, the
  // second handles 44 and returns `Served`, and the third finds nothing and returns `Idle`.
  ring.serve = [&]() {
    for (int served = 0; served < kRingRecordsPerRound; ++served) {
      auto record = sources.ring->get_message();
      if (!record) return served == 0 ? Outcome::Idle : Outcome::Served;
      // Checked before each record is processed, so a stop takes effect within a round; the record
      // just taken is then dropped.
      if (participant->stop_requested() ||
          (thread_stop != nullptr && thread_stop->stop_requested())) {
        return Outcome::Stop;
      }
      // False for the first record of a round and true for those that follow it in the same round.
      batch.next_datagram(served > 0);
      process(processor, record->bytes, record->source);
    }
    return Outcome::Served;
  };
  return transport::listening::run_listening_loop(*sources.socket, loop, &ring);
}

std::unique_ptr<utils::threads::InternalThread> start_user_traffic_listening(
    TransportListener listener, logic::UserTrafficProcessor processor, ProcessUserTraffic process) {
  // The prefix, and the cell on the next line, are copied before `processor` is moved into the
  // body.
  const types::GuidPrefix prefix = processor.guid_prefix;
  auto wake = [cell = processor.waker_cell] { (void)cell->wake(); };
  // The body moves the listener out of its capture, so it can run only once; the processor and
  // `process` stay in the capture and are lent to the loop by reference.
  auto body = [listener = std::move(listener), processor = std::move(processor),
               process = std::move(process)](const utils::threads::StopToken& stop) mutable {
    // A failed poll only ends the thread.
    (void)run_user_traffic_loop(std::move(listener), processor, &stop, process);
  };
  return std::make_unique<utils::threads::InternalThread>(
      utils::threads::ThreadAttributes{
          .name = std::string(kUserTrafficThreadName),
          .log_target = std::string(kUserTrafficTarget),
          .start_failure = "Failed to create user unicast listening thread",
          .monitor_prefix = prefix,
          .wake = std::move(wake)},
      std::move(body));
}

}  // namespace zorvane::rtps::task::user_traffic
