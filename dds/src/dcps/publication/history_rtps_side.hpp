#pragma once

#include <memory>
#include <span>

#include "infrastructure/error.hpp"
#include "rtps/entities/history/cache_change.hpp"
#include "types/sequence_number.hpp"

namespace zorvane::rtps::entities::writer {
class RtpsWriter;
}

namespace zorvane::dcps::publication {

// What a writer history needs of its RTPS writer: hand a stored change to the writer's cache
// (which sends it), withdraw a removed one, and ask whether every reliable matched reader
// acknowledged a change. Tests give a history a fake of it; the data writer gives it
// `rtps_writer_side` once enabled. Implementations are shared and safe to call from any thread.
class HistoryRtpsSide {
 public:
  virtual ~HistoryRtpsSide() = default;
  // Error "Failed to upgrade rtps writer weak" once the RTPS writer is gone; a refusal of the
  // cache or of its first sending as Error "RTPS Error [<code>] <name>: <message>".
  virtual infrastructure::DdsResult<void> push(
      rtps::entities::history::SharedCacheChange change) = 0;
  // The same errors; the cache itself never refuses a removal.
  virtual infrastructure::DdsResult<void> pull(
      rtps::entities::history::SharedCacheChange change) = 0;
  // `pull` of each change in turn; a real writer's cache is locked once for all of them.
  virtual infrastructure::DdsResult<void> pull_all(
      std::span<const rtps::entities::history::SharedCacheChange> changes) {
    for (const auto& change : changes) {
      if (auto pulled = pull(change); !pulled) return pulled;
    }
    return {};
  }
  // Error "Failed to upgrade rtps writer weak", or Error "Failed to downcast to
  // StatefulWriter" for a writer that keeps no acknowledgements. Cumulative: true for a number
  // is true for every lower one at the same moment.
  virtual infrastructure::DdsResult<bool> acked_by_all(types::SequenceNumber sn) const = 0;
  // The errors of `acked_by_all`, without asking the readers of any number: a reliable
  // history checks it on every eviction.
  virtual infrastructure::DdsResult<void> keeps_acknowledgements() const {
    auto acked = acked_by_all(types::SequenceNumber{});
    if (!acked) return tl::unexpected(std::move(acked.error()));
    return {};
  }
  // A write is about to wait for an acknowledgement: the readers are asked for one at once.
  virtual void request_acknowledgement() {}
};

// The side of a real RTPS writer, held weakly: the history never keeps its writer alive.
std::shared_ptr<HistoryRtpsSide> rtps_writer_side(
    std::weak_ptr<rtps::entities::writer::RtpsWriter> writer);

}  // namespace zorvane::dcps::publication
