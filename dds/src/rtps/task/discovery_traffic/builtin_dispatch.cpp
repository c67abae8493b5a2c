/*
 * Routes the entity submessages of one parsed message to a builtin protocol's handlers. The
 * participant's prefix is fetched first, then the message's destination is checked against it, and
 * only then are the submessages dispatched one by one until a handler fails.
 */
#include "rtps/task/discovery_traffic/builtin_dispatch.hpp"

#include <algorithm>

#include "rtps/task/discovery_traffic/spdp_traffic_internal.hpp"

namespace zorvane::rtps::task::discovery_traffic {

namespace {

bool addressed_to(const messages::MessageReceiver& receiver, const types::GuidPrefix& prefix) {
  const auto& submessages = receiver.message()->submessages;
  // Needed because the receiver's destination prefix alone does not tell whether an INFO_DST was
  // present; without one the comparison is skipped and the message accepted.
  const bool has_destination = std::any_of(
      submessages.begin(), submessages.end(), [](const messages::Submessage& submessage) {
        return submessage.header.submessage_id == messages::submessages::INFO_DST;
      });
  return !has_destination || receiver.state().dest_guid_prefix == prefix;
}

RtpsResult<void> dispatch_one(BuiltinSubmessageHandlers& handlers,
                              const messages::MessageReceiver& receiver,
                              const messages::EntitySubmessage& submessage) {
  const messages::RtpsMessage& message = *receiver.message();
  switch (submessage.kind) {
    case messages::EntitySubmessageKind::Heartbeat:
      return handlers.handle_heartbeat(message, submessage);
    case messages::EntitySubmessageKind::AckNack:
      return handlers.handle_acknack(message, submessage);
    case messages::EntitySubmessageKind::Data:
      // The unicast task passes on the whole message after its SPDP step, so this DATA still turns
      // up here and must not reach the SEDP or liveliness handlers.
      if (is_spdp_data(submessage)) return {};
      return handlers.handle_data(message, submessage, receiver);
    case messages::EntitySubmessageKind::Gap:
      return handlers.handle_gap(message, submessage);
    case messages::EntitySubmessageKind::DataFrag:
    case messages::EntitySubmessageKind::NackFrag:
    case messages::EntitySubmessageKind::HeartbeatFrag:
      return {};
  }
  return {};
}

}  // namespace

RtpsResult<void> process_sedp_unicast_message(BuiltinSubmessageHandlers& handlers,
                                              const messages::MessageReceiver& receiver) {
  auto prefix = handlers.participant_prefix();
  if (!prefix) return tl::unexpected(std::move(prefix.error()));
  if (receiver.message() == nullptr) return {};
  if (!addressed_to(receiver, *prefix)) {
    return rtps_fail(RtpsErrorCode::InvalidDestinationGuid, "INFO_DST is not me");
  }
  for (const auto& submessage : receiver.entity_submessages()) {
    // Earlier submessages keep their effect: if the DATA in HEARTBEAT, DATA, GAP fails, the
    // HEARTBEAT has been handled and the GAP is not.
    if (auto done = dispatch_one(handlers, receiver, submessage); !done) return done;
  }
  return {};
}

}  // namespace zorvane::rtps::task::discovery_traffic
