// The deferred delivery of samples the time-based filter held back: what the history asks of
// the reader to arm it, and the body of its timer, which feeds the sample back into the
// receive road.

#include <utility>
#include <vector>

#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/data_reader_history.hpp"
#include "rtps/entities/history/reader_history_cache.hpp"
#include "rtps/entities/reader/rtps_reader.hpp"

namespace zorvane::dcps::subscription {

infrastructure::Duration DataReader::minimum_separation() {
  if (is_deleted()) return infrastructure::kDurationZero;
  return qos_.load()->time_based_filter.minimum_separation;
}

std::optional<types::Guid> DataReader::rtps_reader_guid() {
  auto reader = get_rtps_reader();
  if (!reader) return std::nullopt;
  return (*reader)->guid();
}

void DataReader::deliver_filtered_change(const types::InstanceHandle& instance) {
  // Taken out first, whatever follows: an entry left scheduled would hold back every later
  // sample of the instance with no timer to deliver them.
  rtps::entities::history::SharedCacheChange pending;
  {
    auto locked = history_->lock();
    if (!*locked) return;
    pending = DataReaderHistory::in(locked).take_pending_filtered_change(instance,
                                                                         types::RtpsTime::now());
  }
  if (!pending) return;
  auto reader = get_rtps_reader();
  if (!reader) return;
  // The history lock is released before the cache's is taken: the cache takes it after its own.
  std::vector<rtps::entities::history::SharedCacheChange> accepted;
  {
    auto cache = (*reader)->reader_cache()->lock();
    auto added = cache->add_change(rtps::entities::history::CacheChange(*pending), false);
    // A refusal or failure loses the sample, as it would a sample just received.
    if (!added) return;
    accepted = std::move(*added);
  }
  pending.reset();
  for (auto& change : accepted) (*reader)->notify_new_change(std::move(change));
}

}  // namespace zorvane::dcps::subscription
