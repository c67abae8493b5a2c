#pragma once

#include "rtps/messages/message_receiver.hpp"
#include "rtps/rtps_error.hpp"
#include "rtps/task/discovery_traffic/discovery_handlers.hpp"

namespace zorvane::rtps::task::discovery_traffic {

// Hands the entity submessages of the receiver's parsed message, in message order, to one
// builtin protocol's handlers: HEARTBEAT, ACKNACK, DATA (with the receiver) and GAP;
// DATA_FRAG, NACK_FRAG and HEARTBEAT_FRAG are passed over, and so are DATA of the SPDP writer,
// which the SPDP handling took. The first failing handler ends the dispatch with its error.
// Fails before any handler with 302 when the participant is gone and with 109 "INFO_DST is not
// me" when the message has an INFO_DST that names another participant (a message without one
// is for every participant). Serves SEDP and, with the same rules, writer liveliness.
RtpsResult<void> process_sedp_unicast_message(BuiltinSubmessageHandlers& handlers,
                                              const messages::MessageReceiver& receiver);

}  // namespace zorvane::rtps::task::discovery_traffic
