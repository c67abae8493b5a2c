/*
 * Computes when changes expire and keeps the resulting entries in one ordered set per writer.
 * Adding and removing both derive the expiry afresh under the current reference, so a change must
 * reach removal with the timestamp and lifespan it was added with, or its entry is not found. The
 * queries read each set from its front, where the earliest expiry stands.
 */
#include "dcps/subscription/lifespan_index.hpp"

#include "dcps/publication/lifespan_timer.hpp"

namespace zorvane::dcps::subscription {

namespace types = zorvane::types;
using rtps::entities::history::CacheChange;

namespace {

// The first entry not due at `now`: expiries at or before now are due. Walks the due ones
// only.
template <class Set>
auto first_pending(const Set& entries, const types::RtpsTime& now) {
  // Stopping at the first later expiry is enough because entries compare by expiry before anything
  // else.
  auto it = entries.begin();
  while (it != entries.end() && it->expiry <= now) ++it;
  return it;
}

}  // namespace

std::optional<types::RtpsTime> LifespanIndex::expiry_of(const CacheChange& change,
                                                        LifespanReferenceQosPolicyKind reference) {
  if (!change.lifespan_duration || change.lifespan_duration->is_infinite()) return std::nullopt;
  const auto& stamp = reference == LifespanReferenceQosPolicyKind::ByReceptionTimestamp
                          ? change.reception_timestamp
                          : change.source_timestamp;
  if (!stamp) return std::nullopt;
  const types::RtpsTime expiry = publication::lifespan_expiry(*stamp, *change.lifespan_duration);
  if (expiry == types::TIME_INFINITE) return std::nullopt;
  return expiry;
}

void LifespanIndex::reset(LifespanReferenceQosPolicyKind reference) {
  reference_ = reference;
  // Entries computed under the old reference could no longer be found by `remove`, so none may
  // stay.
  by_writer_.clear();
}

std::optional<ExpiryEntry> LifespanIndex::add(const CacheChange& change) {
  const auto expiry = expiry_of(change, reference_);
  if (!expiry) return std::nullopt;
  ExpiryEntry entry{*expiry, change.sequence_number, change.instance_handle};
  by_writer_[change.writer_guid].insert(entry);
  return entry;
}

void LifespanIndex::remove(const CacheChange& change) {
  const auto expiry = expiry_of(change, reference_);
  if (!expiry) return;
  const auto writer = by_writer_.find(change.writer_guid);
  if (writer == by_writer_.end()) return;
  const auto entry =
      writer->second.find(ExpiryEntry{*expiry, change.sequence_number, change.instance_handle});
  // Erasing by iterator takes out a single entry; erasing by value would drop every equal one from
  // the multiset.
  if (entry != writer->second.end()) writer->second.erase(entry);
  // An emptied set must go too, since `empty()` looks only at whether the map has writers.
  if (writer->second.empty()) by_writer_.erase(writer);
}

std::vector<ExpiryEntry> LifespanIndex::due(const types::Guid& writer,
                                            const types::RtpsTime& now) const {
  const auto found = by_writer_.find(writer);
  if (found == by_writer_.end()) return {};
  // The entries are copied out, so the caller can remove changes from the index while walking the
  // result.
  return {found->second.begin(), first_pending(found->second, now)};
}

std::vector<std::pair<types::Guid, ExpiryEntry>> LifespanIndex::all_due(
    const types::RtpsTime& now) const {
  // Entries are in expiry order within a writer, but the writers follow the hash map's unspecified
  // order.
  std::vector<std::pair<types::Guid, ExpiryEntry>> result;
  for (const auto& [writer, entries] : by_writer_) {
    for (auto it = entries.begin(), end = first_pending(entries, now); it != end; ++it) {
      result.emplace_back(writer, *it);
    }
  }
  return result;
}

std::optional<types::RtpsTime> LifespanIndex::next_expiry(const types::Guid& writer,
                                                          const types::RtpsTime& now) const {
  const auto found = by_writer_.find(writer);
  if (found == by_writer_.end()) return std::nullopt;
  // Entries already due are skipped: with expiries 10, 20 and 30 and `now` at 20 this answers 30,
  // where `earliest` answers 10.
  const auto next = first_pending(found->second, now);
  if (next == found->second.end()) return std::nullopt;
  return next->expiry;
}

std::optional<types::RtpsTime> LifespanIndex::earliest(const types::Guid& writer) const {
  const auto found = by_writer_.find(writer);
  if (found == by_writer_.end() || found->second.empty()) return std::nullopt;
  return found->second.begin()->expiry;
}

bool LifespanIndex::expired(const CacheChange& change, const types::RtpsTime& now) const {
  const auto expiry = expiry_of(change, reference_);
  // An expiry equal to `now` counts as expired, the same bound `first_pending` uses.
  return expiry && *expiry <= now;
}

}  // namespace zorvane::dcps::subscription
