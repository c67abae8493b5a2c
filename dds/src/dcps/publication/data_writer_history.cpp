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

std::uint64_t AckSignal::generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

void AckSignal::notify() {
  {
    std::lock_guard lock(mutex_);
    ++generation_;
  }
  changed_.notify_all();
}

void AckSignal::wait(std::uint64_t seen, std::chrono::nanoseconds until) const {
  std::unique_lock lock(mutex_);
  const auto now = common::clock().monotonic();
  if (generation_ != seen || now >= until) return;
  changed_.wait_for(lock, std::min<std::chrono::nanoseconds>(until - now, kSlice),
                    [&] { return generation_ != seen; });
}

DataWriterHistory::DataWriterHistory(const HistoryAttributes& a)
    : pool_(rtps::entities::history::CacheChangePool::with_cap(0)),
      lifespan_timers_(std::make_shared<LifespanTimers>(a.timer_service)),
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
  pool_ = rtps::entities::history::CacheChangePool::with_cap(
      static_cast<std::size_t>(std::clamp(max_samples_, 0, 1024)));
}

void DataWriterHistory::remake(const HistoryAttributes& attributes) {
  DataWriterHistory made(attributes);
  made.writer_ = std::move(writer_);
  made.rtps_side_ = std::move(rtps_side_);
  // Waiters and the acknowledgement callback hold the signal: it outlives the remake.
  made.ack_signal_ = std::move(ack_signal_);
  *this = std::move(made);
}

std::vector<SharedCacheChange> DataWriterHistory::live_changes(
    const types::InstanceHandle& handle) const {
  std::vector<SharedCacheChange> live;
  const auto entry = instances_.find(handle);
  if (entry == instances_.end()) return live;
  for (const auto& weak : entry->second) {
    if (auto change = weak.lock()) live.push_back(std::move(change));
  }
  return live;
}

std::size_t DataWriterHistory::live_change_count(const types::InstanceHandle& handle) const {
  const auto entry = instances_.find(handle);
  if (entry == instances_.end()) return 0;
  return static_cast<std::size_t>(std::ranges::count_if(
      entry->second, [](const std::weak_ptr<const CacheChange>& weak) { return !weak.expired(); }));
}

DdsResult<void> DataWriterHistory::remove_change(const SharedCacheChange& change) {
  std::erase(changes_, change);
  if (has_key_) {
    if (const auto entry = instances_.find(change->instance_handle); entry != instances_.end()) {
      std::erase_if(entry->second, [&](const std::weak_ptr<const CacheChange>& weak) {
        const auto held = weak.lock();
        return !held || held == change;
      });
    }
  }
  if (!rtps_side_) return fail_with("Failed to upgrade rtps writer weak");
  return rtps_side_->pull(change);
}

DdsResult<SharedCacheChange> DataWriterHistory::remove_oldest_change() {
  if (changes_.empty()) return fail_with("No changes found to remove");
  SharedCacheChange oldest = changes_.front();
  if (auto removed = remove_change(oldest); !removed) return tl::unexpected(removed.error());
  return oldest;
}

DdsResult<void> DataWriterHistory::remove_changes_up_to(types::SequenceNumber sn) {
  if (!rtps_side_) return fail_with("Failed to upgrade rtps writer weak");
  // One pass over the history and over each instance touched, and one hold of the RTPS
  // writer's cache, however many changes go: acknowledgements come in batches.
  // The list is kept between calls, so that its room is not allocated again on every one.
  std::vector<SharedCacheChange>& acked = acked_;
  acked.clear();
  auto kept = changes_.begin();
  for (auto it = changes_.begin(); it != changes_.end(); ++it) {
    if (!(sn < (*it)->sequence_number)) {
      acked.push_back(std::move(*it));
    } else {
      if (kept != it) *kept = std::move(*it);
      ++kept;
    }
  }
  changes_.erase(kept, changes_.end());
  if (acked.empty()) return {};
  if (has_key_) {
    common::SmallVector<types::InstanceHandle, 2> touched;
    for (const auto& change : acked) {
      if (std::ranges::find(touched, change->instance_handle) == touched.end()) {
        touched.push_back(change->instance_handle);
      }
    }
    for (const auto& handle : touched) {
      const auto entry = instances_.find(handle);
      if (entry == instances_.end()) continue;
      std::erase_if(entry->second, [&](const std::weak_ptr<const CacheChange>& weak) {
        const auto held = weak.lock();
        return !held || !(sn < held->sequence_number);
      });
    }
  }
  auto pulled = rtps_side_->pull_all(acked);
  pool_.return_changes(acked);
  acked.clear();
  return pulled;
}

DdsResult<void> DataWriterHistory::register_instance(const types::InstanceHandle& handle) {
  if (instances_.contains(handle)) return {};
  if (instances_.size() >= static_cast<std::size_t>(std::max(max_instances_, 0))) {
    return fail(DdsError::Kind::OutOfResources);
  }
  instances_.emplace(handle, std::vector<std::weak_ptr<const CacheChange>>{});
  return {};
}

void DataWriterHistory::forget_instance_if_empty(const types::InstanceHandle& handle) {
  if (const auto entry = instances_.find(handle);
      entry != instances_.end() && live_change_count(handle) == 0) {
    instances_.erase(entry);
  }
}

bool DataWriterHistory::track_lifespan(const CacheChange& change) {
  const auto writer = writer_.lock();
  if (!writer) return false;
  const std::optional<Duration> lifespan = writer->tracked_lifespan();
  if (!lifespan) return false;
  if (!lifespan_timers_->lock()->contains(change.writer_guid)) {
    // A lifespan the timer service cannot take (a negative one) starts no timer; the change
    // is added all the same.
    (void)install_lifespan_timer(
        *lifespan_timers_, change.writer_guid, *lifespan,
        writer->lifespan_callback_locked(change.writer_guid, *lifespan, lifespan_timers_));
  }
  return true;
}

DdsResult<SharedCacheChange> DataWriterHistory::find_acknowledged(
    const std::vector<SharedCacheChange>& candidates) const {
  if (!rtps_side_) return fail_with("Failed to upgrade rtps writer weak");
  for (const auto& candidate : candidates) {
    auto acked = rtps_side_->acked_by_all(candidate->sequence_number);
    if (!acked) return tl::unexpected(acked.error());
    if (*acked) return candidate;
  }
  return SharedCacheChange{};
}

}  // namespace zorvane::dcps::publication
