// Adding a received change: every test that can refuse it runs before anything is changed,
// so a refused change leaves the instance states and the counts as they were, and the writers
// too, but for a non-owner under exclusive ownership, which is recorded as a writer. The
// time-based filter comes before the limits: what it holds back (its writer recorded as well)
// is refused for now, and a dispose or unregistration drops a held-back sample even when the
// limits then refuse it.

#include "dcps/subscription/data_reader_history.hpp"
#include "dcps/subscription/reader_history_owner.hpp"

namespace zorvane::dcps::subscription {

namespace {

using infrastructure::InstanceStateKind;
using rtps::entities::history::ChangeKind;

DataReaderAddResult refused() { return {.refused = true, .no_room = false, .evicted = nullptr}; }

bool is_alive_kind(ChangeKind kind) {
  return kind == ChangeKind::Alive || kind == ChangeKind::AliveFiltered;
}

bool unregisters(ChangeKind kind) {
  return kind == ChangeKind::NotAliveUnregistered ||
         kind == ChangeKind::NotAliveDisposedUnregistered;
}

}  // namespace

bool DataReaderHistory::owns_after(const InstanceRecord* record, const types::Guid& writer,
                                   std::int32_t strength) {
  return !record || record->writers.would_own(writer, strength);
}

DdsResult<DataReaderAddResult> DataReaderHistory::add_change(const SharedCacheChange& change,
                                                             bool apply_filters) {
  const auto owner = owner_.lock();
  if (!owner) return infrastructure::fail_with("DataReader has been dropped");
  // A held-back sample delivered later passed the content filter on arrival.
  const bool redelivered = redelivered_ && redelivered_->first == change->writer_guid &&
                           redelivered_->second == change->sequence_number;
  if (redelivered) redelivered_.reset();
  if (content_filter_ && !redelivered && !owner->content_filter_callback(*change)) {
    return refused();
  }

  const InstanceHandle handle = change->instance_handle;
  const types::Guid writer = change->writer_guid;
  const std::int32_t strength = change->writer_ownership_strength.value_or(0);
  const ChangeKind kind = change->kind;
  // An unregistration is taken from any writer: it only takes that writer away.
  const bool unregister_only = kind == ChangeKind::NotAliveUnregistered;
  InstanceRecord* record = table_.find(handle);
  if (exclusive_ && !unregister_only && !owns_after(record, writer, strength)) {
    // Still a live writer of the instance: it counts for NO_WRITERS, and it is next in line
    // when the owner gives the instance up.
    table_.edit(handle, *record, [&](InstanceRecord& r) { r.writers.insert({writer, strength}); });
    return refused();
  }

  if (record && record->holds(writer, change->sequence_number)) return refused();
  const AddTerms terms = owner->add_terms();
  // Held back by the time-based filter: refused for the cache, which keeps only stored changes.
  if (apply_filters && holds_back(terms.minimum_separation, change, record)) return refused();

  auto room = plan_room(handle, record, *change);
  if (!room) return tl::unexpected(std::move(room.error()));
  switch (room->verdict) {
    case RoomPlan::Verdict::Reject:
      report_sample_rejected(room->reason, handle);
      return DataReaderAddResult{.refused = true, .no_room = true, .evicted = nullptr};
    case RoomPlan::Verdict::TooOld:
      return refused();
    case RoomPlan::Verdict::Fits:
    case RoomPlan::Verdict::Evict:
      break;
  }

  // An alive change of an instance settled since the reader's last unsettling move would find
  // it ALIVE with its key: the state machine is not asked then.
  const bool settled = record && terms.settled_epoch != 0 && is_alive_kind(kind) &&
                       record->settled_epoch == terms.settled_epoch;
  if (!unregister_only && !settled) {
    const InstanceStateKind state = is_alive_kind(kind)
                                        ? InstanceStateKind::ALIVE_INSTANCE_STATE
                                        : InstanceStateKind::NOT_ALIVE_DISPOSED_INSTANCE_STATE;
    if (auto updated = owner->update_instance_state(handle, state, change.get()); !updated) {
      return tl::unexpected(std::move(updated.error()));
    }
  }

  // A new instance's idle predecessor goes first (it is never this instance).
  if (room->idle_to_free) remove_instance(*room->idle_to_free);
  InstanceRecord& instance = record ? *record : table_.record_of(handle);
  // Left ALIVE with its key learnt by the alive change just passed; a dispose moved the count.
  if (!unregister_only && is_alive_kind(kind)) instance.settled_epoch = terms.settled_epoch;
  // A known writer of an instance whose liveness stays is the rule: nothing to record then.
  const bool alive = unregister_only ? instance.alive : is_alive_kind(kind);
  if (!record || instance.alive != alive || !instance.writers.contains(writer)) {
    table_.edit(handle, instance, [&](InstanceRecord& r) {
      r.writers.insert({writer, strength});
      r.alive = alive;
    });
  }
  // The writer is in the set now, so evicting the instance's last change cannot drop it.
  if (room->victim) take_out(*room->victim, true);
  if (unregisters(kind)) {
    if (auto left = writer_leaves(*owner, handle, instance, writer, true, false); !left) {
      return tl::unexpected(std::move(left.error()));
    }
  }
  insert_change(terms.lifespan_reference, instance, change);
  return DataReaderAddResult{
      .refused = false, .no_room = false, .evicted = std::move(room->victim)};
}

void DataReaderHistory::insert_change(LifespanReferenceQosPolicyKind reference,
                                      InstanceRecord& record, const SharedCacheChange& change) {
  follow_lifespan_reference(reference);
  table_.insert(record, change);
  // Most changes carry no lifespan: the index is not asked about them.
  if (!change->lifespan_duration || change->lifespan_duration->is_infinite()) return;
  if (const auto entry = expiries_.add(*change)) supervise_lifespan(*change, *entry);
}

}  // namespace zorvane::dcps::subscription
