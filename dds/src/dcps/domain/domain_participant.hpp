#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/mutexed.hpp"
#include "dcps/domain/entity_registry.hpp"
#include "dcps/publication/writer_participant.hpp"
#include "dcps/subscription/reader_participant.hpp"
#include "dcps/topic/type_support_registry.hpp"
#include "infrastructure/error.hpp"
#include "infrastructure/listener_slot.hpp"
#include "infrastructure/participant_link.hpp"
#include "infrastructure/qos/entity_qos.hpp"
#include "infrastructure/status_condition.hpp"
#include "infrastructure/time.hpp"
#include "rtps/entities/participant/endpoint_discovery.hpp"
#include "types/guid.hpp"
#include "types/instance_handle.hpp"

namespace zorvane::builtin::topic {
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
class ContentFilteredTopic;
class Topic;
class TopicListener;
}  // namespace zorvane::dcps::topic
namespace zorvane::dcps::publication {
class Publisher;
class PublisherListener;
}  // namespace zorvane::dcps::publication
namespace zorvane::dcps::subscription {
class Subscriber;
class SubscriberListener;
}  // namespace zorvane::dcps::subscription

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

// One domain participant: its RTPS side (the DCPS bridge), its builtin topics and builtin
// subscriber, the topics, publishers and subscribers it contains, its type supports, its QoS
// and listener. Always held shared (`create`); its children, the status condition and the
// factory's registry refer to it weakly.
//
// Application handles are counted explicitly (`acquire_handle`, `release_handle`): when the
// last one is released while the participant is not deleted, its factory retains it, so it
// keeps running until it is deleted through the factory. Its topics, publishers and
// subscribers count theirs the same way and are retained by the participant.
//
// Thread-safe. Every lock is held alone, except that `disable` and `start_rtps` hold the
// bridge lock while the bridge starts or stops (which joins the participant's threads), and
// the factory calls `disable` under its domain lock. No lock is held while a contained entity
// is created, enabled or deleted, nor while a listener runs.
class DomainParticipant final : public infrastructure::EntityInternal,
                                public virtual infrastructure::ParticipantLink,
                                public publication::WriterParticipant,
                                public subscription::ReaderParticipant,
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
  infrastructure::DdsResult<types::InstanceHandle> get_instance_handle() const;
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
                                                            bool active) override;
  // The listener mask, also on a deleted participant.
  infrastructure::StatusMask get_mask() const;
  infrastructure::DdsResult<std::shared_ptr<DomainParticipantListener>> get_listener() const;
  infrastructure::DdsResult<void> set_listener(std::shared_ptr<DomainParticipantListener> listener,
                                               infrastructure::StatusMask mask);
  // No listener and mask 0x7fff, for the participant, its publishers (and their writers) and
  // its subscribers (and their readers).
  infrastructure::DdsResult<void> clear_listeners();

  // Starts the DCPS bridge under its lock ("DcpsBridge is not initialized" without one); does
  // nothing when it was started before.
  infrastructure::DdsResult<void> start_rtps();
  // The last step of deletion: marks the builtin topics deleted, shuts the RTPS side down and
  // marks the participant deleted. A failed shutdown leaves the bridge in place and the
  // participant not deleted: PreconditionNotMet for a lock or thread-join failure, else Error
  // "Failed to disable RTPS participant".
  infrastructure::DdsResult<void> disable();
  // True when a topic, content-filtered topic, publisher or subscriber of the application (not
  // builtin) is still alive in the participant.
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
  infrastructure::DdsResult<infrastructure::Time> get_current_time() const override;
  // NotEnabled before the participant is enabled. With a writer of manual-by-participant
  // liveliness, one participant message of kind manual liveliness update (Error "Failed to
  // assert participant liveliness" when it cannot be sent); else nothing is sent
  // (participant_writers.cpp).
  infrastructure::DdsResult<void> assert_liveliness() const override;

  // The RTPS participant the bridge runs (shared, live state); Error "DCPS Bridge is not
  // initialized" without a bridge. Does not look at the deleted flag.
  infrastructure::DdsResult<std::shared_ptr<rtps::entities::participant::RtpsParticipant>>
  get_rtps_participant() const override;
  // The bridge slot under its lock, held until the guard goes; empty once the participant is
  // disabled. The participant's entities create and announce their RTPS endpoints through it.
  BridgeSlot::Guard lock_dcps_bridge() const override { return bridge_.lock(); }

  // Discovery queries.
  // One handle per discovered remote participant: its GUID, defined.
  infrastructure::DdsResult<std::vector<types::InstanceHandle>> get_discovered_participants() const;
  // Key = the handle's bytes 0-3, 4-7, 8-11 big-endian; its user data. PreconditionNotMet for
  // a handle of no discovered participant.
  infrastructure::DdsResult<zorvane::builtin::topic::ParticipantBuiltinTopicData>
  get_discovered_participant_data(const types::InstanceHandle& handle) const;
  // True for the handle of one of the participant's topics, content-filtered topics, publishers
  // and subscribers and of their writers and readers; false for its own handle.
  infrastructure::DdsResult<bool> contains_entity(const types::InstanceHandle& handle) const;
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
  std::shared_ptr<const xtypes::TypeSupport> get_type_support(
      std::string_view type_name) const override;
  infrastructure::DdsResult<void> acquire_type_support(
      std::shared_ptr<const xtypes::TypeSupport> support, std::string_view type_name);
  infrastructure::DdsResult<void> release_type_support(std::string_view type_name);
  const topic::TypeSupportRegistry& type_supports() const { return type_supports_; }
  // A dynamic type support for `type_object`, its references resolved in the participant's
  // type registry.
  infrastructure::DdsResult<xtypes::DynamicTypeSupport> create_dynamic_type_support(
      const xtypes::TypeObject& type_object) const;

  // Topics. Creation and lookup count one application handle of the topic they answer.
  //
  // A topic named `topic_name` of the type registered as `type_name` with `support` (its use
  // count raised; given back when creation fails). The QoS is the given one, else the stored
  // default, else the default profile's, else the built-in default; BadParameter for a value
  // invalid by itself, InconsistentPolicy for resource limits against the history. Enabled at
  // once when the participant is enabled and its QoS says autoenable (the topic's enable
  // refusals fail the creation). BadParameter for an empty topic or type name,
  // PreconditionNotMet for a name registered with another sample type.
  infrastructure::DdsResult<std::shared_ptr<topic::Topic>> create_topic(
      std::string_view topic_name, std::string_view type_name,
      std::shared_ptr<const xtypes::TypeSupport> support,
      std::optional<infrastructure::qos::TopicQos> qos,
      std::shared_ptr<topic::TopicListener> listener, infrastructure::StatusMask mask);
  // As `create_topic` with the topic QoS of the profile (its lookup failure is answered).
  infrastructure::DdsResult<std::shared_ptr<topic::Topic>> create_topic_with_profile(
      std::string_view topic_name, std::string_view type_name,
      std::shared_ptr<const xtypes::TypeSupport> support, std::string_view profile_path,
      std::shared_ptr<topic::TopicListener> listener, infrastructure::StatusMask mask);
  // As `create_topic`, the type name being the dynamic type's.
  infrastructure::DdsResult<std::shared_ptr<topic::Topic>> create_topic_dynamic(
      std::string_view topic_name, std::shared_ptr<const xtypes::DynamicTypeSupport> support,
      std::optional<infrastructure::qos::TopicQos> qos,
      std::shared_ptr<topic::TopicListener> listener, infrastructure::StatusMask mask);
  // PreconditionNotMet for a builtin topic, another participant's topic, or one a writer or
  // reader uses; AlreadyDeleted for a deleted one. A refused topic of this participant stays
  // usable and is retained until a deletion succeeds. The caller's handle is not released.
  infrastructure::DdsResult<void> delete_topic(const std::shared_ptr<topic::Topic>& topic);
  // The first topic created with this name (the builtin ones included), waiting up to
  // `timeout` (polled every 10 ms) for one to be created: Timeout when none comes (at once
  // for a zero time-out, without reading the clock); AlreadyDeleted once the participant is
  // deleted, also while it waits.
  infrastructure::DdsResult<std::shared_ptr<topic::Topic>> find_topic(
      std::string_view topic_name, infrastructure::Duration timeout);
  // The participant's own topic with the GUID of `topic`; BadParameter when it has none.
  infrastructure::DdsResult<std::shared_ptr<topic::Topic>> lookup_topic_by_guid(
      const topic::Topic& topic) const override;

  // Content-filtered topics (participant_content_filtered_topics.cpp). Creation counts one
  // application handle of the one it answers.
  //
  // A content-filtered topic named `name` over `related`, one of this participant's topics
  // (BadParameter otherwise), with the filter `expression` and its `parameters`: the errors of
  // `ContentFilteredTopic::create` for an expression that does not parse or names a parameter
  // beyond them. A topic with content-filtered topics cannot be deleted.
  infrastructure::DdsResult<std::shared_ptr<topic::ContentFilteredTopic>>
  create_contentfilteredtopic(std::string_view name, const std::shared_ptr<topic::Topic>& related,
                              std::string expression, std::vector<std::string> parameters);
  // PreconditionNotMet for another participant's or one a reader uses; AlreadyDeleted for a
  // deleted one or when its related topic is deleted; Error "Topic not found" for one not
  // registered. A refused one of this participant stays usable and is retained until a deletion
  // succeeds. The caller's handle is not released.
  infrastructure::DdsResult<void> delete_contentfilteredtopic(
      const std::shared_ptr<topic::ContentFilteredTopic>& topic);
  // The participant's own content-filtered topic with the GUID of `topic`; BadParameter when it
  // has none.
  infrastructure::DdsResult<std::shared_ptr<topic::ContentFilteredTopic>>
  lookup_content_filtered_topic_by_guid(const topic::ContentFilteredTopic& topic) const override;
  // Whether content-filtered topics exist on the topic with this handle.
  bool has_content_filtered_topics(const types::InstanceHandle& topic) const;
  // The writer QoS of a profile of the participant's factory (participant_writers.cpp).
  infrastructure::DdsResult<infrastructure::qos::DataWriterQos> get_datawriter_qos_from_profile(
      std::string_view profile_path) const override;
  // The QoS a topic created without one gets.
  infrastructure::qos::TopicQos resolve_topic_qos(
      std::optional<infrastructure::qos::TopicQos> qos) const;
  infrastructure::DdsResult<infrastructure::qos::TopicQos> topic_qos_from_profile(
      std::string_view path) const;

  // Publishers and subscribers. Creation counts one application handle of the entity it
  // answers. The QoS is chosen as for topics, without a consistency check; the new entity is
  // enabled at once when the participant is enabled and its QoS says autoenable.
  infrastructure::DdsResult<std::shared_ptr<publication::Publisher>> create_publisher(
      std::optional<infrastructure::qos::PublisherQos> qos,
      std::shared_ptr<publication::PublisherListener> listener, infrastructure::StatusMask mask);
  // The profile's publisher QoS (its lookup failure is answered; the empty path names the
  // default profile).
  infrastructure::DdsResult<std::shared_ptr<publication::Publisher>> create_publisher_with_profile(
      std::string_view profile_path, std::shared_ptr<publication::PublisherListener> listener,
      infrastructure::StatusMask mask);
  // PreconditionNotMet for another participant's publisher or one with writers; AlreadyDeleted
  // for a deleted one; Error "Publisher not found" for one not registered. A refused publisher
  // of this participant is retained until a deletion succeeds. The caller's handle is not
  // released.
  infrastructure::DdsResult<void> delete_publisher(
      const std::shared_ptr<publication::Publisher>& publisher);
  infrastructure::DdsResult<std::shared_ptr<subscription::Subscriber>> create_subscriber(
      std::optional<infrastructure::qos::SubscriberQos> qos,
      std::shared_ptr<subscription::SubscriberListener> listener, infrastructure::StatusMask mask);
  infrastructure::DdsResult<std::shared_ptr<subscription::Subscriber>>
  create_subscriber_with_profile(std::string_view profile_path,
                                 std::shared_ptr<subscription::SubscriberListener> listener,
                                 infrastructure::StatusMask mask);
  // As `delete_publisher`, with readers and Error "Subscriber not found".
  infrastructure::DdsResult<void> delete_subscriber(
      const std::shared_ptr<subscription::Subscriber>& subscriber);
  // What its subscribers' readers ask of it (participant_readers.cpp).
  infrastructure::DdsResult<infrastructure::qos::DataReaderQos> datareader_qos_from_profile(
      std::string_view profile_path) const override;
  infrastructure::DdsResult<std::shared_ptr<subscription::SubscriberListener>> reader_listener()
      const override;
  // What its publishers' writers ask of it (participant_writers.cpp).
  infrastructure::DdsResult<std::shared_ptr<publication::PublisherListener>> writer_listener()
      const override;
  // The builtin subscriber; PreconditionNotMet once the participant was disabled.
  infrastructure::DdsResult<std::shared_ptr<subscription::Subscriber>> get_builtin_subscriber()
      const;
  // Enables the topics, then the publishers, then the subscribers, each in creation order; the
  // first failure is logged ("Failed to enable topic: <error>", publisher, subscriber) and
  // answered, and what comes after it stays as it was. `enable` does not call it.
  infrastructure::DdsResult<void> enable_contained_entities();
  // Deletes every publisher (its writers first), every subscriber (its readers first), every
  // content-filtered topic, then every topic but the builtin ones; the first failure is answered
  // and what was deleted before it stays deleted. The builtin subscriber and topics stay.
  infrastructure::DdsResult<void> delete_contained_entities();

  // The stored default QoS of new publishers, subscribers and topics; absent clears it.
  void set_default_publisher_qos(std::optional<infrastructure::qos::PublisherQos> qos);
  void set_default_subscriber_qos(std::optional<infrastructure::qos::SubscriberQos> qos);
  void set_default_topic_qos(std::optional<infrastructure::qos::TopicQos> qos);

  // Retention of entities whose application handles were all released undeleted.
  void retain_topic(const types::InstanceHandle& handle) override;
  void retain_publisher(const types::InstanceHandle& handle) override;
  void retain_subscriber(const types::InstanceHandle& handle) override;
  void retain_content_filtered_topic(const types::InstanceHandle& handle) override;
  // How many topics, content-filtered topics, publishers and subscribers are retained (a
  // diagnostic).
  std::size_t retained_count() const;
  infrastructure::DdsResult<bool> notify_inconsistent_topic(
      topic::Topic& topic, const infrastructure::InconsistentTopicStatus& status) override;

  // The next entity handle: the GUID prefix, the counter's low 24 bits big-endian, 0x01. The
  // number is taken also when the answer is AlreadyDeleted; OutOfResources once the 24 bits
  // are used up, so no two entities share a handle.
  infrastructure::DdsResult<types::InstanceHandle> new_entity_handle();
  // The builtin topics, in creation order; empty once the participant is disabled.
  std::vector<std::shared_ptr<topic::Topic>> builtin_topics() const;
  // Every topic, publisher or subscriber still alive, in creation order.
  std::vector<std::shared_ptr<topic::Topic>> live_topics() const { return topics_.live(); }
  std::vector<std::shared_ptr<topic::ContentFilteredTopic>> live_content_filtered_topics() const {
    return content_filtered_topics_.live();
  }
  std::vector<std::shared_ptr<publication::Publisher>> live_publishers() const {
    return publishers_.live();
  }
  std::vector<std::shared_ptr<subscription::Subscriber>> live_subscribers() const {
    return subscribers_.live();
  }

  const types::Guid& guid() const override { return guid_; }
  std::int32_t domain_id() const { return domain_id_; }
  bool is_enabled() const override { return enabled_.load(std::memory_order_acquire); }
  bool is_deleted() const override { return deleted_.load(std::memory_order_acquire); }
  infrastructure::DdsResult<void> check_deleted() const;
  // AlreadyDeleted once deleted, NotEnabled before it is enabled.
  infrastructure::DdsResult<void> check_enabled() const;

 private:
  DomainParticipant(ParticipantAttributes attributes,
                    std::unique_ptr<rtps::dcps_bridge::DcpsBridge> bridge);
  infrastructure::DdsResult<void> create_builtin_entities();
  // The four builtin readers over the RTPS builtin readers, enabled at once.
  infrastructure::DdsResult<void> create_builtin_readers(
      const std::shared_ptr<subscription::Subscriber>& subscriber);
  // Registers, enables (when the participant is enabled and its QoS says autoenable) and
  // counts one handle of a new publisher or subscriber.
  template <class Entity, class Qos, class Listener>
  infrastructure::DdsResult<std::shared_ptr<Entity>> create_group(
      EntityRegistry<Entity>& registry, Qos qos, std::shared_ptr<Listener> listener,
      infrastructure::StatusMask mask);
  // The deletion steps every contained kind shares; `may_delete` adds the kind's own refusals.
  template <class Entity, class Check>
  infrastructure::DdsResult<void> delete_entity(EntityRegistry<Entity>& registry,
                                                const std::shared_ptr<Entity>& entity,
                                                Check may_delete, std::string_view not_found);
  // Whether the participant's QoS asks new entities to be enabled and it is enabled.
  infrastructure::DdsResult<bool> autoenables() const;
  // The factory whose profiles the participant reads: its own, else the process's.
  std::shared_ptr<DomainParticipantFactory> profile_factory() const;
  // The resolution of one advertised type object (minimal: as it is; complete: its missing
  // dependencies asked for by type lookup when the endpoint advertised an identifier).
  infrastructure::DdsResult<xtypes::TypeObject> resolve_discovered_type_object(
      rtps::entities::participant::RtpsParticipant& participant, const xtypes::TypeObject& object,
      const std::optional<xtypes::TypeIdentifier>& identifier,
      const types::GuidPrefix& remote) const;

  const types::Guid guid_;
  const std::int32_t domain_id_;
  const std::weak_ptr<DomainParticipantFactory> factory_;
  std::atomic<std::shared_ptr<const infrastructure::qos::DomainParticipantQos>> qos_;
  std::mutex qos_lock_;
  infrastructure::ListenerSlot<DomainParticipantListener> listener_;
  infrastructure::StatusCondition status_condition_;
  std::atomic<bool> enabled_{false};
  std::atomic<bool> deleted_{false};
  mutable BridgeSlot bridge_;
  bool bridge_started_ = false;  // under the bridge lock
  mutable common::Mutexed<std::vector<std::shared_ptr<topic::Topic>>> builtin_topics_;
  EntityRegistry<topic::Topic> topics_;
  EntityRegistry<topic::ContentFilteredTopic> content_filtered_topics_;
  // The content-filtered topics of each topic, by the topic's handle: an entry exists exactly
  // while one does. After `content_filtered_topics_` in lock order.
  using FilteredTopicList = std::vector<std::weak_ptr<topic::ContentFilteredTopic>>;
  mutable common::Mutexed<std::map<types::InstanceHandle, FilteredTopicList>>
      content_filtered_topics_by_handle_;
  EntityRegistry<publication::Publisher> publishers_;
  EntityRegistry<subscription::Subscriber> subscribers_;
  mutable common::Mutexed<std::shared_ptr<subscription::Subscriber>> builtin_subscriber_;
  mutable common::Mutexed<std::optional<infrastructure::qos::PublisherQos>> default_publisher_qos_;
  mutable common::Mutexed<std::optional<infrastructure::qos::SubscriberQos>>
      default_subscriber_qos_;
  mutable common::Mutexed<std::optional<infrastructure::qos::TopicQos>> default_topic_qos_;
  topic::TypeSupportRegistry type_supports_;
  std::atomic<std::uint32_t> entity_counter_{0};
  std::atomic<std::int64_t> application_handles_{0};
};

}  // namespace zorvane::dcps::domain
