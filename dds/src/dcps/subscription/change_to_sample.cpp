// A stored change as a sample entry: its payload, the reader's type support and its sample
// information.

#include "dcps/subscription/sample_access_internal.hpp"

namespace zorvane::dcps::subscription {

using infrastructure::DdsResult;

DdsResult<Sample> DataReader::change_to_sample(
    const rtps::entities::history::SharedCacheChange& change, const types::InstanceHandle& handle,
    infrastructure::SampleStateKind sample_state, const InstanceInfo& info) {
  const auto& timestamp = entry_timestamp_of(*change);
  if (!timestamp) {
    return infrastructure::fail_with("CacheChange's source timestamp is not properly initialized");
  }
  Sample sample;
  fill_sample(sample, *change, *timestamp, handle, sample_state, info, type_support_);
  return sample;
}

}  // namespace zorvane::dcps::subscription
