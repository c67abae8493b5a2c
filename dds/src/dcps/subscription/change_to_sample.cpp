// A stored change as a sample entry: its payload, the reader's type support and its sample
// information.

#include "dcps/subscription/sample_access_internal.hpp"

namespace zorvane::dcps::subscription {

using infrastructure::DdsResult;
using rtps::entities::history::ChangeKind;

DdsResult<Sample> DataReader::change_to_sample(
    const rtps::entities::history::SharedCacheChange& change, const types::InstanceHandle& handle,
    infrastructure::SampleStateKind sample_state, const InstanceInfo& info) {
  // A writer that sends no INFO_TS leaves the time of reception as the best source time.
  const auto& timestamp =
      change->source_timestamp ? change->source_timestamp : change->reception_timestamp;
  if (!timestamp) {
    return infrastructure::fail_with("CacheChange's source timestamp is not properly initialized");
  }
  const bool valid = change->kind == ChangeKind::Alive || change->kind == ChangeKind::AliveFiltered;
  Sample sample;
  if (valid) sample.data = change->data_bytes();
  sample.type_support = type_support_;
  sample.info = sample_info_of(handle, info);
  sample.info.source_timestamp = infrastructure::Time::from_rtps_time(*timestamp);
  sample.info.sample_state = sample_state;
  sample.info.publication_handle = types::InstanceHandle::from_guid(change->writer_guid);
  sample.info.valid_data = valid;
  return sample;
}

}  // namespace zorvane::dcps::subscription
