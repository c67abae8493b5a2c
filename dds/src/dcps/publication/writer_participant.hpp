#pragma once

#include <memory>
#include <string_view>

#include "common/mutexed.hpp"
#include "infrastructure/error.hpp"
#include "infrastructure/qos/entity_qos.hpp"
#include "infrastructure/time.hpp"

namespace zorvane::rtps::dcps_bridge {
class DcpsBridge;
}
namespace zorvane::rtps::entities::participant {
class RtpsParticipant;
}
namespace zorvane::xtypes {
class TypeSupport;
}
namespace zorvane::dcps::topic {
class Topic;
}

namespace zorvane::dcps::publication {

class PublisherListener;

// What a publisher and its data writers need of their participant beyond `ParticipantLink`,
// declared here so that they reach it without including it. The domain participant implements
// it; the publisher finds it behind its participant link.
class WriterParticipant {
 public:
  using BridgeSlot = common::Mutexed<std::unique_ptr<rtps::dcps_bridge::DcpsBridge>>;

  virtual ~WriterParticipant() = default;
  // The type support registered under `type_name`; null when none is.
  virtual std::shared_ptr<const xtypes::TypeSupport> get_type_support(
      std::string_view type_name) const = 0;
  // The participant's own topic with the GUID of `topic`; BadParameter when it has none.
  virtual infrastructure::DdsResult<std::shared_ptr<topic::Topic>> lookup_topic_by_guid(
      const topic::Topic& topic) const = 0;
  // Real time since the epoch.
  virtual infrastructure::DdsResult<infrastructure::Time> get_current_time() const = 0;
  // The writer QoS of a profile of the participant's factory (the empty path: the default one).
  virtual infrastructure::DdsResult<infrastructure::qos::DataWriterQos>
  get_datawriter_qos_from_profile(std::string_view profile_path) const = 0;
  // The RTPS participant its bridge runs; Error "DCPS Bridge is not initialized" without one.
  virtual infrastructure::DdsResult<std::shared_ptr<rtps::entities::participant::RtpsParticipant>>
  get_rtps_participant() const = 0;
  // The bridge slot under its lock; empty once the participant is disabled. Hold it only to
  // use the bridge: no listener may run while it is held.
  virtual BridgeSlot::Guard lock_dcps_bridge() const = 0;
  // The participant's listener as it hears its writers' statuses; null without one.
  // AlreadyDeleted once the participant is deleted.
  virtual infrastructure::DdsResult<std::shared_ptr<PublisherListener>> writer_listener() const = 0;
  // Asserts the liveliness of its manual-by-participant writers.
  virtual infrastructure::DdsResult<void> assert_liveliness() const = 0;
};

}  // namespace zorvane::dcps::publication
