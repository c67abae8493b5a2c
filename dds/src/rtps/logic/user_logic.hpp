#pragma once

#include "rtps/rtps_error.hpp"

namespace zorvane::rtps::entities::history {
class WriterHistoryCache;
}
namespace zorvane::rtps::entities::writer {
class RtpsWriter;
}

namespace zorvane::rtps::logic {

// The participant's user-traffic logic, as the writer history cache calls it.
class UserLogic {
 public:
  virtual ~UserLogic() = default;

  // Sends the changes just added to `history` to every matched reader of `writer` and then
  // sends or schedules a HEARTBEAT. Called by the cache on the writing thread with `history`
  // locked: the logic reads `history` through this reference and must not lock it again.
  virtual RtpsResult<void> send_new_change(entities::writer::RtpsWriter& writer,
                                           entities::history::WriterHistoryCache& history) = 0;
};

}  // namespace zorvane::rtps::logic
