#pragma once

#include <memory>
#include <string>

#include "infrastructure/error.hpp"
#include "types/instance_handle.hpp"

namespace zorvane::dcps::domain {
class DomainParticipant;
}

namespace zorvane::dcps::topic {

// What readers are created on: a `Topic`, or a `ContentFilteredTopic` that selects among the
// samples of one. Which of the two a description is, a `dynamic_cast` tells. Both are held
// shared and answer these from fields fixed at creation, so every operation is thread-safe.
class TopicDescription {
 public:
  virtual ~TopicDescription() = default;

  // The description's handle (its GUID), answered also once it is deleted.
  virtual types::InstanceHandle instance_handle() const = 0;
  // Also once deleted; Error "Participant reference is invalid or expired" once it is gone.
  virtual infrastructure::DdsResult<std::shared_ptr<domain::DomainParticipant>> get_participant()
      const = 0;
  // A content-filtered topic answers its related topic's type name.
  virtual const std::string& get_type_name() const = 0;
  virtual const std::string& get_name() const = 0;
};

}  // namespace zorvane::dcps::topic
