/*
 * Stores a data writer's changes in one list and, for keyed topics, also in a list per instance,
 * and finds which of them may leave. A removal takes a change out of these lists and then out of
 * the RTPS writer's cache through rtps_side_, so removals and acknowledgement queries fail while
 * that side is not set. When a list is numbered in order its front decides for the rest; otherwise
 * the whole list is searched. AckSignal lets a thread sleep until acknowledgements may have moved.
 * The lists have no lock of their own: callers reach them through the locked history cell.
 */
#include "dcps/publication/data_writer_history.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "common/clock.hpp"
#include "common/small_vector.hpp"

namespace zorvane::dcps::publication {

namespace qos = infrastructure::qos;
using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using infrastructure::fail_with;

// Read this before looking at the acknowledgements and pass it to wait as seen: a notify that
// falls between the look and the wait then makes wait return at once.
std::uint64_t AckSignal::generation() const { return generation_.load(); }

void AckSignal::notify() {
  // Sequentially consistent with the waiter's count and look: either the waiter sees the new
  // generation, or this sees the waiter and wakes it under the mutex it waits with.
  generation_.fetch_add(1);
  if (waiters_.load() == 0) return;
  { const std::lock_guard lock(mutex_); }
  // The empty hold of the mutex above matters: a waiter keeps the mutex from its check of the
  // generation until it sleeps, so this wake cannot fall between the two and be lost.
  changed_.notify_all();
}

// Returns on a new generation, at the deadline or after one kSlice, without saying which, so the
// caller must look again and compare the time itself. The deadline is a reading of the monotonic
// clock, not a duration.
void AckSignal::wait(std::uint64_t seen, std::chrono::nanoseconds until) const {
  waiters_.fetch_add(1);
  {
    std::unique_lock lock(mutex_);
    const auto now = common::clock().monotonic();
    // Checked under the mutex and after the waiter is counted. A deadline already passed returns
    // without sleeping, which also keeps until - now positive.
    if (generation_.load() == seen && now < until) {
      changed_.wait_for(lock, std::min<std::chrono::nanoseconds>(until - now, kSlice),
                        [&] { return generation_.load() != seen; });
    }
  }
  waiters_.fetch_sub(1);
}

DataWriterHistory::DataWriterHistory(const HistoryAttributes& a)
    : lifespan_timers_(std::make_shared<LifespanTimers>(a.timer_service)),
      max_blocking_time_(a.reliability.max_blocking_time),
      keep_all_(a.history.kind.is_keep_all()),
      reliable_(a.reliability.kind == qos::ReliabilityQosPolicyKind::Reliable),
      write_through_(a.durability == qos::DurabilityQosPolicyKind::Volatile &&
                     a.reliability.kind == qos::ReliabilityQosPolicyKind::BestEffort &&
                     a.history.kind.is_keep_all() && !a.history.strict),
      has_key_(a.has_key) {
  const auto limits = qos::HistoryLimits::from_qos(a.history.kind, a.resource_limits, a.has_key);
  max_samples_ = limits.max_samples;
  max_instances_ = limits.max_instances;
  max_samples_per_instance_ = limits.max_samples_per_instance;
  // The pool's cap follows max_samples_ within 0 to 1024: 200 stays 200, 5000 becomes 1024, and a
  // negative limit becomes 0 instead of a huge unsigned size.
  pool_ = std::make_shared<rtps::entities::history::CacheChangePool>(
      rtps::entities::history::CacheChangePool::with_cap(
          static_cast<std::size_t>(std::clamp(max_samples_, 0, 1024))));
}

// Builds a fresh history from the new attributes and carries over just the links moved below.
// Stored changes, instances, the pool and the lifespan timers are replaced, so a new field that
// must survive a remake has to be moved here as well.
void DataWriterHistory::remake(const HistoryAttributes& attributes) {
  DataWriterHistory made(attributes);
  made.writer_ = std::move(writer_);
  made.stamps_lifespan_ = stamps_lifespan_;
  made.rtps_side_ = std::move(rtps_side_);
  // Waiters and the acknowledgement callback hold the signal: it outlives the remake.
  made.ack_signal_ = std::move(ack_signal_);
  *this = std::move(made);
}

// A change missing from the lists is no error, and the RTPS side is asked to pull it all the same.
// The lists are updated first, so they have let go of the change even when the pull fails. An
// instance left empty stays registered until forget_instance_if_empty.
DdsResult<void> DataWriterHistory::remove_change(const SharedCacheChange& change) {
  // Most often the oldest change: taken from the front, with no walk.
  if (!changes_.empty() && changes_.front() == change) {
    (void)changes_.take(0);
  } else {
    const auto view = changes_.view();
    if (const auto at = std::ranges::find(view, change); at != view.end()) {
      (void)changes_.take(static_cast<std::size_t>(at - view.begin()));
    }
  }
  if (has_key_) {
    if (const auto entry = instances_.find(change->instance_handle); entry != instances_.end()) {
      InstanceEntries& entries = entry->second;
      const auto view = entries.view();
      const auto at = std::ranges::find(view, change->sequence_number, &InstanceEntry::number);
      if (at != view.end()) (void)entries.take(static_cast<std::size_t>(at - view.begin()));
    }
  }
  if (!rtps_side_) return fail_with("Failed to upgrade rtps writer weak");
  return rtps_side_->pull(change);
}

DdsResult<SharedCacheChange> DataWriterHistory::remove_oldest_change() {
  if (changes_.empty()) return fail_with("No changes found to remove");
  // A copy, not a reference: remove_change takes the front out of the list while still using its
  // argument.
  SharedCacheChange oldest = changes_.front();
  if (auto removed = remove_change(oldest); !removed) return tl::unexpected(removed.error());
  return oldest;
}

// The bound is inclusive: with 3, 4, 5 and 7 stored, an sn of 5 removes three changes and keeps 7.
// Finding nothing to remove is a success.
DdsResult<void> DataWriterHistory::remove_changes_up_to(types::SequenceNumber sn) {
  if (!rtps_side_) return fail_with("Failed to upgrade rtps writer weak");
  // One hold of the RTPS writer's cache however many changes go: acknowledgements come in
  // batches. A list numbered in order gives up a prefix, with no walk over what stays. The
  // list of acknowledged changes is kept between calls, so that its room is not allocated
  // again on every one.
  std::vector<SharedCacheChange>& acked = acked_;
  acked.clear();
  // Compared as the numbers' 64-bit values: one comparison where the members' takes two.
  const std::int64_t last = sn.value();
  const auto leaves = [last](const types::SequenceNumber& number) {
    return number.value() <= last;
  };
  if (changes_.in_order()) {
    changes_.take_front_while(
        [&](const SharedCacheChange& c) { return leaves(c->sequence_number); },
        [&](SharedCacheChange&& c) { acked.push_back(std::move(c)); });
  } else {
    changes_.take_if([&](const SharedCacheChange& c) { return leaves(c->sequence_number); },
                     [&](SharedCacheChange&& c) { acked.push_back(std::move(c)); });
  }
  if (acked.empty()) return {};
  if (has_key_) {
    // Each instance is visited once, however many of its changes leave.
    common::SmallVector<types::InstanceHandle, 2> touched;
    for (const auto& change : acked) {
      if (std::ranges::find(touched, change->instance_handle) == touched.end()) {
        touched.push_back(change->instance_handle);
      }
    }
    for (const auto& handle : touched) {
      const auto entry = instances_.find(handle);
      if (entry == instances_.end()) continue;
      InstanceEntries& entries = entry->second;
      if (entries.in_order()) {
        entries.take_front_while([&](const InstanceEntry& e) { return leaves(e.number); },
                                 [](InstanceEntry&& /*taken*/) {});
      } else {
        entries.take_if([&](const InstanceEntry& e) { return leaves(e.number); },
                        [](InstanceEntry&& /*taken*/) {});
      }
    }
  }
  // The result is kept while the changes go back to the pool, which happens even if the pull
  // failed. Pulling comes first, so a change is not offered for reuse before the RTPS cache was
  // asked to drop it.
  auto pulled = rtps_side_->pull_all(acked);
  pool_->return_changes(acked);
  acked.clear();
  return pulled;
}

// A known handle succeeds even at the limit. A limit of 0 or below refuses every new instance;
// without the max, -1 would turn into a huge unsigned limit.
DdsResult<void> DataWriterHistory::register_instance(const types::InstanceHandle& handle) {
  if (instances_.contains(handle)) return {};
  if (instances_.size() >= static_cast<std::size_t>(std::max(max_instances_, 0))) {
    return fail(DdsError::Kind::OutOfResources);
  }
  instances_.emplace(handle, InstanceEntries{});
  return {};
}

void DataWriterHistory::forget_instance_if_empty(const types::InstanceHandle& handle) {
  if (const auto entry = instances_.find(handle);
      entry != instances_.end() && entry->second.empty()) {
    // last_instance_ points into the map's own entry, so it must be cleared before the erase or it
    // would dangle.
    if (last_instance_ == &*entry) last_instance_ = nullptr;
    instances_.erase(entry);
  }
}

// Tells whether the change falls under a lifespan, and installs the writer's timer when none is
// there yet. False also covers a writer that is already gone.
bool DataWriterHistory::track_lifespan(const CacheChange& change) {
  // Without a lifespan on the change the writer had none when it wrote: nothing to look up.
  if (stamps_lifespan_ && !change.lifespan_duration) return false;
  const auto writer = writer_.lock();
  if (!writer) return false;
  const std::optional<Duration> lifespan = writer->tracked_lifespan();
  if (!lifespan) return false;
  // Timers are kept per writer GUID, not per change. The lock taken here ends with the condition,
  // so the install below is called without it.
  if (!lifespan_timers_->lock()->contains(change.writer_guid)) {
    // A lifespan the timer service cannot take (a negative one) starts no timer; the change
    // is added all the same.
    (void)install_lifespan_timer(
        *lifespan_timers_, change.writer_guid, *lifespan,
        writer->lifespan_callback_locked(change.writer_guid, *lifespan, lifespan_timers_));
  }
  return true;
}

DdsResult<bool> DataWriterHistory::acked(const types::SequenceNumber& sn) const {
  if (!rtps_side_) return fail_with("Failed to upgrade rtps writer weak");
  return rtps_side_->acked_by_all(sn);
}

// Finds an acknowledged change of one instance, or null when there is none. Entries numbered up to
// known need no query: with known 4, entry 3 is returned at once, while entry 6 is asked about.
DdsResult<SharedCacheChange> DataWriterHistory::first_acked(
    const InstanceEntries& entries, std::optional<types::SequenceNumber> known) const {
  // In order, only the first entry counts: if the lowest number is not acknowledged, no later one
  // is. An empty list gives 0 and skips the loop.
  const std::size_t looked_at =
      entries.in_order() ? std::min<std::size_t>(entries.size(), 1) : entries.size();
  for (std::size_t i = 0; i < looked_at; ++i) {
    if (known && !(*known < entries[i].number)) return held(entries[i]);
    auto yes = acked(entries[i].number);
    if (!yes) return tl::unexpected(yes.error());
    if (*yes) return held(entries[i]);
  }
  return SharedCacheChange{};
}

// Turns an entry's plain pointer into the shared one owned by changes_, or null if the list no
// longer holds that change.
SharedCacheChange DataWriterHistory::held(const InstanceEntry& entry) const {
  const auto view = changes_.view();
  // A list numbered in order is searched by number; a list in timestamp order is walked.
  if (changes_.in_order()) {
    const auto at = std::ranges::lower_bound(
        view, entry.number.value(), {},
        [](const SharedCacheChange& c) { return c->sequence_number.value(); });
    // The search stops at the first number not below the entry's, which may belong to another
    // change, so the pointer is compared too.
    if (at != view.end() && at->get() == entry.change) return *at;
    return nullptr;
  }
  const auto at = std::ranges::find_if(
      view, [&entry](const SharedCacheChange& c) { return c.get() == entry.change; });
  return at != view.end() ? *at : nullptr;
}

SharedCacheChange DataWriterHistory::lowest_numbered(const InstanceEntries& entries) const {
  if (entries.empty()) return nullptr;
  if (entries.in_order()) return held(entries.front());
  return held(*std::ranges::min_element(entries.view(), {}, &InstanceEntry::number));
}

SharedCacheChange DataWriterHistory::lowest_numbered_change() const {
  if (changes_.empty()) return nullptr;
  if (changes_.in_order()) return changes_.front();
  return *std::ranges::min_element(changes_.view(), {}, &ChangeNumber::of);
}

// Shared answers true without looking; find_acknowledged does that search itself.
bool DataWriterHistory::has_candidates(const Room& room) const {
  switch (room.wait_for) {
    case Room::Candidates::None:
      return false;
    case Room::Candidates::Instance:
      // The null check here is what lets find_acknowledged dereference room.entries.
      return room.entries && !room.entries->empty();
    case Room::Candidates::History:
      return !changes_.empty();
    case Room::Candidates::Shared:
      return true;
  }
  return false;
}

// Null means that nothing can leave yet, as distinct from an error. The change found is only
// returned; removing it is up to the caller.
DdsResult<SharedCacheChange> DataWriterHistory::find_acknowledged(const Room& room) const {
  if (!rtps_side_) return fail_with("Failed to upgrade rtps writer weak");
  if (!has_candidates(room)) return SharedCacheChange{};
  // Every candidate is stored: when the oldest-numbered stored change is not acknowledged,
  // none is. A full writer that waits asks this once per look.
  std::optional<types::SequenceNumber> known;
  if (changes_.in_order()) {
    auto oldest = acked(changes_.front()->sequence_number);
    if (!oldest) return tl::unexpected(oldest.error());
    if (!*oldest) return SharedCacheChange{};
    known = changes_.front()->sequence_number;
  }
  switch (room.wait_for) {
    case Room::Candidates::Instance:
      return first_acked(*room.entries, known);
    case Room::Candidates::History:
      // In order, the front was found acknowledged just above, so it needs no second query.
      if (changes_.in_order()) return changes_.front();
      for (const auto& change : changes_.view()) {
        auto yes = acked(change->sequence_number);
        if (!yes) return tl::unexpected(yes.error());
        if (*yes) return change;
      }
      return SharedCacheChange{};
    case Room::Candidates::Shared:
      for (const auto& [instance, entries] : instances_) {
        // An instance with a single change is passed over, so making room this way never takes an
        // instance's last one.
        if (entries.size() < 2) continue;
        auto found = first_acked(entries, known);
        // Stops at an error or a found change; a null result moves on to the next instance.
        if (!found || *found) return found;
      }
      return SharedCacheChange{};
    case Room::Candidates::None:
      break;
  }
  return SharedCacheChange{};
}

}  // namespace zorvane::dcps::publication
