/*
 * Receives the participant's unicast discovery traffic and shares each message out among three
 * logics. After parsing and dropping its own messages, the task records the sender's address,
 * handles SPDP DATA if there is any, and then offers the message to SEDP and finally to writer
 * liveliness. The logics are fetched from the handlers for each message, so one installed after
 * the thread started is picked up.
 */
#include <algorithm>
#include <string_view>

#include "common/log.hpp"
#include "rtps/messages/message_receiver.hpp"
#include "rtps/task/discovery_traffic/builtin_dispatch.hpp"
#include "rtps/task/discovery_traffic/discovery_listening_tasks.hpp"
#include "rtps/task/discovery_traffic/listening_loop_internal.hpp"
#include "rtps/task/discovery_traffic/spdp_traffic_internal.hpp"

namespace zorvane::rtps::task::discovery_traffic {

namespace {

// The SPDP part of a unicast message; its failures are logged, not returned.
void handle_unicast_spdp(SpdpHandlers& spdp, builtin::data::SpdpReceived received,
                         const common::SocketAddress& source, const types::GuidPrefix& sender) {
  // The status is read first because a farewell must not be taken for a fresh announcement of the
  // same participant.
  if (auto participant = terminated_participant(received)) {
    if (auto done = spdp.handle_participant_termination(*participant, sender); !done) {
      ZORVANE_LOG_ERROR(kUnicastListeningTarget,
                        "Failed to handle participant termination message: {}",
                        done.error().to_string());
    }
    return;
  }
  if (auto done = spdp.handle_discovered_participant_data(std::move(received.data), source, sender);
      !done) {
    ZORVANE_LOG_ERROR(kUnicastListeningTarget, "[DiscoveryUnicast] Failed to handle SPDP data: {}",
                      done.error().to_string());
  }
}

}  // namespace

transport::IoResult<void> DiscoveryUnicastListeningTask::run(
    transport::TransportListener listener, const utils::threads::StopToken* thread_stop) const {
  DiscoveryHandlers& handlers = *context.handlers;
  // The participant must be there as the loop starts; later it is only asked for its flag.
  auto participant_present = [&handlers]() -> transport::IoResult<void> {
    // Tests whether the flag could be read, not its value: a participant already asked to stop
    // passes here, and the loop's own stop check deals with it.
    if (handlers.participant_stop_requested()) return {};
    return transport::io_fail(transport::IoErrorKind::Other, "Participant already dropped");
  };
  ListeningLoop loop;
  loop.waker_cell = context.waker_cell;
  loop.thread_stop = thread_stop;
  loop.stop_requested = [&handlers] {
    // Once the loop is running, a vanished participant makes this read fail, which counts as not
    // stopped; the thread then ends through its handle's stop request or a failed poll.
    return stop_flag_set(handlers.participant_stop_requested());
  };
  loop.before_first_poll = std::move(participant_present);
  // Its failures are the logic's own business; the thread goes on either way.
  loop.process = [this](const serialize::SharedBytes& bytes, const common::SocketAddress& source) {
    (void)process_message(bytes, source);
  };
  // The loop is passed by reference and its callbacks refer to the task and its handlers, so all
  // of them must outlive this call.
  return run_discovery_loop(std::move(listener), loop);
}

RtpsResult<void> DiscoveryUnicastListeningTask::process_message(
    const serialize::SharedBytes& bytes, const common::SocketAddress& source) const {
  messages::MessageReceiver receiver(context.guid_prefix, source);
  if (auto parsed = messages::parse_rtps_message(receiver, bytes); !parsed) {
    return tl::unexpected(std::move(parsed.error()));
  }
  const types::GuidPrefix sender = receiver.message()->guid_prefix;
  if (sender == context.guid_prefix) return {};
  // Done before any logic sees the message, so the address is already known to the handlers and is
  // kept even if one of them fails.
  context.handlers->record_source_address(sender, source);

  const auto entities = receiver.entity_submessages();
  if (std::any_of(entities.begin(), entities.end(), is_spdp_data)) {
    auto received = decode_spdp_data(receiver, context.domain_id);
    if (!received) return {};
    const auto spdp = context.handlers->spdp();
    if (!spdp) return rtps_fail(RtpsErrorCode::DataNotSet, "SpdpLogic is not initialized");
    handle_unicast_spdp(*spdp, std::move(*received), source, sender);
    // The rest of the message still goes to SEDP and writer liveliness.
    if (std::all_of(entities.begin(), entities.end(), is_spdp_data)) return {};
  }

  const auto sedp = context.handlers->sedp();
  if (!sedp) return rtps_fail(RtpsErrorCode::DataNotSet, "SedpLogic is not initialized");
  // SEDP goes first, and its failure keeps the message from writer liveliness.
  if (auto done = process_sedp_unicast_message(*sedp, receiver); !done) return done;
  // Unlike SEDP, this logic is optional, so an empty slot counts as success.
  if (const auto wlp = context.handlers->wlp()) return process_sedp_unicast_message(*wlp, receiver);
  return {};
}

}  // namespace zorvane::rtps::task::discovery_traffic
