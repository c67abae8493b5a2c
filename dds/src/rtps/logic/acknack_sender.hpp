#pragma once

#include <cstdint>
#include <vector>

#include "rtps/common/guid.hpp"
#include "rtps/common/locator.hpp"
#include "rtps/common/number_set.hpp"
#include "rtps/common/rtps_time.hpp"

namespace zorvane::rtps::logic {

// An ACKNACK a reliable reader wants sent to one matched writer in answer to a HEARTBEAT.
struct AcknackRequest {
  common::Guid reader_guid;
  common::Guid writer_guid;
  // Where the writer is reached: its unicast locators, else its multicast ones.
  std::vector<common::Locator> unicast_locator_list;
  std::vector<common::Locator> multicast_locator_list;
  // Base: the lowest number not yet received; members: the missing numbers from it.
  common::SequenceNumberSet reader_sn_state;
  // The writer proxy's ACKNACK count, already advanced for this message (the first is 1).
  std::uint32_t count = 0;
  // The reader's heartbeat response delay: the message goes out once it has passed.
  common::RtpsDuration response_delay;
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

}  // namespace zorvane::rtps::logic
