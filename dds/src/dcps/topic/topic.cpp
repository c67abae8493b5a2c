#include "dcps/topic/topic.hpp"

#include <mutex>

#include "dcps/topic/topic_listener.hpp"

namespace zorvane::dcps::topic {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;

std::shared_ptr<Topic> Topic::create(TopicAttributes attributes) {
  std::shared_ptr<Topic> topic(new Topic(std::move(attributes)));
  topic->status_condition_ =
      infrastructure::StatusCondition(std::weak_ptr<infrastructure::EntityInternal>(topic));
  return topic;
}

Topic::Topic(TopicAttributes attributes)
    : guid_(rtps::types::Guid::from_instance_handle(attributes.handle)),
      topic_name_(std::move(attributes.topic_name)),
      type_name_(std::move(attributes.type_name)),
      builtin_(attributes.builtin),
      participant_(std::move(attributes.participant)),
      qos_(std::make_shared<const infrastructure::qos::TopicQos>(std::move(attributes.qos))),
      listener_(std::move(attributes.listener)),
      mask_(attributes.mask) {}

DdsResult<void> Topic::check_deleted() const {
  if (is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  return {};
}

DdsResult<rtps::types::InstanceHandle> Topic::get_instance_handle() const {
  return check_deleted().map([&] { return rtps::types::InstanceHandle::from_guid(guid_); });
}

DdsResult<infrastructure::qos::TopicQos> Topic::get_qos() const {
  return check_deleted().map([&] { return *qos_.load(); });
}

DdsResult<std::shared_ptr<const infrastructure::qos::TopicQos>> Topic::qos_arc() const {
  return check_deleted().map([&] { return qos_.load(); });
}

DdsResult<infrastructure::StatusCondition> Topic::get_statuscondition() const {
  return check_deleted().map([&] { return status_condition_; });
}

DdsResult<infrastructure::InconsistentTopicStatus> Topic::get_inconsistent_topic_status() const {
  return check_deleted().map([&] { return *inconsistent_topic_status_.lock(); });
}

infrastructure::StatusMask Topic::get_mask() const {
  std::shared_lock lock(listener_mutex_);
  return mask_;
}

}  // namespace zorvane::dcps::topic
