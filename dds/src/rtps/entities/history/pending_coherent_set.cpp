/*
 * Decides whether the changes held back for one writer may be handed out as a whole, and tells
 * which set a change belongs to. Closing a set removes it from the map first and checks its
 * numbers afterwards.
 */
#include "rtps/entities/history/pending_coherent_set.hpp"

#include <cstdint>

namespace zorvane::rtps::entities::history {

std::vector<CacheChange> release_pending_set(PendingCoherentSets& pending,
                                             const types::Guid& writer,
                                             types::SequenceNumber bound) {
  auto found = pending.find(writer);
  if (found == pending.end()) return {};
  PendingCoherentSet set = std::move(found->second);
  pending.erase(found);
  if (bound <= set.set_start_sn) return std::move(set.changes);

  // Numbers checked; unsigned, as the distance can exceed the signed range.
  const std::uint64_t needed = static_cast<std::uint64_t>(bound.value()) -
                               static_cast<std::uint64_t>(set.set_start_sn.value());
  // With start 10 and bound 13, three changes are needed; if only two are held, the set ends here
  // without a walk.
  if (needed > set.changes.size()) return {};
  for (std::size_t k = 0; k < needed; ++k) {
    // Position counts as well as presence: from start 10, the second change must be 11, so 10, 12,
    // 11 fails just as a gap does.
    if (set.changes[k].sequence_number != set.set_start_sn + static_cast<std::int64_t>(k)) {
      return {};
    }
  }
  return std::move(set.changes);
}

std::optional<types::SequenceNumber> coherent_set_of(const CacheChange& change) {
  const auto& set = change.presentation_info.coherent_set;
  if (!set || *set == types::SEQUENCENUMBER_UNKNOWN) return std::nullopt;
  return set;
}

}  // namespace zorvane::rtps::entities::history
