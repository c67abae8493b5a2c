// A data writer's manual liveliness, its wait for acknowledgements and its matched remote
// readers.

#include "builtin/topic/subscription_builtin_topic_data.hpp"
#include "dcps/publication/data_writer.hpp"
#include "dcps/publication/publisher.hpp"
#include "dcps/publication/writer_participant.hpp"
#include "rtps/entities/writer/rtps_writer.hpp"

namespace zorvane::dcps::publication {

namespace qos = infrastructure::qos;
using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using infrastructure::fail_with;
using types::InstanceHandle;

// The liveliness kind in the current QoS decides who is told: nobody for Automatic, the
// participant, reached through the publisher, for ManualByParticipant, and this writer's own RTPS
// writer for ManualByTopic. A writer that is not enabled is refused before the kind is looked at.
DdsResult<void> DataWriter::assert_liveliness() {
  if (auto writable = check_writable(); !writable) return writable;
  if (is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  switch (qos_.load()->liveliness.kind) {
    case qos::LivelinessQosPolicyKind::Automatic:
      return {};
    case qos::LivelinessQosPolicyKind::ManualByParticipant: {
      auto publisher = publisher_.lock();
      if (!publisher) return fail_with("Publisher reference is invalid or expired");
      auto participant = publisher->writer_participant();
      if (!participant) return tl::unexpected(participant.error());
      return (*participant)->assert_liveliness();
    }
    case qos::LivelinessQosPolicyKind::ManualByTopic: {
      auto writer = get_rtps_writer();
      if (!writer) return tl::unexpected(writer.error());
      if (!(*writer)->assert_liveliness()) return fail_with("Failed to assert writer liveliness");
      return {};
    }
  }
  // Reached only when the kind holds none of the three enumerators; that counts as success.
  return {};
}

// A writer that is not Reliable succeeds at once, without waiting. For a reliable one, a false
// answer from the RTPS writer comes back as Timeout.
DdsResult<void> DataWriter::wait_for_acknowledgments(const infrastructure::Duration& max_wait) {
  if (auto writable = check_writable(); !writable) return writable;
  if (is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  if (qos_.load()->reliability.kind != qos::ReliabilityQosPolicyKind::Reliable) return {};
  auto writer = get_rtps_writer();
  if (!writer) return tl::unexpected(writer.error());
  if (!(*writer)->wait_for_acknowledgments(max_wait)) return fail(DdsError::Kind::Timeout);
  return {};
}

// Each handle is made from a matched reader's GUID, and get_matched_subscription_data turns such a
// handle back into the GUID. With no matched reader the vector is empty and the call still
// succeeds.
DdsResult<std::vector<InstanceHandle>> DataWriter::get_matched_subscriptions() const {
  if (auto writable = check_writable(); !writable) return tl::unexpected(writable.error());
  auto writer = get_rtps_writer();
  if (!writer) return tl::unexpected(writer.error());
  std::vector<InstanceHandle> handles;
  for (const auto& guid : (*writer)->matched_reader_guids()) {
    handles.push_back(InstanceHandle::from_guid(guid));
  }
  return handles;
}

DdsResult<zorvane::builtin::topic::SubscriptionBuiltinTopicData>
DataWriter::get_matched_subscription_data(const InstanceHandle& subscription) const {
  if (auto writable = check_writable(); !writable) return tl::unexpected(writable.error());
  auto writer = get_rtps_writer();
  if (!writer) return tl::unexpected(writer.error());
  // The handle is not checked beforehand: one that names no reader matched now, such as a reader
  // that left since the list was read, finds no data and gives BadParameter.
  auto data = (*writer)->matched_subscription_data(types::Guid::from_instance_handle(subscription));
  if (!data) return fail(DdsError::Kind::BadParameter);
  return std::move(*data);
}

}  // namespace zorvane::dcps::publication
