/*
 * Keeps a writer's changes by sequence number and passes news of them on through the participant.
 * User and builtin writers have separate add calls, each refusing the other kind, but both store
 * before they send, so the logic finds the change in the cache it is given.
 */
#include "rtps/entities/history/writer_history_cache.hpp"

#include <utility>

namespace zorvane::rtps::entities::history {

WriterHistoryCache::WriterHistoryCache(std::weak_ptr<WriterHistoryOwner> owner,
                                       common::EntityId entity_id)
    : owner_(std::move(owner)), entity_id_(entity_id) {}

bool WriterHistoryCache::is_builtin() const {
  // Only the high four bits count: 0xC2 gives 0xC0 and is builtin, 0x02 gives 0x00 and is not.
  return (entity_id_.entity_kind.value & 0xF0) == 0xC0;
}

RtpsResult<void> WriterHistoryCache::add_change(SharedCacheChange change,
                                                writer::RtpsWriter& writer) {
  if (is_builtin()) {
    return rtps_fail(RtpsErrorCode::InvalidEntityKind,
                     "add_change must not be called on a built-in writer history");
  }
  store(std::move(change));
  return send_new_change(writer);
}

RtpsResult<void> WriterHistoryCache::add_change_builtin(SharedCacheChange change,
                                                        writer::RtpsWriter& writer) {
  if (!is_builtin()) {
    return rtps_fail(RtpsErrorCode::InvalidEntityKind,
                     "add_change_builtin must not be called on a non-built-in writer history");
  }
  // Room is made before storing, so a full cache does not grow; unlike `remove_change`, this sends
  // no command.
  if (changes_.size() >= kMaxBuiltinChanges) changes_.erase(changes_.begin());
  store(std::move(change));
  return send_new_change(writer);
}

void WriterHistoryCache::remove_change(SharedCacheChange change) {
  changes_.erase(change->sequence_number);
  auto owner = owner_.lock();
  if (!owner) return;
  if (auto sending = owner->sending_handler()) {
    sending->send_command(
        task::removed_change_command({change->sequence_number, change->writer_guid.entity_id}));
  }
}

void WriterHistoryCache::store(SharedCacheChange change) {
  // Read before the move below empties `change`.
  const common::SequenceNumber sn = change->sequence_number;
  changes_.insert_or_assign(sn, std::move(change));
  // Only rises: after 5, a late 3 is stored but the maximum stays 5.
  if (sn > max_sequence_number_) max_sequence_number_ = sn;
}

RtpsResult<void> WriterHistoryCache::send_new_change(writer::RtpsWriter& writer) {
  auto owner = owner_.lock();
  if (!owner) return {};
  auto logic = owner->user_logic();
  if (!logic) return {};
  return logic->send_new_change(writer, *this);
}

}  // namespace zorvane::rtps::entities::history
