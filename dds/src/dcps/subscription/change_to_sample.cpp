// A stored change as a sample entry: its payload, the reader's type support and its sample
// information.

#include "dcps/subscription/sample_access_internal.hpp"

namespace zorvane::dcps::subscription {

using infrastructure::DdsResult;
using rtps::entities::history::ChangeKind;

void fill_sample(Sample& sample, const rtps::entities::history::CacheChange& change,
                 const types::RtpsTime& timestamp, const types::InstanceHandle& handle,
                 infrastructure::SampleStateKind sample_state, const InstanceInfo& info,
                 const std::shared_ptr<const xtypes::TypeSupport>& type_support) {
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
