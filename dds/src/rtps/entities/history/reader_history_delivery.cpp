// How the reader cache hands a batch of changes to the data reader's history, or keeps
// builtin changes itself while there is none.

#include <algorithm>
#include <map>
#include <utility>

#include "rtps/entities/history/reader_history_cache.hpp"

namespace zorvane::rtps::entities::history {
namespace {

tl::unexpected<RtpsError> dds_failure(const infrastructure::DdsError& error) {
  return tl::unexpected(RtpsError::from(error));
}

}  // namespace

RtpsResult<void> ReaderHistoryCache::deliver(DataReaderHistoryCell* cell, std::span<Incoming> batch,
                                             AcceptedChanges& accepted) {
  if (batch.empty()) return {};
  if (cell == nullptr) return keep_without_datareader(batch, accepted);
  auto locked = cell->lock();
  return deliver_to(**locked, batch, accepted);
}

RtpsResult<void> ReaderHistoryCache::deliver_to(DataReaderHistory& history,
                                                std::span<Incoming> batch,
                                                AcceptedChanges& accepted) {
  if (batch.empty()) return {};
  // A released coherent set is accepted or refused whole. Its changes are stamped first, so
  // that the limits are checked against the instances they really belong to.
  const bool whole_set = batch.size() > 1 && history.is_coherent_access();
  if (whole_set) {
    std::map<types::InstanceHandle, std::size_t> per_instance;
    for (Incoming& incoming : batch) {
      if (auto stamped = history.stamp_change(*incoming.change); !stamped) {
        return dds_failure(stamped.error());
      }
      ++per_instance[incoming.change->instance_handle];
    }
    auto fits = history.check_batch_limits(per_instance);
    if (!fits) return dds_failure(fits.error());
    if (!*fits) {
      // Refused whole for want of room: not acknowledged. The writer offers the set again
      // from its first change, with everything after it, so what this writer's next set
      // already holds goes too.
      const types::Guid writer = batch.front().change->writer_guid;
      refused_from_ = std::ranges::min(batch, {}, [](const Incoming& incoming) {
                        return incoming.change->sequence_number;
                      }).change->sequence_number;
      coherent_pending_.erase(writer);
      return {};
    }
  }

  for (Incoming& incoming : batch) {
    if (!whole_set) {
      if (auto stamped = history.stamp_change(*incoming.change); !stamped) {
        return dds_failure(stamped.error());
      }
    }
    // The history is the change's one holder from here on: neither its evictions nor its takes
    // come back to this cache. A builtin change returns to the pool, which makes the next one,
    // when the last holder lets go; a user change is made by the receive road and just freed.
    SharedCacheChange shared = is_builtin()
                                   ? pool_.share_returned(std::move(*incoming.change))
                                   : CacheChangePool::share_plain(std::move(*incoming.change));
    auto added = history.add_change(shared, incoming.apply_filters);
    if (!added) return dds_failure(added.error());
    if (added->refused) {
      // Only a change as it came from the writer (the last of the batch) is offered again.
      if (added->no_room && incoming.apply_filters && &incoming == &batch.back()) {
        refused_from_ = shared->sequence_number;
      }
      continue;
    }
    accepted.push_back(std::move(shared));
  }
  return {};
}

RtpsResult<void> ReaderHistoryCache::keep_without_datareader(std::span<Incoming> batch,
                                                             AcceptedChanges& accepted) {
  if (!is_builtin()) {
    return rtps_fail(RtpsErrorCode::DataReaderCacheNotSet,
                     "DataReader cache is not set for ReaderHistoryCache");
  }
  for (Incoming& incoming : batch) {
    if (changes_.size() >= kMaxBuiltinChanges) {
      pool_.return_change(changes_.take(changes_.front().get()));
    }
    SharedCacheChange shared = pool_.share_change(std::move(*incoming.change));
    changes_.push_back(shared);
    accepted.push_back(std::move(shared));
  }
  return {};
}

}  // namespace zorvane::rtps::entities::history
