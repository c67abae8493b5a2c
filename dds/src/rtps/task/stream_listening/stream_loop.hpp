#pragma once

// The loop of the stream listening thread over a TCP listener: accept connections (at most
// 256 at once, the oldest that has not sent a valid frame making room for a new one; only from
// the initial peers' addresses when undefined peers are not accepted),
// run the TLS server side, cut each connection's stream into frames and hand each frame on,
// and deliver the participant's own queued messages.

#include <functional>
#include <memory>

#include "common/ip_address.hpp"
#include "rtps/transport/io_error.hpp"
#include "serialize/shared_bytes.hpp"
#include "utils/threads/internal_thread.hpp"
#include "utils/threads/waker_cell.hpp"

namespace zorvane::rtps::transport::tcp {
class TcpStreamListener;
}

namespace zorvane::rtps::task::stream_listening {

inline constexpr int kStreamPollTimeoutMs = 100;
inline constexpr int kStreamPollEvents = 512;

using FrameHandler =
    std::function<void(const serialize::SharedBytes& bytes, const common::SocketAddress& source)>;

struct StreamLoop {
  // Where the loop publishes its waker; one already there is the one waited on.
  std::shared_ptr<utils::threads::WakerCell> waker_cell;
  // The stop request of the thread running the loop; null when the loop runs on its own.
  const utils::threads::StopToken* thread_stop = nullptr;
  // The participant's stop flag, read after every poll and before every queued message.
  std::function<bool()> stop_requested;
  // A frame whose first entity submessage involves a builtin endpoint, and every other frame
  // and every own queued message.
  FrameHandler discovery;
  FrameHandler user;
};

// Runs until the stop flag is seen (success) or the poll fails for another reason than an
// interruption (that error). Connection failures close only that connection, silently; frames
// completed before a failure are still handed on.
transport::IoResult<void> run_stream_loop(transport::tcp::TcpStreamListener& listener,
                                          const StreamLoop& loop);

}  // namespace zorvane::rtps::task::stream_listening
