#pragma once

#include <memory>
#include <string_view>

#include "common/mutexed.hpp"
#include "infrastructure/error.hpp"
#include "infrastructure/qos/entity_qos.hpp"

namespace zorvane::rtps::dcps_bridge {
class DcpsBridge;
}
namespace zorvane::xtypes {
class TypeSupport;
}
namespace zorvane::dcps::topic {
class Topic;
}

namespace zorvane::dcps::subscription {

class SubscriberListener;

// What subscribers and their data readers need of their participant beyond what every child
// gets (`ParticipantLink`). Declared here, below the participant; the participant implements
// it and its children find it behind their participant link.
class ReaderParticipant {
 public:
  using BridgeSlot = common::Mutexed<std::unique_ptr<rtps::dcps_bridge::DcpsBridge>>;

  virtual ~ReaderParticipant() = default;

  // The bridge slot under its lock, empty once the participant is disabled. Hold it only to
  // use the bridge: no listener may run while it is held.
  virtual BridgeSlot::Guard lock_dcps_bridge() const = 0;
  // The type support registered under `type_name`; null when none is.
  virtual std::shared_ptr<const xtypes::TypeSupport> get_type_support(
      std::string_view type_name) const = 0;
  // The participant's own topic with the GUID of `topic`; BadParameter when it has none.
  virtual infrastructure::DdsResult<std::shared_ptr<topic::Topic>> lookup_topic_by_guid(
      const topic::Topic& topic) const = 0;
  // The reader QoS of the named profile of the participant's factory (the empty path: the
  // default profile); its lookup failure as it is.
  virtual infrastructure::DdsResult<infrastructure::qos::DataReaderQos> datareader_qos_from_profile(
      std::string_view profile_path) const = 0;
  // The participant's listener as it hears its readers' statuses; null without one.
  // AlreadyDeleted once the participant is deleted.
  virtual infrastructure::DdsResult<std::shared_ptr<SubscriberListener>> reader_listener()
      const = 0;
};

}  // namespace zorvane::dcps::subscription
