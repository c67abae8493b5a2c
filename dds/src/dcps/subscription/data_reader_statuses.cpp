// The data reader's communication status getters, their read-and-reset steps and the queries of
// its matched writers.

#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "dcps/subscription/data_reader.hpp"
#include "rtps/entities/reader/rtps_reader.hpp"

namespace zorvane::dcps::subscription {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using infrastructure::StatusKind;
namespace status = infrastructure;

namespace {

// Clears the bit first: an event landing between the two steps sets it again and is in the
// answer.
template <class Status>
DdsResult<Status> clear_then_read(DataReader& reader, StatusKind kind,
                                  Status (DataReader::*read_reset)()) {
  // Fails before any bit or count has moved, so the error costs the caller nothing.
  if (auto alive = reader.check_deleted(); !alive) return tl::unexpected(alive.error());
  // This goes through the reader's condition and then its subscriber's and participant's. When it
  // fails, the record is not read, so its change counts stay for a later call.
  if (auto cleared = reader.set_status_changed(kind, false); !cleared) {
    return tl::unexpected(cleared.error());
  }
  return (reader.*read_reset)();
}

// A copy of the record, then its change counts zeroed, under one hold of its lock.
template <class Status, class Reset>
Status read_reset(common::Mutexed<Status>& record, Reset reset) {
  auto locked = record.lock();
  // The caller gets the counts as they stood before the reset. With total_count_change at 3, the
  // copy says 3 and the record goes to 0, so a second call with no event in between answers 0.
  Status copy = *locked;
  reset(*locked);
  return copy;
}

// Generic, so that one reset serves the records whose only change count to zero is
// total_count_change. No other field is touched.
auto reset_total = [](auto& s) { s.total_count_change = 0; };

}  // namespace

// The read_reset members neither check for deletion nor touch a status condition. Code that calls
// one directly leaves the status bit as it was, while the getters below clear it first. This
// record has two change counts, so it brings its own reset in place of reset_total.
status::LivelinessChangedStatus DataReader::read_reset_liveliness_changed_status() {
  return read_reset(liveliness_changed_status_, [](status::LivelinessChangedStatus& s) {
    s.alive_count_change = 0;
    s.not_alive_count_change = 0;
  });
}

status::RequestedDeadlineMissedStatus DataReader::read_reset_requested_deadline_missed_status() {
  return read_reset(requested_deadline_missed_status_, reset_total);
}

status::RequestedIncompatibleQosStatus DataReader::read_reset_requested_incompatible_qos_status() {
  return read_reset(requested_incompatible_qos_status_, reset_total);
}

status::RequestedIncompatibleTypeStatus
DataReader::read_reset_requested_incompatible_type_status() {
  return read_reset(requested_incompatible_type_status_, reset_total);
}

status::SampleLostStatus DataReader::read_reset_sample_lost_status() {
  return read_reset(sample_lost_status_, reset_total);
}

status::SampleRejectedStatus DataReader::read_reset_sample_rejected_status() {
  return read_reset(sample_rejected_status_, reset_total);
}

// Both change counts are zeroed in the same hold of the lock, so a caller never sees one of them
// reset and the other not.
status::SubscriptionMatchedStatus DataReader::read_reset_subscription_matched_status() {
  return read_reset(subscription_matched_status_, [](status::SubscriptionMatchedStatus& s) {
    s.total_count_change = 0;
    s.current_count_change = 0;
  });
}

// The getters differ only in the status kind and the member they hand to clear_then_read. The two
// must name the same status: a mismatched pair would clear one status's bit and zero another's
// counts.
DdsResult<status::LivelinessChangedStatus> DataReader::get_liveliness_changed_status() {
  return clear_then_read(*this, StatusKind::LIVELINESS_CHANGED,
                         &DataReader::read_reset_liveliness_changed_status);
}

DdsResult<status::RequestedDeadlineMissedStatus>
DataReader::get_requested_deadline_missed_status() {
  return clear_then_read(*this, StatusKind::REQUESTED_DEADLINE_MISSED,
                         &DataReader::read_reset_requested_deadline_missed_status);
}

DdsResult<status::RequestedIncompatibleQosStatus>
DataReader::get_requested_incompatible_qos_status() {
  return clear_then_read(*this, StatusKind::REQUESTED_INCOMPATIBLE_QOS,
                         &DataReader::read_reset_requested_incompatible_qos_status);
}

DdsResult<status::RequestedIncompatibleTypeStatus>
DataReader::get_requested_incompatible_type_status() {
  return clear_then_read(*this, StatusKind::REQUESTED_INCOMPATIBLE_TYPE,
                         &DataReader::read_reset_requested_incompatible_type_status);
}

DdsResult<status::SampleLostStatus> DataReader::get_sample_lost_status() {
  return clear_then_read(*this, StatusKind::SAMPLE_LOST,
                         &DataReader::read_reset_sample_lost_status);
}

DdsResult<status::SampleRejectedStatus> DataReader::get_sample_rejected_status() {
  return clear_then_read(*this, StatusKind::SAMPLE_REJECTED,
                         &DataReader::read_reset_sample_rejected_status);
}

DdsResult<status::SubscriptionMatchedStatus> DataReader::get_subscription_matched_status() {
  return clear_then_read(*this, StatusKind::SUBSCRIPTION_MATCHED,
                         &DataReader::read_reset_subscription_matched_status);
}

// A reader that is not enabled gives an error rather than an empty list, so an empty list means
// that the RTPS reader reported no matched writer.
DdsResult<std::vector<types::InstanceHandle>> DataReader::get_matched_publications() const {
  if (auto alive = check_deleted(); !alive) return tl::unexpected(alive.error());
  if (!is_enabled()) return fail(DdsError::Kind::NotEnabled);
  auto reader = get_rtps_reader();
  if (!reader) return tl::unexpected(reader.error());
  std::vector<types::InstanceHandle> handles;
  // The handles are built from the guids as they are at this call. A writer may be unmatched
  // before the caller uses its handle.
  for (const auto& guid : (*reader)->matched_writer_guids()) {
    handles.push_back(types::InstanceHandle::from_guid(guid));
  }
  return handles;
}

DdsResult<zorvane::builtin::topic::PublicationBuiltinTopicData>
DataReader::get_matched_publication_data(const types::InstanceHandle& publication) const {
  if (auto alive = check_deleted(); !alive) return tl::unexpected(alive.error());
  if (!is_enabled()) return fail(DdsError::Kind::NotEnabled);
  auto reader = get_rtps_reader();
  if (!reader) return tl::unexpected(reader.error());
  // The handle is turned back into a guid, the reverse of the step in get_matched_publications, so
  // handles from there can be passed here. One for which the RTPS reader has no data, such as a
  // writer unmatched since, ends in BadParameter.
  auto data = (*reader)->matched_publication_data(types::Guid::from_instance_handle(publication));
  if (!data) return fail(DdsError::Kind::BadParameter);
  return std::move(*data);
}

}  // namespace zorvane::dcps::subscription
