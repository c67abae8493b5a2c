#pragma once

#include "infrastructure/error.hpp"
#include "infrastructure/status.hpp"
#include "infrastructure/status_kind.hpp"
#include "types/guid.hpp"
#include "types/instance_handle.hpp"

namespace zorvane::dcps::topic {
class Topic;
}

namespace zorvane::infrastructure {

// What the entities a participant contains (topics, publishers, subscribers) need of it,
// declared below them so that they can reach their participant without including it. The
// participant implements it; its children hold it weakly.
class ParticipantLink {
 public:
  virtual ~ParticipantLink() = default;

  virtual const types::Guid& guid() const = 0;
  virtual bool is_enabled() const = 0;
  virtual bool is_deleted() const = 0;

  // Keep the registered, undeleted entity with this handle alive until it is deleted; called
  // when its last application handle is released. Nothing happens for an unknown handle.
  virtual void retain_topic(const types::InstanceHandle& handle) = 0;
  virtual void retain_publisher(const types::InstanceHandle& handle) = 0;
  virtual void retain_subscriber(const types::InstanceHandle& handle) = 0;

  // Calls the participant's listener, when it has one, with an inconsistent-topic event of
  // `topic`; answers whether it was called. AlreadyDeleted once the participant is deleted.
  virtual DdsResult<bool> notify_inconsistent_topic(dcps::topic::Topic& topic,
                                                    const InconsistentTopicStatus& status) = 0;
  // Sets or clears status bits on the participant's status condition.
  virtual DdsResult<void> set_entity_status_changes(StatusMask bits, bool active) = 0;
};

}  // namespace zorvane::infrastructure
