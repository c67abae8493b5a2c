/*
 * Stores a writer's changes by sequence number and starts the sending of each new one. An add
 * checks that the history is of the right kind, stores the change and then calls the user logic,
 * which reads it back from this cache. A built-in history first drops the older change of the same
 * instance and, at its bound, one evictable change. Two indexes serve those steps, and `store` and
 * `erase` keep them in line with the stored changes, so entries should be removed through `erase`
 * alone.
 */
#include "rtps/entities/writer/writer_history_cache.hpp"

#include <utility>

#include "rtps/entities/ports/send_command.hpp"

namespace zorvane::rtps::entities::writer {
namespace {

bool is_keyed(const history::CacheChange& change) { return !change.instance_handle.is_nil(); }

// Disposals and keyless changes are what the bound may drop: a live keyed change is the only
// announcement of its instance.
bool is_evictable(const history::CacheChange& change) {
  return !is_keyed(change) || (change.kind != history::ChangeKind::Alive &&
                               change.kind != history::ChangeKind::AliveFiltered);
}

}  // namespace

// The mask keeps the upper four bits of the kind: 0xC2 gives 0xC0 and is built-in, 0x02 gives 0x00
// and is not.
WriterHistoryCache::WriterHistoryCache(std::weak_ptr<WriterHistoryOwner> owner,
                                       types::EntityId entity_id)
    : owner_(std::move(owner)),
      entity_id_(entity_id),
      builtin_((entity_id.entity_kind.value & 0xF0) == 0xC0) {}

bool WriterHistoryCache::is_builtin() const { return builtin_; }

RtpsResult<void> WriterHistoryCache::add_change(history::SharedCacheChange change,
                                                RtpsWriter& writer) {
  if (is_builtin()) {
    return rtps_fail(RtpsErrorCode::InvalidEntityKind,
                     "add_change must not be called on a built-in writer history");
  }
  // Storing comes first because the logic is handed this cache and looks for the change in it.
  store(std::move(change));
  return send_new_change(writer);
}

RtpsResult<void> WriterHistoryCache::add_change_builtin(history::SharedCacheChange change,
                                                        RtpsWriter& writer) {
  if (!is_builtin()) {
    return rtps_fail(RtpsErrorCode::InvalidEntityKind,
                     "add_change_builtin must not be called on a non-built-in writer history");
  }
  // Already superseded: its number is below the stored one, so the maximum stands.
  if (!replace_instance(*change)) return {};
  // Checked after the instance's older change is gone, so a replacement in a full history of 2000
  // leaves 1999 and evicts nothing.
  if (changes_.size() >= kMaxBuiltinChanges) evict_for_bound();
  store(std::move(change));
  return send_new_change(writer);
}

void WriterHistoryCache::remove_change(history::SharedCacheChange change, bool withdraw) {
  remove_each(std::span<const history::SharedCacheChange>(&change, 1),
              [withdraw](std::size_t) { return withdraw; });
}

// `withdraw` needs an entry for each change: its index is not checked.
void WriterHistoryCache::remove_changes(std::span<const history::SharedCacheChange> changes,
                                        const std::vector<bool>& withdraw) {
  remove_each(changes, [&withdraw](std::size_t i) { return bool(withdraw[i]); });
}

template <class Withdraw>
void WriterHistoryCache::remove_each(std::span<const history::SharedCacheChange> changes,
                                     Withdraw withdraw) {
  std::shared_ptr<ports::SendCommandQueue> sending;
  // The sending task is looked up at the first withdrawal and at most once per call, even when
  // there is none.
  bool sending_looked = false;
  auto it = changes_.end();
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const history::CacheChange& change = *changes[i];
    const types::SequenceNumber sn = change.sequence_number;
    // The entry after the last one erased is the next number of an acknowledged range.
    if (it == changes_.end() || it->first != sn) it = changes_.find(sn);
    // For stored numbers 5, 6, 7 only 5 is searched for; each erase then yields the next entry. A
    // number that isn't stored leaves the iterator at the end, so the next one is searched for
    // again.
    if (it != changes_.end()) it = erase(it);
    // The command is posted even when no change was stored under the number.
    if (!withdraw(i)) continue;
    if (!sending_looked) {
      sending_looked = true;
      if (auto owner = owner_.lock()) sending = owner->sending_handler();
    }
    if (sending) {
      sending->send_command({ports::ChangeRemoved{
          .valid = 1, .sequence_number = sn, .writer_id = change.writer_guid.entity_id}});
    }
  }
}

void WriterHistoryCache::store(history::SharedCacheChange change) {
  const types::SequenceNumber sn = change->sequence_number;
  // A new change is numbered above every stored one: it goes at the end, with nothing to
  // replace and no search.
  if (!changes_.empty() && !(changes_.back().first.value() < sn.value())) {
    // Goes through `erase` so that a built-in history also forgets the old change's index entries
    // before the new ones are written.
    if (const auto same = changes_.find(sn); same != changes_.end()) erase(same);
  }
  // The indexes read the change, so they are filled before it is moved into the store.
  if (builtin_) {
    if (is_keyed(*change)) latest_by_instance_[change->instance_handle] = sn;
    if (is_evictable(*change)) evictable_.insert(sn);
  }
  changes_.insert(sn, std::move(change));
  if (sn > max_sequence_number_) max_sequence_number_ = sn;
}

WriterHistoryCache::Changes::iterator WriterHistoryCache::erase(Changes::iterator it) {
  if (builtin_) {
    const history::CacheChange& stored = *it->second;
    // The instance's entry goes only if it names this very number, so removing an older change
    // can't hide a newer one. This runs before the change is erased, as `stored` refers into it.
    if (auto latest = latest_by_instance_.find(stored.instance_handle);
        latest != latest_by_instance_.end() && latest->second == it->first) {
      latest_by_instance_.erase(latest);
    }
    evictable_.erase(it->first);
  }
  return changes_.erase(it);
}

// With 7 stored for the instance, 9 erases 7 and goes on, 5 is refused, and another 7 goes on to
// `store`. The `find` result needs no check because `erase` keeps the index to numbers still
// stored.
bool WriterHistoryCache::replace_instance(const history::CacheChange& change) {
  if (!is_keyed(change)) return true;
  auto latest = latest_by_instance_.find(change.instance_handle);
  if (latest == latest_by_instance_.end()) return true;
  if (latest->second > change.sequence_number) return false;
  // The same number is replaced by `store` itself.
  if (latest->second < change.sequence_number) erase(changes_.find(latest->second));
  return true;
}

void WriterHistoryCache::evict_for_bound() {
  // With nothing but live keyed changes there is nothing to drop, and the history grows past the
  // bound.
  if (evictable_.empty()) return;
  // The set is ordered by number, so its first element is the oldest. No removed-change command is
  // posted for it.
  erase(changes_.find(*evictable_.begin()));
}

RtpsResult<void> WriterHistoryCache::send_new_change(RtpsWriter& writer) {
  auto owner = owner_.lock();
  // A missing participant or logic counts as success: the change is stored but not sent from here.
  if (!owner) return {};
  auto logic = owner->user_logic();
  if (!logic) return {};
  return logic->send_new_change_locked(writer, *this);
}

}  // namespace zorvane::rtps::entities::writer
