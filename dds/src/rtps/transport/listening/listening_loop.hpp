#pragma once

// The loop every UDP listening thread runs over its socket: wait for readiness, then read and
// process every datagram that is ready, until the stop flag is seen.

#include <chrono>
#include <functional>
#include <memory>

#include "common/ip_address.hpp"
#include "rtps/transport/io_error.hpp"
#include "serialize/shared_bytes.hpp"
#include "utils/threads/internal_thread.hpp"
#include "utils/threads/waker_cell.hpp"

namespace zorvane::rtps::transport::udp {
class UDPListener;
}

namespace zorvane::rtps::transport::listening {

// The poll's time-out: how late a stop is seen when nobody wakes the thread.
inline constexpr int kListeningPollTimeoutMs = 100;
// Most datagrams one receive batch takes before its end is marked, so that a busy socket still
// lets what waits for the end go out.
inline constexpr int kMaxBatch = 32;

struct ListeningLoop {
  // Where the loop publishes its wake-up event; an event already there is waited on instead.
  std::shared_ptr<utils::threads::WakerCell> waker_cell;
  // The stop request of the thread running the loop; null when the loop runs on its own.
  const utils::threads::StopToken* thread_stop = nullptr;
  // Read after every poll and before every datagram: true ends the loop, the datagram unread.
  std::function<bool()> stop_requested;
  // Runs once, after the poll is set up: an error ends the loop before its first poll.
  std::function<IoResult<void>()> before_first_poll;
  std::function<void(const serialize::SharedBytes& bytes, const common::SocketAddress& source)>
      process;
  // Waits in the receive itself instead of a readiness poll (one system call per datagram
  // instead of three), and a wake through `waker_cell` ends the loop. Not with a side source.
  bool blocking_receive = false;
  // Called once the datagrams that waited are handled (at most `kMaxBatch` of them in a row):
  // the end of a receive batch. May be empty; without it the blocking receive spends no probe
  // for more datagrams.
  std::function<void()> end_of_batch = {};
  // Whether anything waits for that end: the blocking receive then probes for more datagrams
  // even after one that came to an idle socket. May be empty.
  std::function<bool()> batch_waits = {};
  // Called before each datagram is handled, with whether it was waiting already (a busy
  // socket) rather than received by a wait. May be empty.
  std::function<void(bool waited)> datagram_taken = {};
};

// A second source of messages without readiness of its own (the shared-memory ring), served
// after every poll once the ready datagrams are. A loop with one polls without waiting and,
// when neither the socket nor this source had anything, sleeps `idle_sleep` before polling
// again.
struct SideSource {
  enum class Outcome { Idle, Served, Stop };
  // Serves what the source holds (a bounded amount), reading the stop flag before each
  // message: `Stop` ends the loop.
  std::function<Outcome()> serve;
  std::chrono::microseconds idle_sleep{10};
};

// Runs `loop` over `socket` until stopped (success) or until a poll fails for another reason
// than an interruption (that error). A socket whose local address cannot be read is a fatal
// fault of whoever handed it over.
IoResult<void> run_listening_loop(udp::UDPListener& socket, const ListeningLoop& loop,
                                  const SideSource* side = nullptr);

}  // namespace zorvane::rtps::transport::listening
