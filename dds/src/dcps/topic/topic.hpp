#pragma once

#include <atomic>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "common/mutexed.hpp"
#include "dcps/infrastructure/error.hpp"
#include "dcps/infrastructure/qos/entity_qos.hpp"
#include "dcps/infrastructure/status.hpp"
#include "dcps/infrastructure/status_condition.hpp"
#include "rtps/types/guid.hpp"
#include "rtps/types/instance_handle.hpp"

namespace zorvane::dcps::domain {
class DomainParticipant;
}

namespace zorvane::dcps::topic {

class TopicListener;

// What a topic is made of: its name, the type name it is registered under in its
// participant's type supports, its QoS and listener, and its handle (whose 16 bytes are its
// GUID).
struct TopicAttributes {
  bool builtin = false;
  std::string topic_name;
  std::string type_name;
  infrastructure::qos::TopicQos qos;
  std::shared_ptr<TopicListener> listener;
  infrastructure::StatusMask mask = infrastructure::STATUS_MASK_ALL;
  rtps::types::InstanceHandle handle;
  std::weak_ptr<domain::DomainParticipant> participant;
};

// A topic of one participant: a name bound to a registered type, with its QoS. Held shared by
// its participant's builtin list or by the application; its participant and its status
// condition refer to it weakly, and it refers to its participant weakly. Thread-safe: the QoS
// is an atomically replaced shared value, the flags are atomic.
class Topic final : public infrastructure::EntityInternal,
                    public std::enable_shared_from_this<Topic> {
 public:
  // A new, disabled topic whose status condition refers back to it. Never fails.
  static std::shared_ptr<Topic> create(TopicAttributes attributes);

  // AlreadyDeleted once deleted, as every operation below that answers a result.
  infrastructure::DdsResult<rtps::types::InstanceHandle> get_instance_handle() const;
  infrastructure::DdsResult<infrastructure::qos::TopicQos> get_qos() const;
  // The current QoS as a shared value that later changes leave as it is.
  infrastructure::DdsResult<std::shared_ptr<const infrastructure::qos::TopicQos>> qos_arc() const;
  infrastructure::DdsResult<infrastructure::StatusCondition> get_statuscondition() const;
  infrastructure::DdsResult<infrastructure::InconsistentTopicStatus> get_inconsistent_topic_status()
      const;
  // The listener mask; also on a deleted topic.
  infrastructure::StatusMask get_mask() const;

  const std::string& get_name() const { return topic_name_; }
  const std::string& get_type_name() const { return type_name_; }
  const rtps::types::Guid& guid() const { return guid_; }
  bool is_builtin() const { return builtin_; }
  bool is_enabled() const { return enabled_.load(std::memory_order_acquire); }
  bool is_deleted() const { return deleted_.load(std::memory_order_acquire); }
  // The participant; none once it is gone.
  std::shared_ptr<domain::DomainParticipant> participant() const { return participant_.lock(); }

  // Marks the topic deleted: every later operation answers AlreadyDeleted.
  void mark_deleted() { deleted_.store(true, std::memory_order_release); }

  Topic(const Topic&) = delete;
  Topic& operator=(const Topic&) = delete;

 private:
  explicit Topic(TopicAttributes attributes);

  infrastructure::DdsResult<void> check_deleted() const;

  const rtps::types::Guid guid_;
  const std::string topic_name_;
  const std::string type_name_;
  const bool builtin_;
  const std::weak_ptr<domain::DomainParticipant> participant_;
  std::atomic<std::shared_ptr<const infrastructure::qos::TopicQos>> qos_;
  mutable std::shared_mutex listener_mutex_;
  std::shared_ptr<TopicListener> listener_;
  infrastructure::StatusMask mask_;
  infrastructure::StatusCondition status_condition_;
  std::atomic<bool> enabled_{false};
  std::atomic<bool> deleted_{false};
  mutable common::Mutexed<infrastructure::InconsistentTopicStatus> inconsistent_topic_status_;
};

}  // namespace zorvane::dcps::topic
