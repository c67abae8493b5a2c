#pragma once

#include <map>
#include <optional>
#include <vector>

#include "rtps/entities/history/cache_change.hpp"
#include "types/guid.hpp"
#include "types/sequence_number.hpp"

namespace zorvane::rtps::entities::history {

// The changes of one writer's open coherent set, held back until the set is complete.
struct PendingCoherentSet {
  // The set's `coherent_set` value: the number of its first change.
  types::SequenceNumber set_start_sn;
  // In arrival order, not yet shared.
  std::vector<CacheChange> changes;
};

using PendingCoherentSets = std::map<types::Guid, PendingCoherentSet>;

// Closes `writer`'s set: takes it out of `pending` and answers all its changes when the first
// ones carry every number from `set_start_sn` up to, not including, `bound` (a bound at or
// below the start checks nothing). A gap answers nothing and the set is freed. The walk is
// bounded by the changes held, not by the numbers.
std::vector<CacheChange> release_pending_set(PendingCoherentSets& pending,
                                             const types::Guid& writer,
                                             types::SequenceNumber bound);

// The change's coherent set; nothing when it has none or carries the "unknown" number, which
// writers send outside sets.
std::optional<types::SequenceNumber> coherent_set_of(const CacheChange& change);

}  // namespace zorvane::rtps::entities::history
