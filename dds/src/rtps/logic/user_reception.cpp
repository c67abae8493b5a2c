// The reader side of user traffic: DATA, GAP and HEARTBEAT of matched remote writers; and the
// ACKNACKs a local writer hears.

#include "rtps/logic/user_logic.hpp"

namespace zorvane::rtps::logic {

RtpsResult<void> UserLogic::handle_data(const MessageHeader&, const messages::submessages::Data&,
                                        const messages::ReceiverState&) {
  return {};
}

RtpsResult<void> UserLogic::handle_gap(const MessageHeader&, const messages::submessages::Gap&) {
  return {};
}

RtpsResult<void> UserLogic::handle_heartbeat(const MessageHeader&,
                                             const messages::submessages::SubmessageHeader&,
                                             const messages::submessages::Heartbeat&) {
  return {};
}

RtpsResult<void> UserLogic::handle_acknack(const MessageHeader&,
                                           const messages::submessages::SubmessageHeader&,
                                           const messages::submessages::AckNack&) {
  return {};
}

}  // namespace zorvane::rtps::logic
