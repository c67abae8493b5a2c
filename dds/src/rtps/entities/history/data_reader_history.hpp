#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

#include "common/mutexed.hpp"
#include "infrastructure/error.hpp"
#include "rtps/entities/history/cache_change.hpp"
#include "types/instance_handle.hpp"

namespace zorvane::rtps::entities::history {

// What the data reader's history answers when it is given a change.
struct DataReaderAddResult {
  // Refused by its acceptance rules; the change was not stored.
  bool refused = false;
  // Refused for want of room (its resource limits): once the reader takes samples the same
  // change would be stored. A reliable reader does not count it as received.
  bool no_room = false;
  // The older change it dropped to make room, if any (the reader cache holds no reference to
  // it: the history was its one holder).
  SharedCacheChange evicted;
};

// The data reader's history as the RTPS reader history cache hands changes to it. Implemented
// by the subscription side; every operation is called with the history's cell locked.
class DataReaderHistory {
 public:
  virtual ~DataReaderHistory() = default;

  // The sample limit of the reader's resource limits (negative: unlimited).
  virtual std::int32_t max_samples() = 0;
  // The subscriber's presentation `coherent_access`; false once the reader or its subscriber
  // is gone.
  virtual bool is_coherent_access() = 0;
  // Whether that many new changes per instance fit the resource limits; false refuses the
  // whole batch.
  virtual infrastructure::DdsResult<bool> check_batch_limits(
      const std::map<types::InstanceHandle, std::size_t>& changes_per_instance) = 0;
  // Sets the instance handle (when undefined) and the reception time.
  virtual infrastructure::DdsResult<void> stamp_change(CacheChange& change) = 0;
  // Stores the change under the DCPS rules; `apply_filters` enables its per-instance
  // acceptance rules.
  virtual infrastructure::DdsResult<DataReaderAddResult> add_change(const SharedCacheChange& change,
                                                                    bool apply_filters) = 0;
};

// The data reader's history behind its own lock. The reader cache holds it weakly and locks
// it while it already holds its own lock: reader cache first, data reader history second.
using DataReaderHistoryCell = common::Mutexed<std::unique_ptr<DataReaderHistory>>;

}  // namespace zorvane::rtps::entities::history
