// Read marks and taken changes: marking what a read returned, the sample state a mark gives,
// the pruning of marks of changes that left the reader, and removing what a take returned
// from the history, the one holder of a change once the RTPS reader cache handed it on.

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "common/log.hpp"
#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/data_reader_history.hpp"
#include "rtps/entities/reader/rtps_reader.hpp"

namespace zorvane::dcps::subscription {

using infrastructure::DdsResult;
using infrastructure::SampleStateKind;
using types::Guid;
using types::SequenceNumber;

DdsResult<void> DataReader::mark_sample_read(const Guid& writer, SequenceNumber sn) {
  auto marks = read_samples_.lock();
  (*marks)[writer].insert(sn);
  read_marks_held_.store(true, std::memory_order_release);
  return {};
}

bool DataReader::is_marked_read(const Guid& writer, SequenceNumber sn) const {
  auto marks = read_samples_.lock();
  const auto found = marks->find(writer);
  return found != marks->end() && found->second.contains(sn);
}

DdsResult<SampleStateKind> DataReader::compute_sample_state(const Guid& writer, SequenceNumber sn) {
  if (is_marked_read(writer, sn)) return SampleStateKind::READ_SAMPLE_STATE;
  auto locked = history_->lock();
  // A change the history no longer holds is never reported unread.
  return DataReaderHistory::in(locked).find_change(writer, sn)
             ? SampleStateKind::NOT_READ_SAMPLE_STATE
             : SampleStateKind::READ_SAMPLE_STATE;
}

void DataReader::prune_read_samples() {
  if (read_samples_.lock()->empty()) return;
  // What the history holds, by writer, sorted; the marks lock is never taken under the
  // history's.
  std::unordered_map<Guid, std::vector<SequenceNumber>> held;
  {
    auto locked = history_->lock();
    for (const auto& change : DataReaderHistory::in(locked).all_changes()) {
      held[change->writer_guid].push_back(change->sequence_number);
    }
  }
  for (auto& [writer, numbers] : held) std::sort(numbers.begin(), numbers.end());
  auto marks = read_samples_.lock();
  for (auto it = marks->begin(); it != marks->end();) {
    const auto found = held.find(it->first);
    if (found != held.end()) {
      const auto& numbers = found->second;
      std::erase_if(it->second, [&](const SequenceNumber& sn) {
        return !std::binary_search(numbers.begin(), numbers.end(), sn);
      });
    }
    if (found == held.end() || it->second.empty()) {
      it = marks->erase(it);
    } else {
      ++it;
    }
  }
  read_marks_held_.store(!marks->empty(), std::memory_order_release);
}

void DataReader::forget_held_marks(
    std::span<const rtps::entities::history::SharedCacheChange> taken) {
  std::size_t marked = 0;
  {
    auto marks = read_samples_.lock();
    if (marks->empty()) return;
    for (const auto& change : taken) {
      const auto found = marks->find(change->writer_guid);
      if (found == marks->end()) continue;
      found->second.erase(change->sequence_number);
      if (found->second.empty()) marks->erase(found);
    }
    read_marks_held_.store(!marks->empty(), std::memory_order_release);
    for (const auto& [writer, numbers] : *marks) marked += numbers.size();
  }
  std::size_t held = 0;
  {
    auto locked = history_->lock();
    held = DataReaderHistory::in(locked).sample_count();
  }
  // Each change holds one mark at most: past twice what is held plus a margin, more than half
  // the marks are of changes gone, which pays for the walk.
  constexpr std::size_t kStaleMargin = 64;
  if (marked > 2 * held + kStaleMargin) prune_read_samples();
}

void DataReader::remove_from_history(const rtps::entities::history::CacheChange& change) {
  auto locked = history_->lock();
  DataReaderHistory::in(locked).remove_change(change);
}

void DataReader::remove_from_history(
    std::span<const rtps::entities::history::SharedCacheChange> taken) {
  if (taken.empty()) return;
  auto locked = history_->lock();
  DataReaderHistory::in(locked).remove_changes(taken);
}

DdsResult<void> DataReader::check_rtps_reader_slot() const {
  using WeakReader = std::weak_ptr<rtps::entities::reader::RtpsReader>;
  const WeakReader& slot = rtps_reader_slot();
  // A slot never filled shares no ownership with anything, not even with an empty pointer.
  const bool never_set = !slot.owner_before(WeakReader{}) && !WeakReader{}.owner_before(slot);
  if (never_set) return infrastructure::fail_with("RTPS Reader is not initialized");
  if (slot.expired()) return infrastructure::fail_with("Failed to upgrade rtps reader weak");
  return {};
}

DdsResult<void> DataReader::remove_change(rtps::entities::history::SharedCacheChange change) {
  remove_from_history(*change);
  // The RTPS reader keeps no reference of its own to give up; a reader without one answers
  // as before all the same.
  return check_rtps_reader_slot();
}

}  // namespace zorvane::dcps::subscription
