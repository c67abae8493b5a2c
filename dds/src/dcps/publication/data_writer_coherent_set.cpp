// Coherent sets of a data writer: tagging the changes written while its publisher has a set
// open, and the empty change that closes the writer's set.

#include <utility>

#include "dcps/publication/data_writer.hpp"
#include "dcps/publication/publisher.hpp"
#include "dcps/publication/write_time_internal.hpp"

namespace zorvane::dcps::publication {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using rtps::entities::history::ChangeKind;

void DataWriter::apply_coherent_set(CacheChange& change, const types::SequenceNumber& sn,
                                    const Publisher* held) {
  std::shared_ptr<Publisher> reached;
  if (held == nullptr) {
    reached = publisher_.lock();
    held = reached.get();
  }
  if (held == nullptr || !held->in_coherent_set()) return;
  auto start = coherent_set_start_.lock();
  if (!*start) *start = sn;
  change.presentation_info.coherent_set = **start;
}

DdsResult<void> DataWriter::end_coherent_set() {
  const std::optional<types::SequenceNumber> start =
      std::exchange(*coherent_set_start_.lock(), std::nullopt);
  if (!start) return {};
  if (is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  auto now = current_time();
  if (!now) return tl::unexpected(now.error());
  const types::RtpsTime stamp = now->sec < 0 ? types::TIME_INVALID : to_rtps_time(*now);
  CacheChange change = history_->lock()->take_change();
  // The closing change carries nothing, not even the set it closes: readers see a change
  // without the tag after the set's changes.
  auto published = publish_change(
      std::move(change), types::HANDLE_NIL, stamp, ChangeKind::Alive,
      [](std::vector<std::uint8_t>&) { return DdsResult<void>{}; }, false);
  if (!published) return tl::unexpected(published.error());
  return {};
}

}  // namespace zorvane::dcps::publication
