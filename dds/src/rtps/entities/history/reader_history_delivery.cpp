// How the reader cache hands a batch of changes to the data reader's history, or keeps
// builtin changes itself while there is none.

#include <map>
#include <utility>

#include "rtps/entities/history/reader_history_cache.hpp"

namespace zorvane::rtps::entities::history {
namespace {

tl::unexpected<RtpsError> dds_failure(const dcps::infrastructure::DdsError& error) {
  return tl::unexpected(RtpsError::from(error));
}

}  // namespace

RtpsResult<std::vector<SharedCacheChange>> ReaderHistoryCache::deliver(
    std::vector<Incoming> batch) {
  if (batch.empty()) return std::vector<SharedCacheChange>{};
  std::shared_ptr<DataReaderHistoryCell> cell;
  if (datareader_cache_) cell = datareader_cache_->lock();
  if (!cell) return keep_without_datareader(std::move(batch));

  auto locked = cell->lock();
  DataReaderHistory& history = **locked;
  // A released coherent set is accepted or refused whole. Its changes are stamped first, so
  // that the limits are checked against the instances they really belong to.
  const bool whole_set = batch.size() > 1 && history.is_coherent_access();
  if (whole_set) {
    std::map<types::InstanceHandle, std::size_t> per_instance;
    for (Incoming& incoming : batch) {
      if (auto stamped = history.stamp_change(incoming.change); !stamped) {
        return dds_failure(stamped.error());
      }
      ++per_instance[incoming.change.instance_handle];
    }
    auto fits = history.check_batch_limits(per_instance);
    if (!fits) return dds_failure(fits.error());
    if (!*fits) return std::vector<SharedCacheChange>{};
  }

  std::vector<SharedCacheChange> accepted;
  for (Incoming& incoming : batch) {
    if (!whole_set) {
      if (auto stamped = history.stamp_change(incoming.change); !stamped) {
        return dds_failure(stamped.error());
      }
    }
    SharedCacheChange shared = pool_.share_change(std::move(incoming.change));
    auto added = history.add_change(shared, incoming.apply_filters);
    if (!added) return dds_failure(added.error());
    if (added->refused) continue;
    changes_.push_back(shared);
    if (added->evicted) remove_change(std::move(added->evicted));
    accepted.push_back(std::move(shared));
  }
  return accepted;
}

RtpsResult<std::vector<SharedCacheChange>> ReaderHistoryCache::keep_without_datareader(
    std::vector<Incoming> batch) {
  if (!is_builtin()) {
    return rtps_fail(RtpsErrorCode::DataReaderCacheNotSet,
                     "DataReader cache is not set for ReaderHistoryCache");
  }
  std::vector<SharedCacheChange> kept;
  for (Incoming& incoming : batch) {
    if (changes_.size() >= kMaxBuiltinChanges) {
      pool_.return_change(std::move(changes_.front()));
      changes_.pop_front();
    }
    SharedCacheChange shared = pool_.share_change(std::move(incoming.change));
    changes_.push_back(shared);
    kept.push_back(std::move(shared));
  }
  return kept;
}

}  // namespace zorvane::rtps::entities::history
