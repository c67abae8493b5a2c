#pragma once

// The user-traffic listening thread of a participant: it receives what is sent to the
// participant's default unicast locators and hands each message, on its own thread, to the
// user logic's dispatch.

#include <functional>
#include <memory>
#include <string_view>

#include "common/ip_address.hpp"
#include "rtps/logic/user_traffic.hpp"
#include "rtps/transport/io_error.hpp"
#include "rtps/transport/transport_listener.hpp"
#include "serialize/shared_bytes.hpp"
#include "utils/threads/internal_thread.hpp"

namespace zorvane::rtps::task::user_traffic {

inline constexpr std::string_view kUserTrafficThreadName = "user_traffic_unicast_listening";
inline constexpr std::string_view kUserTrafficTarget =
    "zorvane::rtps::task::user_traffic::user_traffic_listening_task";

// What the loop does with each message; the user logic's dispatch unless a test replaces it.
using ProcessUserTraffic =
    std::function<void(const logic::UserTrafficProcessor& processor,
                       const serialize::SharedBytes& bytes, const common::SocketAddress& source)>;

// Receives the datagrams of `listener` and passes each to `process` with `processor`, until the
// participant's stop flag is seen (read after every poll, which waits at most 100 ms or until
// the processor's waker cell is signalled, and before every datagram) or `thread_stop` is
// requested: success then. The participant must be there as the loop starts, else `Other`
// "Participant already dropped" and nothing is processed. A poll that fails for another reason
// than an interruption ends the loop with its error. The waker is published into the
// processor's cell before anything else. A stream listener is a fatal fault. The shared-memory
// form polls the socket without waiting and serves the ring after each poll (from 127.0.0.1
// port 0, the stop flag read before each record), sleeping 10 us when both were empty.
transport::IoResult<void> run_user_traffic_loop(
    transport::TransportListener listener, const logic::UserTrafficProcessor& processor,
    const utils::threads::StopToken* thread_stop = nullptr,
    const ProcessUserTraffic& process = logic::process_user_traffic_message);

// Starts "user_traffic_unicast_listening", listed by the thread monitor of the processor's
// participant, running the loop above; the thread owns the listener and the processor, and
// drops the loop's result. Dropping or stopping the handle requests the thread's stop, wakes it
// through the processor's cell and joins it. The process ends with "Failed to create user
// unicast listening thread" when the thread cannot be started.
std::unique_ptr<utils::threads::InternalThread> start_user_traffic_listening(
    transport::TransportListener listener, logic::UserTrafficProcessor processor,
    ProcessUserTraffic process = logic::process_user_traffic_message);

}  // namespace zorvane::rtps::task::user_traffic
