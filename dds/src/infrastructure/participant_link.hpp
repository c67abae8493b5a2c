#pragma once

#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

#include "common/mutexed.hpp"
#include "infrastructure/error.hpp"
#include "infrastructure/status.hpp"
#include "infrastructure/status_kind.hpp"
#include "types/guid.hpp"
#include "types/instance_handle.hpp"

namespace zorvane::rtps::dcps_bridge {
class DcpsBridge;
}
namespace zorvane::xtypes {
class TypeSupport;
}
namespace zorvane::dcps::topic {
class Topic;
}

namespace zorvane::infrastructure {

// What the entities a participant contains (topics, publishers, subscribers, and the writers
// and readers in these) need of it, declared below them so that they can reach their
// participant without including it. The participant implements it; its children hold it
// weakly. What only writers or only readers need is in the interfaces of their own sides
// (`publication::WriterParticipant`, `subscription::ReaderParticipant`), which extend this one.
class ParticipantLink {
 public:
  using BridgeSlot = common::Mutexed<std::unique_ptr<rtps::dcps_bridge::DcpsBridge>>;

  virtual ~ParticipantLink() = default;

  virtual const types::Guid& guid() const = 0;
  virtual bool is_enabled() const = 0;
  virtual bool is_deleted() const = 0;

  // Keep the registered, undeleted entity with this handle alive until it is deleted; called
  // when its last application handle is released. Nothing happens for an unknown handle.
  virtual void retain_topic(const types::InstanceHandle& handle) = 0;
  virtual void retain_publisher(const types::InstanceHandle& handle) = 0;
  virtual void retain_subscriber(const types::InstanceHandle& handle) = 0;
  virtual void retain_content_filtered_topic(const types::InstanceHandle& handle) = 0;

  // Calls the participant's listener, when it has one, with an inconsistent-topic event of
  // `topic`; answers whether it was called. AlreadyDeleted once the participant is deleted.
  virtual DdsResult<bool> notify_inconsistent_topic(dcps::topic::Topic& topic,
                                                    const InconsistentTopicStatus& status) = 0;
  // Sets or clears status bits on the participant's status condition.
  virtual DdsResult<void> set_entity_status_changes(StatusMask bits, bool active) = 0;

  // The bridge slot under its lock, empty once the participant is disabled. Hold it only to
  // use the bridge: no listener may run while it is held.
  virtual BridgeSlot::Guard lock_dcps_bridge() const = 0;
  // The type support registered under `type_name`; null when none is.
  virtual std::shared_ptr<const xtypes::TypeSupport> get_type_support(
      std::string_view type_name) const = 0;
  // The participant's own topic with the GUID of `topic`; BadParameter when it has none.
  virtual DdsResult<std::shared_ptr<dcps::topic::Topic>> lookup_topic_by_guid(
      const dcps::topic::Topic& topic) const = 0;

  // Runs `use(bridge)` under the bridge lock, which is released before its answer (an
  // `RtpsResult`) is looked at: Error "DCPS Bridge is not initialized" without a bridge, the
  // RTPS failure as Error with its message, else its value.
  template <class Use>
  auto use_dcps_bridge(Use&& use) const
      -> DdsResult<typename std::invoke_result_t<Use, rtps::dcps_bridge::DcpsBridge&>::value_type>;
};

template <class Use>
auto ParticipantLink::use_dcps_bridge(Use&& use) const
    -> DdsResult<typename std::invoke_result_t<Use, rtps::dcps_bridge::DcpsBridge&>::value_type> {
  using Value = typename std::invoke_result_t<Use, rtps::dcps_bridge::DcpsBridge&>::value_type;
  auto bridge = lock_dcps_bridge();
  if (!*bridge) return fail_with("DCPS Bridge is not initialized");
  auto used = std::forward<Use>(use)(**bridge);
  bridge.unlock();
  if (!used) return fail_with(used.error().message());
  if constexpr (std::is_void_v<Value>) {
    return {};
  } else {
    return std::move(*used);
  }
}

}  // namespace zorvane::infrastructure
