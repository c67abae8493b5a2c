/*
 * Receives the datagrams of the discovery group and turns them into calls on the SPDP logic. The
 * loop calls back into the task for the stop check and for each datagram, which is parsed,
 * filtered by sender and entity kind, and then handled either as a farewell or as an announcement.
 * Failures in processing a datagram are logged here and do not end the loop.
 */
#include <cstdint>

#include "common/log.hpp"
#include "fatal.hpp"
#include "rtps/messages/message_receiver.hpp"
#include "rtps/task/discovery_traffic/discovery_listening_tasks.hpp"
#include "rtps/task/discovery_traffic/listening_loop_internal.hpp"
#include "rtps/task/discovery_traffic/spdp_traffic_internal.hpp"

namespace zorvane::rtps::task::discovery_traffic {

namespace {

constexpr std::uint8_t kParticipantEntityKind = 0xc1;

// The multicast thread serves SPDP alone, so it cannot run without the SPDP logic.
std::shared_ptr<SpdpHandlers> multicast_spdp(DiscoveryHandlers& handlers) {
  // Asked for anew at each stop check and each accepted datagram, so the slot must stay filled for
  // as long as the thread runs, not just at its start.
  auto spdp = handlers.spdp();
  if (!spdp) fatal("SpdpLogic is not initialized");
  return spdp;
}

void log_unreadable(const common::SocketAddress& source) {
  ZORVANE_LOG_ERROR(kMulticastListeningTarget, "Failed to parse RTPS message from {}",
                    common::to_string(source));
}

}  // namespace

transport::IoResult<void> DiscoveryMulticastListeningTask::run(
    transport::TransportListener listener, const utils::threads::StopToken* thread_stop) const {
  auto stop_requested = [this] {
    return stop_flag_set(multicast_spdp(*context.handlers)->stop_requested());
  };
  auto process = [this](const serialize::SharedBytes& bytes, const common::SocketAddress& source) {
    process_datagram(bytes, source);
  };
  // The null entry is the step before the first poll, which this thread does without; the unicast
  // task uses it to check that the participant is present.
  return run_discovery_loop(
      std::move(listener),
      {context.waker_cell, thread_stop, std::move(stop_requested), nullptr, std::move(process)});
}

void DiscoveryMulticastListeningTask::process_datagram(const serialize::SharedBytes& bytes,
                                                       const common::SocketAddress& source) const {
  messages::MessageReceiver receiver(context.guid_prefix, source);
  if (!messages::parse_rtps_message(receiver, bytes)) return log_unreadable(source);
  const types::GuidPrefix& sender = receiver.message()->guid_prefix;
  // Dropped before decoding, so the participant never discovers itself from its own announcement.
  if (sender == context.guid_prefix) return;
  auto received = decode_spdp_data(receiver, context.domain_id);
  // Also reached by a well-formed message without SPDP DATA, for which decoding yields nothing; it
  // is logged like a parse failure.
  if (!received) return log_unreadable(source);
  if (received->data.guid.entity_id.entity_kind.value != kParticipantEntityKind) return;

  const auto spdp = multicast_spdp(*context.handlers);
  // The farewell test must come before the announcement call, which moves the data out of the
  // received value.
  if (auto participant = terminated_participant(*received)) {
    if (auto done = spdp->handle_participant_termination(*participant, sender); !done) {
      ZORVANE_LOG_ERROR(kMulticastListeningTarget,
                        "Failed to handle participant termination message: {}",
                        done.error().to_string());
    }
    return;
  }
  auto done = spdp->handle_discovered_participant_data(std::move(received->data), source, sender);
  if (!done) {
    ZORVANE_LOG_ERROR(kMulticastListeningTarget, "Failed to handle discovered participant data: {}",
                      done.error().to_string());
  }
}

}  // namespace zorvane::rtps::task::discovery_traffic
