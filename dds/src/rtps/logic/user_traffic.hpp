#pragma once

// One received message of user traffic, parsed and handed submessage by submessage to the
// participant's user logic, on the thread that received it.

#include <memory>

#include "common/ip_address.hpp"
#include "serialize/shared_bytes.hpp"
#include "types/guid_prefix.hpp"

namespace zorvane::rtps::entities::participant {
class RtpsParticipant;
}
namespace zorvane::utils::threads {
class WakerCell;
}

namespace zorvane::rtps::logic {

class UserLogic;

// What the receiving thread passes with every message.
struct UserTrafficProcessor {
  std::weak_ptr<entities::participant::RtpsParticipant> participant;
  std::shared_ptr<UserLogic> user_logic;
  std::shared_ptr<utils::threads::WakerCell> waker_cell;
  types::GuidPrefix guid_prefix{};
};

// Parses the message (a failure is logged "Failed to parse RTPS message from <source>") and
// calls the user logic's handler of each entity submessage in message order, with the
// receiver state at its position; a submessage whose INFO_DST names another participant is
// passed over. The first failing handler ends the message; its error is dropped.
void process_user_traffic_message(const UserTrafficProcessor& processor,
                                  const serialize::SharedBytes& bytes,
                                  const common::SocketAddress& source);

}  // namespace zorvane::rtps::logic
