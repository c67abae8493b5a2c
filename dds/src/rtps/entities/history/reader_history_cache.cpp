/*
 * Routes received changes to the data reader's history, holding back those of an open coherent set
 * until a later change of the same writer closes it. `add_to` makes the choice, while `add_change`
 * and `add_change_to` wrap it and keep partial results from the caller on failure. A set is closed
 * by an end marker, by a change outside any set or by a change of a different set. Changes travel
 * to delivery as `Incoming` pointers, so their owner must outlive that call.
 */
#include "rtps/entities/history/reader_history_cache.hpp"

#include <algorithm>
#include <utility>

namespace zorvane::rtps::entities::history {
namespace {

ChangeKey key_of(const CacheChange& change) { return {change.writer_guid, change.sequence_number}; }

// An alive change without payload outside any set closes its writer's set.
bool is_end_of_set(const CacheChange& change) {
  return !coherent_set_of(change) && change.kind == ChangeKind::Alive &&
         change.data_payload.empty();
}

}  // namespace

ReaderHistoryCache::ReaderHistoryCache(types::EntityId owner_id)
    : owner_id_(owner_id),
      pool_(CacheChangePool::with_cap(kMaxIdleChanges)),
      coherent_pending_cap_(kDefaultCoherentSetCap) {}

// The mask keeps the upper four bits: 0xC7 gives 0xC0 and counts as built-in, 0x07 gives 0 and
// does not.
bool ReaderHistoryCache::is_builtin() const { return (owner_id_.entity_kind.value & 0xF0) == 0xC0; }

void ReaderHistoryCache::set_datareader_cache(std::weak_ptr<DataReaderHistoryCell> history) {
  datareader_cache_ = std::move(history);
  auto cell = datareader_cache_->lock();
  // When the history has expired, the pool and the cap stay as they were.
  if (!cell) return;
  const std::int32_t max_samples = (*cell->lock())->max_samples();
  // A limit of -1 becomes 0, giving a pool capacity of 0 and the default set cap; 5000 gives a
  // pool capacity of 1024 and a set cap of 5000.
  const auto limit = static_cast<std::size_t>(std::max<std::int32_t>(max_samples, 0));
  pool_ = CacheChangePool::with_cap(std::min(limit, kMaxIdleChanges));
  coherent_pending_cap_ = max_samples >= 1 ? limit : kDefaultCoherentSetCap;
}

RtpsResult<std::vector<SharedCacheChange>> ReaderHistoryCache::add_change(CacheChange change,
                                                                          bool apply_filters) {
  AcceptedChanges accepted;
  if (auto added = add_change_to(std::move(change), apply_filters, accepted); !added) {
    return tl::unexpected(std::move(added.error()));
  }
  return std::vector<SharedCacheChange>(accepted.begin(), accepted.end());
}

RtpsResult<void> ReaderHistoryCache::add_change_to(CacheChange&& change, bool apply_filters,
                                                   AcceptedChanges& accepted) {
  // Entries already present belong to earlier calls: with 3 on entry, a failure cuts the list back
  // to 3.
  const std::size_t before = accepted.size();
  refused_from_.reset();
  auto added = add_to(std::move(change), apply_filters, accepted);
  if (!added) {
    // The caller hears of none of this call's changes, as with `add_change`.
    for (std::size_t i = before; i < accepted.size(); ++i) accepted[i].reset();
    accepted.resize(before);
  }
  return added;
}

RtpsResult<void> ReaderHistoryCache::add_to(CacheChange&& change, bool apply_filters,
                                            AcceptedChanges& accepted) {
  const types::Guid writer = change.writer_guid;
  const types::SequenceNumber sn = change.sequence_number;
  std::shared_ptr<DataReaderHistoryCell> cell;
  if (datareader_cache_) cell = datareader_cache_->lock();
  if (is_end_of_set(change)) {
    // The marker itself is not delivered; its number only serves as the bound. With a set starting
    // at 10 and a marker 13, the changes 10 to 12 must be there. This comes before the coherent
    // access test, so a marker is dropped for readers without coherent access too.
    Released released = release(writer, sn);
    return deliver(cell.get(), released.batch, accepted);
  }
  // Without a live history no set is opened, and a change that belongs to one goes on singly.
  if (!cell) {
    Incoming single{&change, apply_filters};
    return deliver(nullptr, {&single, 1}, accepted);
  }
  auto locked = cell->lock();
  DataReaderHistory& history = **locked;
  // A change the data reader's history hands back (a sample it held back) was past its
  // writer's coherent sets when it first came: it neither joins nor closes the open one.
  const bool coherent = apply_filters && history.is_coherent_access();
  if (!coherent) {
    Incoming single{&change, apply_filters};
    return deliver_to(history, {&single, 1}, accepted);
  }

  Released batch;
  if (const auto set = coherent_set_of(change)) {
    auto open = coherent_pending_.find(writer);
    // The change that ends a set is its bound, as the marker is: every number below it,
    // the set's last one included, must be there.
    if (open != coherent_pending_.end() && open->second.set_start_sn != *set) {
      batch = release(writer, sn);
    }
    return hold_back(history, std::move(change), *set, std::move(batch), accepted);
  }
  batch = release(writer, sn);
  // The released set goes ahead of the change that closed it, in the same batch. If the set had a
  // gap, this change goes alone.
  batch.batch.push_back({&change, apply_filters});
  return deliver_to(history, batch.batch, accepted);
}

RtpsResult<void> ReaderHistoryCache::hold_back(DataReaderHistory& history, CacheChange&& change,
                                               types::SequenceNumber set, Released released,
                                               AcceptedChanges& accepted) {
  // Copied because `change` is moved into the set before the writer is needed again.
  const types::Guid writer = change.writer_guid;
  // An entry already open is left as it is: `add_to` has released one with a different start by
  // now, so `set` matters only for a new entry.
  auto& pending = coherent_pending_.try_emplace(writer, PendingCoherentSet{set, {}}).first->second;
  pending.changes.push_back(std::move(change));
  // An outgrown set could never be delivered whole.
  if (pending.changes.size() > coherent_pending_cap_) coherent_pending_.erase(writer);
  // Delivers the previous set when this change closed one; the batch is empty otherwise. The new
  // change is already held by then.
  return deliver_to(history, released.batch, accepted);
}

ReaderHistoryCache::Released ReaderHistoryCache::release(const types::Guid& writer,
                                                         types::SequenceNumber bound) {
  Released released{release_pending_set(coherent_pending_, writer, bound), {}};
  // The extra place is for the closing change that `add_to` may append.
  released.batch.reserve(released.changes.size() + 1);
  // The pointers survive a move of `Released`, since a moved vector hands over its storage, but
  // not a copy or growth of `changes`. Held changes came in with filters on and are handed on with
  // them off.
  for (CacheChange& change : released.changes) released.batch.push_back({&change, false});
  return released;
}

std::vector<SharedCacheChange> ReaderHistoryCache::add_builtin_change(
    common::Mutexed<ReaderHistoryCache>& cell, const BuiltinReception& reception,
    const std::array<std::uint8_t, 16>& key, ChangeKind kind) {
  auto cache = cell.lock();
  CacheChange change = cache->pool_.take_change();
  change.reset(kind, reception.writer_guid, types::InstanceHandle{key, true}, reception.writer_sn,
               reception.source_timestamp);
  // The bytes are copied, so `reception.data` need only live for this call.
  change.data_mut().assign(reception.data.begin(), reception.data.end());
  auto accepted = cache->add_change(std::move(change), false);
  // A failure looks the same to the caller as a refusal: an empty result.
  if (!accepted) return {};
  return std::move(*accepted);
}

void ReaderHistoryCache::remove_change(SharedCacheChange change) {
  SharedCacheChange held = changes_.take(change.get());
  if (!held) {
    // The change must not be null, as a miss by address reads its key. This finds a separate
    // object with the same writer and number.
    const ChangeKey key = key_of(*change);
    held =
        changes_.take_first([&](const CacheChange& candidate) { return key_of(candidate) == key; });
  }
  pool_.return_change(std::move(held));
  pool_.return_change(std::move(change));
}

void ReaderHistoryCache::remove_changes(const std::set<ChangeKey>& keys) {
  // Each held change costs one lookup in `keys`, so a large set of keys does not multiply the
  // passes.
  changes_.take_all([&](const CacheChange& held) { return keys.contains(key_of(held)); },
                    [&](SharedCacheChange removed) { pool_.return_change(std::move(removed)); });
}

void ReaderHistoryCache::remove_held_changes(const std::vector<SharedCacheChange>& changes) {
  // Unlike `remove_change`, a miss does not fall back to a search by key, which would cost a full
  // pass for each change.
  for (const auto& change : changes) pool_.return_change(changes_.take(change.get()));
}

void ReaderHistoryCache::drop_pending_coherent_set(const types::Guid& writer) {
  // Erasing by key does nothing when the writer has no open set.
  coherent_pending_.erase(writer);
}

}  // namespace zorvane::rtps::entities::history
