/*
 * Counts timer passes and picks the ones that send.
 */
#include "rtps/logic/resend_backoff.hpp"

#include <algorithm>

namespace zorvane::rtps::logic {

bool ResendBackoff::pass(bool answered) {
  ++passes_;
  if (answered) {
    gap_ = 1;
    next_send_ = passes_ + 1;
    return true;
  }
  if (passes_ < next_send_) return false;
  // Unanswered, passes 1, 3, 7, 15, 31 and 47 send: the gap grows 2, 4, 8, 16, then stays.
  gap_ = std::min(gap_ * 2, kMaxGap);
  next_send_ = passes_ + gap_;
  return true;
}

}  // namespace zorvane::rtps::logic
