/*
 * Binds the generic stream loop to one participant and gives it a thread of its own.
 * `start_stream_listening` moves the task and the listener into the thread body, whose `run` locks
 * the participant, fills a `StreamLoop` with callbacks and stays in `run_stream_loop` until that
 * returns. The waker cell is shared between the loop, which publishes its waker there, and the
 * thread handle, whose wake callback goes through the same cell.
 */
#include "rtps/task/stream_listening/stream_listening.hpp"

#include <string>
#include <utility>
#include <variant>

#include "fatal.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/task/stream_listening/stream_loop.hpp"
#include "rtps/transport/tcp/tcp_listener.hpp"

namespace zorvane::rtps::task::stream_listening {

transport::IoResult<void> StreamUnicastListeningTask::run(
    transport::TransportListener listener, const utils::threads::StopToken* thread_stop) const {
  auto* tcp = std::get_if<transport::TransportListener::Tcp>(&listener.form);
  if (tcp == nullptr || !tcp->listener) {
    fatal(
        "internal error: entered unreachable code: stream listening requires a stream message "
        "source");
  }
  // This strong reference lasts until `run` returns, so the participant cannot be destroyed under
  // the loop, and the stop callback may hold `held` by reference.
  const auto held = participant.lock();
  if (!held) {
    return transport::io_fail(transport::IoErrorKind::Other, "Participant already dropped");
  }
  StreamLoop loop;
  loop.waker_cell = waker_cell;
  loop.thread_stop = thread_stop;
  loop.stop_requested = [&held] { return held->stop_requested(); };
  loop.discovery = [this](const serialize::SharedBytes& bytes,
                          const common::SocketAddress& source) {
    (void)discovery.process_message(bytes, source);
  };
  loop.user = [this](const serialize::SharedBytes& bytes, const common::SocketAddress& source) {
    // Without a user logic there is nobody to hand user traffic to.
    if (user.user_logic) logic::process_user_traffic_message(user, bytes, source);
  };
  return run_stream_loop(*tcp->listener, loop);
}

std::unique_ptr<utils::threads::InternalThread> start_stream_listening(
    StreamUnicastListeningTask task, transport::TransportListener listener) {
  // The prefix and the cell are copied out here because the next statement but one moves `task`
  // into the body; read later, they would come from a moved-from object.
  const types::GuidPrefix prefix = task.discovery.context.guid_prefix;
  auto wake = [cell = task.waker_cell] { (void)cell->wake(); };
  // `mutable` lets the body move the listener out of its capture, so it can serve only one run.
  auto body = [task = std::move(task),
               listener = std::move(listener)](const utils::threads::StopToken& stop) mutable {
    // A failed start or poll only ends the thread.
    (void)task.run(std::move(listener), &stop);
  };
  return std::make_unique<utils::threads::InternalThread>(
      utils::threads::ThreadAttributes{
          .name = std::string(kStreamListeningThreadName),
          .log_target = std::string(kStreamListeningTarget),
          .start_failure = "Failed to create stream unicast listening thread",
          .monitor_prefix = prefix,
          .wake = std::move(wake)},
      std::move(body));
}

}  // namespace zorvane::rtps::task::stream_listening
