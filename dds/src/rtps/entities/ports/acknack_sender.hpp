#pragma once

#include <cstdint>
#include <vector>

#include "types/guid.hpp"
#include "types/locator.hpp"
#include "types/number_set.hpp"
#include "types/rtps_time.hpp"

namespace zorvane::rtps::entities::ports {

// An ACKNACK a reliable reader wants sent to one matched writer in answer to a HEARTBEAT.
struct AcknackRequest {
  types::Guid reader_guid;
  types::Guid writer_guid;
  // Where the writer is reached: its unicast locators, else its multicast ones. Empty when
  // `response_delay` is not zero: the delayed answer is built from the proxy when it is due.
  std::vector<types::Locator> unicast_locator_list;
  std::vector<types::Locator> multicast_locator_list;
  // Base: the lowest number not yet received; members: the missing numbers from it.
  types::SequenceNumberSet reader_sn_state;
  // The writer proxy's ACKNACK count, already advanced for this message (the first is 1).
  std::uint32_t count = 0;
  // The reader's heartbeat response delay: the message goes out once it has passed.
  types::RtpsDuration response_delay;
  // The next change expected was refused for want of room: the answer asking for it again
  // waits for the response delay, however the HEARTBEAT asked, so that a full reader and its
  // writer do not resend and refuse it in a loop.
  bool held_for_room = false;
};

// The part of the user-traffic logic that sends a reader's ACKNACKs. The reader calls it after
// it has released all of its own locks; the sender must not call back into the reader
// synchronously while holding locks of its own that the reader's callers could hold.
class AcknackSender {
 public:
  virtual ~AcknackSender() = default;

  // Sends (or schedules after `response_delay`) the ACKNACK. Never fails towards the reader:
  // a message that cannot be sent is recovered by the writer's next HEARTBEAT.
  virtual void send_acknack(AcknackRequest request) = 0;
};

}  // namespace zorvane::rtps::entities::ports
