#pragma once

// The two discovery listening threads' tasks: the multicast one receives the domain's
// discovery group (SPDP announcements and farewells), the unicast one the participant's
// metatraffic unicast port (SPDP sent to this participant, SEDP and writer liveliness). Each is
// used by its thread alone.

#include <cstdint>
#include <memory>
#include <string_view>

#include "common/ip_address.hpp"
#include "rtps/rtps_error.hpp"
#include "rtps/task/discovery_traffic/discovery_handlers.hpp"
#include "rtps/transport/io_error.hpp"
#include "rtps/transport/transport_listener.hpp"
#include "serialize/shared_bytes.hpp"
#include "types/guid_prefix.hpp"
#include "utils/threads/internal_thread.hpp"
#include "utils/threads/waker_cell.hpp"

namespace zorvane::rtps::task::discovery_traffic {

// The names and log targets of the two threads.
inline constexpr std::string_view kMulticastListeningThreadName =
    "discovery_traffic_multicast_listening";
inline constexpr std::string_view kUnicastListeningThreadName =
    "discovery_traffic_unicast_listening";
inline constexpr std::string_view kMulticastListeningTarget =
    "zorvane::rtps::task::discovery_traffic::discovery_multicast_listening_task";
inline constexpr std::string_view kUnicastListeningTarget =
    "zorvane::rtps::task::discovery_traffic::discovery_unicast_listening_task";

// What either task works with.
struct DiscoveryTaskContext {
  std::shared_ptr<DiscoveryHandlers> handlers{};
  // Where the loop publishes its wake-up event; shared with the owner that wakes the thread at
  // shutdown. An event already there is the one waited on.
  std::shared_ptr<utils::threads::WakerCell> waker_cell{};
  // The local participant's: messages with it in their header are its own.
  types::GuidPrefix guid_prefix{};
  // The domain SPDP data is read for.
  std::uint32_t domain_id = 0;
};

// Both `run`s receive and process the datagrams of `listener` (the UDP form; the others are
// fatal faults) until the stop flag is seen, read after every poll and before every datagram,
// or `thread_stop` is requested: success then. A poll that fails for another reason than an
// interruption ends them with its error.
struct DiscoveryMulticastListeningTask {
  DiscoveryTaskContext context;

  // Reads the stop flag through the SPDP logic (a failed read counts as not stopped), whose
  // absence is a fatal fault.
  transport::IoResult<void> run(transport::TransportListener listener,
                                const utils::threads::StopToken* thread_stop = nullptr) const;

  // One datagram of the group: the own announcement and SPDP data of anything but a
  // participant are dropped silently; a farewell goes to the termination handler, other data
  // to the discovered-participant handler. What cannot be read as SPDP data is logged
  // "Failed to parse RTPS message from <source>", a failed handler with its error.
  void process_datagram(const serialize::SharedBytes& bytes,
                        const common::SocketAddress& source) const;
};

struct DiscoveryUnicastListeningTask {
  DiscoveryTaskContext context;

  // Reads the participant's stop flag directly; ends at once with `Other` "Participant already
  // dropped" when the participant is gone as it starts. The result of each datagram's
  // processing is dropped.
  transport::IoResult<void> run(transport::TransportListener listener,
                                const utils::threads::StopToken* thread_stop = nullptr) const;

  // One datagram of the unicast port from `source`. The own messages are passed over. The
  // source address is recorded for the sender's prefix. SPDP DATA goes to the SPDP handlers
  // (a farewell to the termination handler; failures logged); every other entity submessage,
  // also of a message that carried SPDP DATA, goes to the SEDP handlers and then, when the
  // writer-liveliness logic is set up, to its handlers. The parse error, 202 when a logic
  // needed is not set, or the first failing handler's error.
  RtpsResult<void> process_message(const serialize::SharedBytes& bytes,
                                   const common::SocketAddress& source) const;
};

}  // namespace zorvane::rtps::task::discovery_traffic
