#pragma once

// The walk and the helpers that the read and take forms of the data reader share.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/small_vector.hpp"
#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/data_reader_history.hpp"

namespace zorvane::dcps::subscription {

// The OR of a state list.
inline std::uint32_t state_mask_of(const StateList& list) {
  std::uint32_t mask = 0;
  for (const std::uint32_t state : list) mask |= state;
  return mask;
}

// Whether the list admits `state`: no bit of it outside the list's OR (an empty list admits
// nothing).
inline bool state_list_admits(const StateList& list, std::uint32_t state) {
  return !list.empty() && (state & ~state_mask_of(list)) == 0;
}

// The time an entry gives as its source time: a writer that sends no INFO_TS leaves the time
// of reception as the best one; none when neither is known.
inline const std::optional<types::RtpsTime>& entry_timestamp_of(
    const rtps::entities::history::CacheChange& change) {
  return change.source_timestamp ? change.source_timestamp : change.reception_timestamp;
}

// Fills `sample`, a fresh one, with the entry of `change` (its time `timestamp`) and the
// instance's states from `info`. Inline: once per sample of every take.
inline void fill_sample(Sample& sample, const rtps::entities::history::CacheChange& change,
                        const types::RtpsTime& timestamp, const types::InstanceHandle& handle,
                        infrastructure::SampleStateKind sample_state, const InstanceInfo& info,
                        const std::shared_ptr<const xtypes::TypeSupport>& type_support) {
  using rtps::entities::history::ChangeKind;
  const bool valid = change.kind == ChangeKind::Alive || change.kind == ChangeKind::AliveFiltered;
  if (valid) sample.data = change.data_bytes();
  sample.type_support = type_support;
  SampleInfo& out = sample.info;
  out.view_state = info.view_state;
  out.instance_state = info.instance_state;
  out.disposed_generation_count = info.disposed_generation_count;
  out.no_writers_generation_count = info.no_writers_generation_count;
  out.instance_handle = handle;
  out.source_timestamp = infrastructure::Time::from_rtps_time(timestamp);
  out.sample_state = sample_state;
  out.publication_handle = types::InstanceHandle::from_guid(change.writer_guid);
  out.valid_data = valid;
}

// -1 means no limit.
inline std::int32_t sample_limit_of(std::int32_t max_samples) {
  return max_samples == -1 ? std::numeric_limits<std::int32_t>::max() : max_samples;
}

// Sets each entry's `sample_rank` to the number of later entries of the same instance.
template <class Entry>
void set_sample_ranks(std::vector<Entry>& entries) {
  // A lone entry, what a reader that takes each sample as it comes gets, is last of its instance.
  if (entries.size() == 1) {
    entries.front().info.sample_rank = 0;
    return;
  }
  // All of one instance, the common case, needs no table.
  const bool one_instance = std::all_of(entries.begin(), entries.end(), [&](const Entry& entry) {
    return entry.info.instance_handle == entries.front().info.instance_handle;
  });
  if (one_instance) {
    const auto count = static_cast<std::int32_t>(entries.size());
    for (std::int32_t i = 0; i < count; ++i) entries[i].info.sample_rank = count - 1 - i;
    return;
  }
  std::unordered_map<types::InstanceHandle, std::int32_t> later;
  later.reserve(entries.size());
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    it->info.sample_rank = later[it->info.instance_handle]++;
  }
}

// The recompute of the conditions after a read or take failed: logged, the entries stand.
void log_failed_refresh(const infrastructure::DdsError& error);

// The information of an entry of the instance: its states and counts from its record; the
// caller fills in what the entry itself tells.
SampleInfo sample_info_of(const types::InstanceHandle& handle, const InstanceInfo& info);
// The entry that reports an instance's loss of all its writers.
SampleInfo no_writers_info(const types::InstanceHandle& handle, const InstanceInfo& info);

template <class Entry>
infrastructure::DdsResult<std::vector<Entry>> DataReader::conclude_read_or_take(
    std::vector<Entry> entries, std::span<const rtps::entities::history::SharedCacheChange> taken,
    bool viewed) {
  // Each run of one instance once: as a rule one or two, kept in place.
  common::SmallVector<types::InstanceHandle, 4> returned;
  for (const auto& entry : entries) {
    if (viewed) break;
    const auto& handle = entry.info.instance_handle;
    if (returned.empty() || returned[returned.size() - 1] != handle) {
      returned.push_back(handle);
    }
  }
  // What was taken has left the history: it is answered whatever the bookkeeping says.
  if (auto finished = finish_read_or_take(taken, returned.view()); !finished) {
    log_failed_refresh(finished.error());
  }
  if (entries.empty()) return infrastructure::fail(infrastructure::DdsError::Kind::NoData);
  set_sample_ranks(entries);
  return entries;
}

template <class Visit, class Expect, class Settle>
infrastructure::DdsResult<bool> DataReader::walk_common(const Selection& selection,
                                                        std::int32_t& remaining, Visit&& visit,
                                                        Expect&& expect, Settle&& settle) {
  using infrastructure::InstanceStateKind;
  using infrastructure::SampleStateKind;
  using infrastructure::ViewStateKind;
  using rtps::entities::history::SharedCacheChange;
  static constexpr std::uint32_t kEveryView =
      ViewStateKind::NEW_VIEW_STATE.to_bits() | ViewStateKind::NOT_NEW_VIEW_STATE.to_bits();
  static constexpr std::uint32_t kEveryInstance =
      InstanceStateKind::ALIVE_INSTANCE_STATE.to_bits() |
      InstanceStateKind::NOT_ALIVE_DISPOSED_INSTANCE_STATE.to_bits() |
      InstanceStateKind::NOT_ALIVE_NO_WRITERS_INSTANCE_STATE.to_bits();
  if (selection.through_condition || selection.instance ||
      (state_mask_of(selection.view_states) & kEveryView) != kEveryView ||
      (state_mask_of(selection.instance_states) & kEveryInstance) != kEveryInstance ||
      topic_ordered_access()) {
    return false;
  }
  static const InstanceInfo kUnknownInstance{};
  const std::uint32_t sample_mask = state_mask_of(selection.sample_states);
  // Marks come only from reads, which do not overlap this one: without any, every change is
  // unread for the whole walk.
  const bool none_read = !read_marks_held_.load(std::memory_order_acquire);
  infrastructure::DdsResult<bool> outcome = true;
  std::vector<SharedCacheChange> expired;
  {
    auto locked = history_->lock();
    auto& history = DataReaderHistory::in(locked);
    // Without lifespans nothing expires: not even the call is made.
    if (history.has_lifespans()) expired = history.remove_expired_changes();
    auto infos = instance_infos_.lock();
    if (!infos->pending().empty()) {
      outcome = false;
    } else if (remaining >= 1) {
      const std::uint32_t unread = SampleStateKind::NOT_READ_SAMPLE_STATE.to_bits();
      const std::uint32_t read = SampleStateKind::READ_SAMPLE_STATE.to_bits();
      if ((sample_mask & unread) != 0 && (none_read || (sample_mask & read) != 0)) {
        // Every change passes the masks: at most what the history holds, or what is asked.
        expect(std::min(history.sample_count(), static_cast<std::size_t>(remaining)));
      }
      const types::InstanceHandle* last = nullptr;
      const InstanceInfo* info = &kUnknownInstance;
      // Without lifespans the time is never looked at.
      const types::RtpsTime now =
          history.has_lifespans() ? types::RtpsTime::now() : types::RtpsTime{};
      history.each_change_until(now, [&](const SharedCacheChange& change) {
        const auto state =
            !none_read && is_marked_read(change->writer_guid, change->sequence_number)
                ? SampleStateKind::READ_SAMPLE_STATE
                : SampleStateKind::NOT_READ_SAMPLE_STATE;
        if (sample_mask == 0 || (state.to_bits() & ~sample_mask) != 0) return false;
        // Changes of one instance come together.
        if (last == nullptr || *last != change->instance_handle) {
          last = &change->instance_handle;
          const InstanceInfo* found = infos->find(change->instance_handle);
          info = found == nullptr ? &kUnknownInstance : found;
        }
        auto made = visit(change, state, *info);
        if (!made) {
          outcome = tl::unexpected(std::move(made.error()));
          return true;
        }
        if (*made) --remaining;
        return remaining < 1;
      });
    }
    if (outcome && *outcome) settle(history, *infos);
  }
  // Expired changes refresh the conditions once the history is released.
  changes_expired(expired);
  return outcome;
}

template <class Visit, class Expect, class Settle>
infrastructure::DdsResult<InstanceSnapshot> DataReader::walk_selection(const Selection& selection,
                                                                       std::int32_t& remaining,
                                                                       Visit&& visit,
                                                                       Expect&& expect,
                                                                       Settle&& settle) {
  auto common = walk_common(selection, remaining, visit, std::forward<Expect>(expect),
                            std::forward<Settle>(settle));
  if (!common) return tl::unexpected(std::move(common.error()));
  if (*common) return InstanceSnapshot{};
  return walk_history(selection, remaining, std::forward<Visit>(visit));
}

template <class Visit>
infrastructure::DdsResult<InstanceSnapshot> DataReader::walk_history(const Selection& selection,
                                                                     std::int32_t& remaining,
                                                                     Visit&& visit) {
  using rtps::entities::history::CacheChange;
  using rtps::entities::history::SharedCacheChange;
  // The first pass asks for as many changes as samples are wanted: all of them, when the
  // selection admits every change, as a reader that takes what it is given finds. Each later
  // pass asks for twice as many, so a selection that admits few costs at most twice one walk
  // over the history.
  std::size_t limit = static_cast<std::size_t>(std::max<std::int32_t>(remaining, 1));
  // The changes of earlier passes stay held, so that no pointer in `visited` can be reused by
  // a change that arrives meanwhile.
  std::vector<std::vector<SharedCacheChange>> earlier;
  std::unordered_set<const CacheChange*> visited;
  for (;;) {
    auto collected = collect_changes(selection.instance, limit);
    if (!collected) return tl::unexpected(collected.error());
    auto snapshot = snapshot_instance_infos(*collected);
    if (!snapshot) return tl::unexpected(snapshot.error());
    auto walked = walk_changes(*collected, *snapshot, selection, remaining, visited, visit);
    if (!walked) return tl::unexpected(walked.error());
    if (remaining < 1 || collected->size() < limit) return snapshot;
    for (const auto& change : *collected) visited.insert(change.get());
    earlier.push_back(std::move(*collected));
    limit = limit > std::numeric_limits<std::size_t>::max() / 2
                ? std::numeric_limits<std::size_t>::max()
                : limit * 2;
  }
}

template <class Visit>
infrastructure::DdsResult<void> DataReader::walk_changes(
    const std::vector<rtps::entities::history::SharedCacheChange>& changes,
    const InstanceSnapshot& snapshot, const Selection& selection, std::int32_t& remaining,
    const std::unordered_set<const rtps::entities::history::CacheChange*>& skip, Visit&& visit) {
  // An instance the state machine never heard of (its first change an unregistration of a
  // writer that never wrote it) counts as a new, alive one.
  static const InstanceInfo kUnknownInstance{};
  const std::uint32_t sample_mask = state_mask_of(selection.sample_states);
  const std::uint32_t view_mask = state_mask_of(selection.view_states);
  const std::uint32_t instance_mask = state_mask_of(selection.instance_states);
  const auto admits = [](std::uint32_t mask, std::uint32_t state) {
    return mask != 0 && (state & ~mask) == 0;
  };
  for (const auto& change : changes) {
    if (remaining < 1) break;
    if (selection.instance && change->instance_handle != *selection.instance) continue;
    if (!skip.empty() && skip.contains(change.get())) continue;
    // Every collected change was in the history a moment ago, and reads and takes do not
    // overlap: only its read mark decides.
    const auto sample_state = is_marked_read(change->writer_guid, change->sequence_number)
                                  ? infrastructure::SampleStateKind::READ_SAMPLE_STATE
                                  : infrastructure::SampleStateKind::NOT_READ_SAMPLE_STATE;
    const InstanceInfo* found = snapshot.find(change->instance_handle);
    const InstanceInfo& info = found == nullptr ? kUnknownInstance : *found;
    if (!admits(sample_mask, sample_state.to_bits()) ||
        !admits(view_mask, info.view_state.to_bits()) ||
        !admits(instance_mask, info.instance_state.to_bits())) {
      continue;
    }
    auto made = visit(change, sample_state, info);
    if (!made) return tl::unexpected(std::move(made.error()));
    if (*made) --remaining;
  }
  return {};
}

}  // namespace zorvane::dcps::subscription
