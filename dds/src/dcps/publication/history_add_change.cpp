// Adding a change to a writer history: the instance limit, room under the depth and resource
// limits (eviction, or a wait for an acknowledgement), storing and the hand-over.

#include <algorithm>
#include <limits>

#include "common/clock.hpp"
#include "dcps/publication/data_writer_history.hpp"

namespace zorvane::dcps::publication {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using infrastructure::fail_with;
using types::RtpsTime;

namespace {

RtpsTime order_key(const CacheChange& change) {
  if (change.source_timestamp) return *change.source_timestamp;
  if (change.reception_timestamp) return *change.reception_timestamp;
  return RtpsTime{0, 0};
}

}  // namespace

DdsResult<DataWriterHistory::Room> DataWriterHistory::make_room(const SharedCacheChange& change) {
  const types::InstanceHandle& handle = change->instance_handle;
  // A keyless history records no instance.
  InstanceEntries* entries = nullptr;
  if (last_instance_ != nullptr && last_instance_->first == handle) {
    entries = &last_instance_->second;
  } else if (has_key_) {
    if (const auto entry = instances_.find(handle); entry != instances_.end()) {
      last_instance_ = &*entry;
      entries = &entry->second;
    }
  }
  const bool known = entries != nullptr;
  if (has_key_ && !known &&
      instances_.size() >= static_cast<std::size_t>(std::max(max_instances_, 0))) {
    return fail(DdsError::Kind::OutOfResources);
  }
  const bool history_full = changes_.size() >= static_cast<std::size_t>(std::max(max_samples_, 0));
  bool own_limit = false;
  if (handle.is_nil()) {
    own_limit = history_full;
  } else if (known) {
    // Every removal takes its entry out too, so the entries are the instance's changes.
    own_limit = entries->size() >= static_cast<std::size_t>(std::max(max_samples_per_instance_, 0));
  }
  if (!own_limit && !history_full) return Room{nullptr, Room::Candidates::None, entries};

  // Every check comes before the removal, so that a refused change removes nothing. Nothing
  // here walks the history while it is numbered in order: a full keep-all writer looks on
  // every write.
  SharedCacheChange victim;
  if (own_limit) {
    // The change's own instance is full: it gives up its oldest change, or, kept whole, waits
    // for one that every reader acknowledged. A keyless type has one instance: the history.
    if (reliable_ && keep_all_) {
      return Room{nullptr, has_key_ ? Room::Candidates::Instance : Room::Candidates::History,
                  entries};
    }
    if (reliable_ && has_key_ && handle.is_nil()) return fail(DdsError::Kind::BadParameter);
    if (has_key_) {
      victim = entries ? lowest_numbered(*entries) : nullptr;
    } else if (!changes_.empty()) {
      victim = changes_.front();
    }
    if (!victim) {
      return fail_with(reliable_ && has_key_ ? "No changes found in instance to remove"
                                             : "No changes found to remove");
    }
  } else if (!reliable_) {
    if (changes_.empty()) return fail_with("No changes found to remove");
    victim = changes_.front();
  } else {
    // The history is full and the change's instance is not: an instance holding more than
    // one change gives one up, so that no instance loses its last.
    bool any = false;
    if (has_key_) {
      for (const auto& [instance, listed] : instances_) {
        if (listed.size() < 2) continue;
        any = true;
        if (keep_all_) break;
        const SharedCacheChange lowest = lowest_numbered(listed);
        if (!victim || lowest->sequence_number < victim->sequence_number) victim = lowest;
      }
    } else {
      any = !changes_.empty();
      if (any && !keep_all_) victim = lowest_numbered_change();
    }
    if (!any) return fail(DdsError::Kind::OutOfResources);
    if (keep_all_) {
      return Room{nullptr, has_key_ ? Room::Candidates::Shared : Room::Candidates::History,
                  entries};
    }
  }
  if (reliable_) {
    // A reliable writer's RTPS side must keep acknowledgements, as the waits above need.
    if (!rtps_side_) return fail_with("Failed to upgrade rtps writer weak");
    if (auto stateful = rtps_side_->keeps_acknowledgements(); !stateful) {
      return tl::unexpected(stateful.error());
    }
  }
  if (auto removed = remove_change(victim); !removed) return tl::unexpected(removed.error());
  return Room{std::move(victim), Room::Candidates::None, entries};
}

DdsResult<void> DataWriterHistory::pass_through(SharedCacheChange change) {
  if (!rtps_side_) return fail_with("Failed to upgrade rtps writer weak");
  if (auto pushed = rtps_side_->push(change); !pushed) return pushed;
  if (auto pulled = rtps_side_->pull(change); !pulled) return pulled;
  recycle(std::move(change));
  return {};
}

DdsResult<void> DataWriterHistory::store(SharedCacheChange change, bool tracked,
                                         InstanceEntries* entries) {
  if (has_key_) {
    (entries ? *entries : instances_[change->instance_handle])
        .push_back(InstanceEntry{change->sequence_number, change.get()});
  }
  if (tracked) {
    // After every change stamped no later, so equal stamps keep their write order.
    const RtpsTime key = order_key(*change);
    const auto view = changes_.view();
    const auto at = std::ranges::upper_bound(
        view, key, {}, [](const SharedCacheChange& c) { return order_key(*c); });
    changes_.insert(static_cast<std::size_t>(at - view.begin()), change);
  } else {
    changes_.push_back(change);
  }
  if (!rtps_side_) return fail_with("Failed to upgrade rtps writer weak");
  return rtps_side_->push(std::move(change));
}

namespace {

// The steps of `add_change`, entered with the history held by `history`.
DdsResult<void> add_held(HistoryCell& cell, HistoryCell::Guard history, SharedCacheChange change) {
  std::optional<std::chrono::nanoseconds> deadline;
  bool asked = false;
  for (;;) {
    if (history->write_through()) return history->pass_through(std::move(change));
    const bool tracked = history->track_lifespan(*change);
    auto room = history->make_room(change);
    if (!room) return tl::unexpected(room.error());
    if (room->wait_for != DataWriterHistory::Room::Candidates::None) {
      const std::shared_ptr<AckSignal> signal = history->ack_signal();
      const std::uint64_t seen = signal->generation();
      auto acked = history->find_acknowledged(*room);
      if (!acked) return tl::unexpected(acked.error());
      if (!*acked) {
        const auto now = common::clock().monotonic();
        if (!deadline) {
          const auto& blocking = history->max_blocking_time();
          auto span = infrastructure::Duration::to_std(blocking);
          deadline = blocking.is_infinite() ? std::chrono::nanoseconds::max()
                                            : now + (span ? *span : std::chrono::nanoseconds{0});
        }
        if (!history->has_candidates(*room) || now >= *deadline) {
          return fail(DdsError::Kind::OutOfResources);
        }
        // Once per write: the readers answer now rather than at their next heartbeat.
        if (!asked) history->request_acknowledgement();
        asked = true;
        // The history is let go while waiting: acknowledgements remove changes through it,
        // lifespan expiry too, and other writes go on; everything is decided afresh after.
        history.unlock();
        signal->wait(seen, *deadline);
        history = cell.lock();
        continue;
      }
      if (auto removed = history->remove_change(*acked); !removed) return removed;
      room->removed = std::move(*acked);
    }
    if (room->removed) history->recycle(std::move(room->removed));
    return history->store(std::move(change), tracked, room->entries);
  }
}

// Shared from the history's pool under the same hold of the mutex as the adding.
template <class Change>
DdsResult<void> add_shared_there(HistoryCell& cell, Change&& change) {
  auto history = cell.lock();
  SharedCacheChange shared = history->share_change(std::forward<Change>(change));
  return add_held(cell, std::move(history), std::move(shared));
}

}  // namespace

DdsResult<void> add_change(HistoryCell& cell, SharedCacheChange change) {
  return add_held(cell, cell.lock(), std::move(change));
}

DdsResult<void> add_new_change(HistoryCell& cell, CacheChange&& change) {
  return add_shared_there(cell, std::move(change));
}

DdsResult<void> add_new_change(HistoryCell& cell, rtps::entities::history::PooledChange&& change) {
  return add_shared_there(cell, std::move(change));
}

}  // namespace zorvane::dcps::publication
