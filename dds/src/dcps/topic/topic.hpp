#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "common/mutexed.hpp"
#include "dcps/topic/topic_description.hpp"
#include "infrastructure/error.hpp"
#include "infrastructure/listener_slot.hpp"
#include "infrastructure/participant_link.hpp"
#include "infrastructure/qos/entity_qos.hpp"
#include "infrastructure/status.hpp"
#include "infrastructure/status_condition.hpp"
#include "types/guid.hpp"
#include "types/instance_handle.hpp"

namespace zorvane::dcps::domain {
class DomainParticipant;
}

namespace zorvane::dcps::topic {

class TopicListener;

// What a topic is made of: its name, the type name it is registered under in its
// participant's type supports, its QoS and listener, and its handle (whose 16 bytes are its
// GUID). `link` and `participant` are the same participant, seen through its interface for
// children and as itself.
struct TopicAttributes {
  bool builtin = false;
  std::string topic_name;
  std::string type_name;
  infrastructure::qos::TopicQos qos;
  std::shared_ptr<TopicListener> listener;
  infrastructure::StatusMask mask = infrastructure::STATUS_MASK_ALL;
  types::InstanceHandle handle;
  std::weak_ptr<infrastructure::ParticipantLink> link;
  std::weak_ptr<domain::DomainParticipant> participant;
};

// A topic of one participant: a name bound to a registered type, with its QoS, listener and
// inconsistent-topic status. A topic has no RTPS side: enabling it only checks its QoS.
//
// Held shared by the application and, once its application handles are all released while it
// is not deleted, by its participant's retained topics; the participant's lists, the status
// condition and later the writers and readers refer to it weakly, and it refers to its
// participant weakly. Application handles are counted explicitly (`acquire_handle`,
// `release_handle`), never inferred from `use_count()`.
//
// Thread-safe: the QoS is an atomically replaced shared value (writers serialised by
// `qos_lock_`), the flags are atomic, the listener and mask are one `ListenerSlot`, each other
// field has its own lock and none is held while a listener runs.
class Topic final : public infrastructure::EntityInternal,
                    public TopicDescription,
                    public std::enable_shared_from_this<Topic> {
 public:
  // A new, disabled topic whose status condition refers back to it. Never fails.
  static std::shared_ptr<Topic> create(TopicAttributes attributes);

  // Operations answering a result answer AlreadyDeleted once the topic is deleted, unless
  // said otherwise.

  // Checks the QoS (unsupported values, then resource limits); PreconditionNotMet while the
  // participant is not enabled. Enabling an enabled topic does nothing.
  infrastructure::DdsResult<void> enable();
  infrastructure::DdsResult<types::InstanceHandle> get_instance_handle() const;
  infrastructure::DdsResult<infrastructure::StatusMask> get_status_changes() const;
  infrastructure::DdsResult<infrastructure::StatusCondition> get_statuscondition() const;
  // PreconditionNotMet for a builtin topic; BadParameter, Unsupported, InconsistentPolicy
  // (`check_topic_qos`), and on an enabled topic ImmutablePolicy for anything but deadline and
  // lifespan. Writers and readers created earlier keep the QoS they read.
  infrastructure::DdsResult<void> set_qos(infrastructure::qos::TopicQos qos);
  infrastructure::DdsResult<infrastructure::qos::TopicQos> get_qos() const;
  // The current QoS as a shared value that later changes leave as it is.
  infrastructure::DdsResult<std::shared_ptr<const infrastructure::qos::TopicQos>> qos_arc() const;
  infrastructure::DdsResult<std::shared_ptr<TopicListener>> get_listener() const;
  // The listener mask; also on a deleted topic.
  infrastructure::StatusMask get_mask() const;
  // The participant, also for a deleted topic; Error "Participant reference is invalid or
  // expired" once it is gone.
  infrastructure::DdsResult<std::shared_ptr<domain::DomainParticipant>> get_participant()
      const override;
  // The participant's enabled state: AlreadyDeleted once it is deleted, PreconditionNotMet
  // while it is not enabled.
  infrastructure::DdsResult<void> check_parent_enabled() const;

  // The status read and reset: clears INCONSISTENT_TOPIC on the topic's and the participant's
  // status conditions and answers the status as it was before its change count was reset.
  infrastructure::DdsResult<infrastructure::InconsistentTopicStatus>
  get_inconsistent_topic_status();
  // A status event of a writer or reader of this topic. Only INCONSISTENT_TOPIC without payload
  // is one: it counts, calls the topic's listener (when the mask holds the status) and the
  // participant's, and sets the status bit on both conditions. Anything else is BadParameter;
  // another kind is also logged.
  infrastructure::DdsResult<void> handle_status(infrastructure::StatusKind kind,
                                                std::shared_ptr<const void> payload);
  // Sets or clears status bits on the topic's status condition.
  infrastructure::DdsResult<void> set_entity_status_changes(infrastructure::StatusMask bits,
                                                            bool active);

  // "Topic { guid: .., qos: .., listener: Some(..)/None, mask: .., status_condition: ..,
  // self_ref: .., enabled: .., deleted: .., inconsistent_topic_status: .. }".
  std::string debug_string() const;

  // The handle of the topic as a topic description: answered also once deleted.
  types::InstanceHandle instance_handle() const override;
  const std::string& get_name() const override { return topic_name_; }
  const std::string& get_type_name() const override { return type_name_; }
  const types::Guid& guid() const { return guid_; }
  bool is_builtin() const { return builtin_; }
  bool is_enabled() const { return enabled_.load(std::memory_order_acquire); }
  bool is_deleted() const { return deleted_.load(std::memory_order_acquire); }
  // The participant; none once it is gone.
  std::shared_ptr<domain::DomainParticipant> participant() const { return participant_.lock(); }

  // Marks the topic deleted: every later operation that tests it answers AlreadyDeleted.
  void mark_deleted() { deleted_.store(true, std::memory_order_release); }

  // Application handles. The release that takes the count to 0 of an undeleted, non-builtin
  // topic asks its participant to retain it.
  void acquire_handle() { application_handles_.fetch_add(1); }
  void release_handle();
  std::int64_t application_handles() const { return application_handles_.load(); }

  Topic(const Topic&) = delete;
  Topic& operator=(const Topic&) = delete;

 private:
  explicit Topic(TopicAttributes attributes);

  infrastructure::DdsResult<void> check_deleted() const;
  infrastructure::DdsResult<std::shared_ptr<infrastructure::ParticipantLink>> link() const;

  const types::Guid guid_;
  const std::string topic_name_;
  const std::string type_name_;
  const bool builtin_;
  const std::weak_ptr<infrastructure::ParticipantLink> link_;
  const std::weak_ptr<domain::DomainParticipant> participant_;
  std::atomic<std::shared_ptr<const infrastructure::qos::TopicQos>> qos_;
  std::mutex qos_lock_;
  const infrastructure::ListenerSlot<TopicListener> listener_;
  infrastructure::StatusCondition status_condition_;
  std::atomic<bool> enabled_{false};
  std::atomic<bool> deleted_{false};
  mutable common::Mutexed<infrastructure::InconsistentTopicStatus> inconsistent_topic_status_;
  std::atomic<std::int64_t> application_handles_{0};
};

}  // namespace zorvane::dcps::topic
