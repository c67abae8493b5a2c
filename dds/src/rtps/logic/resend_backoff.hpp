#pragma once

#include <cstdint>

namespace zorvane::rtps::logic {

// Which passes of a builtin resend timer send, for one remote participant. While the remote
// has never answered (no ACKNACK or HEARTBEAT from its builtin endpoints), the gap between
// sending passes doubles from one period up to `kMaxGap` periods; once it has answered, every
// pass sends, so a peer that answers sees the resends at their period. An announcement alone
// (which anyone can forge with any locators) thus costs a few datagrams a minute at most.
// Not thread-safe: one timer's passes run on the timer thread one after the other.
class ResendBackoff {
 public:
  // The ceiling of the gap, in periods (32 s at the 2 s period of the builtin writers).
  static constexpr std::uint32_t kMaxGap = 16;

  // One pass of the timer; true when it is to send. `answered`: whether the remote answered by
  // now.
  bool pass(bool answered);

 private:
  std::uint32_t passes_ = 0;
  std::uint32_t next_send_ = 1;
  std::uint32_t gap_ = 1;
};

}  // namespace zorvane::rtps::logic
