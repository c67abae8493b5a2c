#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/mutexed.hpp"
#include "dcps/infrastructure/error.hpp"
#include "dcps/infrastructure/qos/entity_qos.hpp"
#include "dcps/infrastructure/status_condition.hpp"
#include "dcps/infrastructure/time.hpp"
#include "dcps/topic/type_support_registry.hpp"
#include "rtps/entities/participant/endpoint_discovery.hpp"
#include "rtps/types/guid.hpp"
#include "rtps/types/instance_handle.hpp"

namespace zorvane::common::builtin::topic {
struct ParticipantBuiltinTopicData;
}
namespace zorvane::rtps::dcps_bridge {
class DcpsBridge;
}
namespace zorvane::rtps::entities::participant {
class RtpsParticipant;
}
namespace zorvane::xtypes {
class DynamicTypeSupport;
class TypeIdentifier;
class TypeSupport;
struct TypeObject;
}  // namespace zorvane::xtypes
namespace zorvane::dcps::topic {
class Topic;
}

namespace zorvane::dcps::domain {

class DomainParticipantFactory;
class DomainParticipantListener;

// What a participant is made with.
struct ParticipantAttributes {
  std::int32_t domain_id = 0;
  infrastructure::qos::DomainParticipantQos qos;
  std::shared_ptr<DomainParticipantListener> listener;
  infrastructure::StatusMask mask = infrastructure::STATUS_MASK_ALL;
  // The factory that keeps the participant alive once its application handles are all
  // released while it is not deleted; none for a participant no factory registers.
  std::weak_ptr<DomainParticipantFactory> factory;
};

// One domain participant: its RTPS side (the DCPS bridge), its builtin topics, its type
// supports, its QoS and listener. Always held shared (`create`); topics, the status condition
// and the factory's registry refer to it weakly.
//
// Application handles are counted explicitly (`acquire_handle`, `release_handle`): when the
// last one is released while the participant is not deleted, its factory retains it, so it
// keeps running until it is deleted through the factory.
//
// Thread-safe. Every lock is held alone, except that `disable` and `start_rtps` hold the
// bridge lock while the bridge starts or stops (which joins the participant's threads), and
// the factory calls `disable` under its domain lock.
class DomainParticipant final : public infrastructure::EntityInternal,
                                public std::enable_shared_from_this<DomainParticipant> {
 public:
  // The four builtin topics in creation order: name and type name.
  struct BuiltinTopicName {
    std::string_view topic_name;
    std::string_view type_name;
  };
  static const std::array<BuiltinTopicName, 4> kBuiltinTopics;

  // Builds the RTPS side (`DcpsBridge::create`, whose failure comes back as Error with its
  // text), then the builtin topics under the type supports of their builtin records. Not
  // enabled. BadParameter for a domain id whose ports leave 0..65535. No application handle
  // is counted yet.
  static infrastructure::DdsResult<std::shared_ptr<DomainParticipant>> create(
      ParticipantAttributes attributes);
  ~DomainParticipant() override;
  DomainParticipant(const DomainParticipant&) = delete;
  DomainParticipant& operator=(const DomainParticipant&) = delete;

  // "DomainParticipant { domain_id: 7, guid: Ok(<guid debug form>) }".
  std::string debug_string() const;

  // Entity operations; each answers AlreadyDeleted once the participant is deleted.
  infrastructure::DdsResult<infrastructure::StatusMask> get_status_changes() const;
  // Starts the RTPS side once. Unsupported while the QoS carries user data; the RTPS error as
  // Error "RTPS Error [<code>] <name>: <message>". Enabling twice, or from two threads at
  // once, starts it once.
  infrastructure::DdsResult<void> enable();
  infrastructure::DdsResult<rtps::types::InstanceHandle> get_instance_handle() const;
  infrastructure::DdsResult<infrastructure::StatusCondition> get_statuscondition() const;
  // Unsupported for a QoS with user data. The properties take no effect on a running RTPS
  // side.
  infrastructure::DdsResult<void> set_qos(infrastructure::qos::DomainParticipantQos qos);
  infrastructure::DdsResult<infrastructure::qos::DomainParticipantQos> get_qos() const;
  // The current QoS as a shared value that later changes leave as it is.
  infrastructure::DdsResult<std::shared_ptr<const infrastructure::qos::DomainParticipantQos>>
  qos_arc() const;
  // Sets or clears status bits on the participant's status condition.
  infrastructure::DdsResult<void> set_entity_status_changes(infrastructure::StatusMask bits,
                                                            bool active);
  // The listener mask, also on a deleted participant.
  infrastructure::StatusMask get_mask() const;
  infrastructure::DdsResult<std::shared_ptr<DomainParticipantListener>> get_listener() const;
  infrastructure::DdsResult<void> set_listener(std::shared_ptr<DomainParticipantListener> listener,
                                               infrastructure::StatusMask mask);
  // No listener, mask 0x7fff.
  infrastructure::DdsResult<void> clear_listeners();

  // Starts the DCPS bridge under its lock ("DcpsBridge is not initialized" without one); does
  // nothing when it was started before.
  infrastructure::DdsResult<void> start_rtps();
  // The last step of deletion: marks the builtin topics deleted, shuts the RTPS side down and
  // marks the participant deleted. A failed shutdown leaves the bridge in place and the
  // participant not deleted: PreconditionNotMet for a lock or thread-join failure, else Error
  // "Failed to disable RTPS participant".
  infrastructure::DdsResult<void> disable();
  // True when a topic of the application (not builtin) is still alive in the participant.
  infrastructure::DdsResult<bool> has_contained_entities() const;

  // Application handles: the C API counts each handle it gives out and each it releases.
  void acquire_handle();
  // The last release of an undeleted participant asks its factory to retain it; two threads
  // releasing the last two handles retain it once.
  void release_handle();
  std::int64_t application_handles() const { return application_handles_.load(); }

  // AlreadyDeleted once deleted, as below unless said otherwise.
  infrastructure::DdsResult<std::int32_t> get_domain_id() const;
  // Real time since the epoch (seconds' low 32 bits); Error "second time provided was later
  // than self" for a clock before the epoch.
  infrastructure::DdsResult<infrastructure::Time> get_current_time() const;
  // NotEnabled before the participant is enabled. The participant's writers come with its
  // publishers; until then there is no writer of manual-by-participant liveliness to assert.
  infrastructure::DdsResult<void> assert_liveliness() const;

  // The RTPS participant the bridge runs (shared, live state); Error "DCPS Bridge is not
  // initialized" without a bridge. Does not look at the deleted flag.
  infrastructure::DdsResult<std::shared_ptr<rtps::entities::participant::RtpsParticipant>>
  get_rtps_participant() const;
  // The bridge slot under its lock, held until the guard goes; empty once the participant is
  // disabled. The participant's entities create and announce their RTPS endpoints through it.
  using BridgeSlot = common::Mutexed<std::unique_ptr<rtps::dcps_bridge::DcpsBridge>>;
  BridgeSlot::Guard lock_dcps_bridge() const { return bridge_.lock(); }

  // Discovery queries.
  // One handle per discovered remote participant: its GUID, defined.
  infrastructure::DdsResult<std::vector<rtps::types::InstanceHandle>> get_discovered_participants()
      const;
  // Key = the handle's bytes 0-3, 4-7, 8-11 big-endian; its user data. PreconditionNotMet for
  // a handle of no discovered participant.
  infrastructure::DdsResult<common::builtin::topic::ParticipantBuiltinTopicData>
  get_discovered_participant_data(const rtps::types::InstanceHandle& handle) const;
  // True for the handle of one of the participant's topics (and, with the later entities, its
  // publishers, subscribers, writers and readers).
  infrastructure::DdsResult<bool> contains_entity(const rtps::types::InstanceHandle& handle) const;
  // The type object a remote endpoint of `topic_name` advertised, never waiting: "No
  // discovered type advertised for topic '<t>'" when none advertised one; PreconditionNotMet
  // while it is fetched by type lookup (one request per remote participant and type at a
  // time). Does not look at the deleted flag.
  infrastructure::DdsResult<xtypes::TypeObject> get_discovered_type_object(
      std::string_view topic_name) const;
  // Stores the callback the RTPS side calls with discovered remote endpoints.
  infrastructure::DdsResult<void> set_endpoint_discovery_callback(
      std::shared_ptr<const rtps::entities::participant::EndpointDiscoveryCallback> callback);

  // Type supports (the registry `type_supports`).
  infrastructure::DdsResult<void> register_type(std::shared_ptr<const xtypes::TypeSupport> support,
                                                std::string_view type_name);
  std::shared_ptr<const xtypes::TypeSupport> get_type_support(std::string_view type_name) const;
  infrastructure::DdsResult<void> acquire_type_support(
      std::shared_ptr<const xtypes::TypeSupport> support, std::string_view type_name);
  infrastructure::DdsResult<void> release_type_support(std::string_view type_name);
  const topic::TypeSupportRegistry& type_supports() const { return type_supports_; }
  // A dynamic type support for `type_object`, its references resolved in the participant's
  // type registry.
  infrastructure::DdsResult<xtypes::DynamicTypeSupport> create_dynamic_type_support(
      const xtypes::TypeObject& type_object) const;

  // Contained entities.
  // The next entity handle: the GUID prefix, the counter's low 24 bits big-endian, 0x01. The
  // number is taken also when the answer is AlreadyDeleted.
  infrastructure::DdsResult<rtps::types::InstanceHandle> new_entity_handle();
  // The builtin topics, in creation order; empty once the participant is disabled.
  std::vector<std::shared_ptr<topic::Topic>> builtin_topics() const;
  // Every topic still alive, in creation order; entries of topics that are gone are dropped.
  std::vector<std::shared_ptr<topic::Topic>> live_topics() const;

  const rtps::types::Guid& guid() const { return guid_; }
  std::int32_t domain_id() const { return domain_id_; }
  bool is_enabled() const { return enabled_.load(std::memory_order_acquire); }
  bool is_deleted() const { return deleted_.load(std::memory_order_acquire); }
  infrastructure::DdsResult<void> check_deleted() const;

 private:
  DomainParticipant(ParticipantAttributes attributes,
                    std::unique_ptr<rtps::dcps_bridge::DcpsBridge> bridge);
  infrastructure::DdsResult<void> create_builtin_entities();
  infrastructure::DdsResult<void> add_topic(std::shared_ptr<topic::Topic> topic);
  // The resolution of one advertised type object (minimal: as it is; complete: its missing
  // dependencies asked for by type lookup when the endpoint advertised an identifier).
  infrastructure::DdsResult<xtypes::TypeObject> resolve_discovered_type_object(
      rtps::entities::participant::RtpsParticipant& participant, const xtypes::TypeObject& object,
      const std::optional<xtypes::TypeIdentifier>& identifier,
      const rtps::types::GuidPrefix& remote) const;

  const rtps::types::Guid guid_;
  const std::int32_t domain_id_;
  const std::weak_ptr<DomainParticipantFactory> factory_;
  std::atomic<std::shared_ptr<const infrastructure::qos::DomainParticipantQos>> qos_;
  std::mutex qos_lock_;
  mutable std::shared_mutex listener_mutex_;
  std::shared_ptr<DomainParticipantListener> listener_;
  infrastructure::StatusMask mask_;
  infrastructure::StatusCondition status_condition_;
  std::atomic<bool> enabled_{false};
  std::atomic<bool> deleted_{false};
  mutable BridgeSlot bridge_;
  bool bridge_started_ = false;  // under the bridge lock
  mutable common::Mutexed<std::vector<std::shared_ptr<topic::Topic>>> builtin_topics_;
  mutable common::Mutexed<std::vector<std::weak_ptr<topic::Topic>>> topics_;
  mutable common::Mutexed<std::map<rtps::types::InstanceHandle, std::weak_ptr<topic::Topic>>>
      topics_by_handle_;
  topic::TypeSupportRegistry type_supports_;
  std::atomic<std::uint32_t> entity_counter_{0};
  std::atomic<std::int64_t> application_handles_{0};
};

}  // namespace zorvane::dcps::domain
