#pragma once

#include <span>

#include "rtps/entities/ports/send_command.hpp"
#include "rtps/rtps_error.hpp"
#include "types/guid.hpp"
#include "types/guid_prefix.hpp"

namespace zorvane::rtps::entities::writer {
class RtpsWriter;
class WriterHistoryCache;
}  // namespace zorvane::rtps::entities::writer

namespace zorvane::rtps::entities::ports {

// The participant's user-traffic logic, as the writer history cache and the sending task call
// it.
class UserLogic {
 public:
  virtual ~UserLogic() = default;

  // Sends the changes just added to `history` to every matched reader of `writer` and then
  // sends or schedules a HEARTBEAT. Called by the cache on the writing thread with `history`
  // locked (the writer cache's lock): the logic reads `history` through this reference and
  // must not lock it again.
  virtual RtpsResult<void> send_new_change_locked(writer::RtpsWriter& writer,
                                                  writer::WriterHistoryCache& history) = 0;

  // The ACKNACKs of one cycle of the sending task (its kind-10 commands, in posting order),
  // sent together: items to the same writer participant and locators share a message. A
  // failing item never stops the others; the first error that stops the sending is answered.
  virtual RtpsResult<void> send_acknacks(std::span<const SendAckNack> items) = 0;

  // The writer roads of the sending task, on its thread: a HEARTBEAT to one matched reader
  // (kind 6), the periodic HEARTBEAT of a writer (kind 7), the repair of the changes (kind 8)
  // and the resend of the fragments (kind 9) one reader asked for. A logic without reliable
  // writers has nothing to do.
  virtual RtpsResult<void> send_reader_heartbeat(const ReaderHeartbeat& /*command*/) { return {}; }
  virtual RtpsResult<void> send_writer_heartbeat(const WriterHeartbeat& /*command*/) { return {}; }
  virtual RtpsResult<void> repair_changes(const AckNackResponse& /*command*/) { return {}; }
  virtual RtpsResult<void> repair_fragments(const NackFragResponse& /*command*/) { return {}; }

  // The participant drops the logic's entries of endpoints and participants it lets go of. A
  // logic that keeps no entry of that kind has nothing to do.
  // A writer (local or remote) that is forgotten.
  virtual void forget_writer(const types::Guid& /*writer*/) {}
  // A local reader that is removed.
  virtual void forget_reader(const types::Guid& /*reader*/) {}
  // A remote participant that is removed.
  virtual void forget_participant(const types::GuidPrefix& /*participant*/) {}
};

}  // namespace zorvane::rtps::entities::ports
