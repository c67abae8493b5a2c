// Read marks and taken changes: marking what a read returned, the sample state a mark gives,
// the pruning of marks of changes that left the reader, and removing what a take returned
// from the history and the RTPS reader cache.

#include <unordered_map>

#include "common/log.hpp"
#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/data_reader_history.hpp"
#include "rtps/entities/history/reader_history_cache.hpp"
#include "rtps/entities/reader/rtps_reader.hpp"

namespace zorvane::dcps::subscription {

using infrastructure::DdsResult;
using infrastructure::SampleStateKind;
using types::Guid;
using types::SequenceNumber;

DdsResult<void> DataReader::mark_sample_read(const Guid& writer, SequenceNumber sn) {
  (*read_samples_.lock())[writer].insert(sn);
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

void DataReader::prune_read_samples(
    const std::vector<rtps::entities::history::SharedCacheChange>& changes) {
  auto marks = read_samples_.lock();
  if (marks->empty()) return;
  std::unordered_map<Guid, SequenceNumber> least;
  least.reserve(marks->size());
  for (const auto& change : changes) {
    // Only writers with marks matter.
    if (!marks->contains(change->writer_guid)) continue;
    auto [it, fresh] = least.try_emplace(change->writer_guid, change->sequence_number);
    if (!fresh && change->sequence_number < it->second) it->second = change->sequence_number;
  }
  for (auto it = marks->begin(); it != marks->end();) {
    const auto found = least.find(it->first);
    if (found != least.end()) {
      auto& set = it->second;
      set.erase(set.begin(), set.lower_bound(found->second));
    }
    if (found == least.end() || it->second.empty()) {
      it = marks->erase(it);
    } else {
      ++it;
    }
  }
}

void DataReader::remove_from_history(const rtps::entities::history::CacheChange& change) {
  auto locked = history_->lock();
  DataReaderHistory::in(locked).remove_change(change);
}

DdsResult<void> DataReader::remove_taken_from_reader_cache(
    const std::vector<rtps::entities::history::SharedCacheChange>& taken) {
  if (taken.empty()) return {};
  using WeakReader = std::weak_ptr<rtps::entities::reader::RtpsReader>;
  std::shared_ptr<rtps::entities::reader::RtpsReader> reader;
  {
    auto slot = rtps_reader_.lock();
    // A slot never filled shares no ownership with anything, not even with an empty pointer.
    const bool never_set = !slot->owner_before(WeakReader{}) && !WeakReader{}.owner_before(*slot);
    if (never_set) return infrastructure::fail_with("RTPS Reader is not initialized");
    reader = slot->lock();
  }
  if (!reader) return infrastructure::fail_with("Failed to upgrade rtps reader weak");
  auto cache = reader->reader_cache()->lock();
  // One change is found from the front, where the oldest are; more in one pass.
  if (taken.size() == 1) {
    cache->remove_change(taken.front());
    return {};
  }
  cache->remove_held_changes(taken);
  return {};
}

DdsResult<void> DataReader::remove_change(rtps::entities::history::SharedCacheChange change) {
  remove_from_history(*change);
  return remove_taken_from_reader_cache({std::move(change)});
}

}  // namespace zorvane::dcps::subscription
