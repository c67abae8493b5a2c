/*
 * Serializes a type-erased discovery record by probing it for four record types in turn and
 * building the parameter list of the one that matches.
 */
#include "builtin/topic/builtin_serializer.hpp"

#include "builtin/topic/participant_builtin_topic_data.hpp"
#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "builtin/topic/subscription_builtin_topic_data.hpp"
#include "builtin/topic/topic_builtin_topic_data.hpp"

namespace zorvane::builtin::topic {

using infrastructure::DdsError;

infrastructure::DdsResult<serialize::SharedBytes> serialize_builtin_sample(
    infrastructure::AnyValueRef sample) {
  zorvane::builtin::parameter_list::SharedBytes list;
  if (auto* p = sample.get<ParticipantBuiltinTopicData>()) {
    list = p->to_parameter_list();
  } else if (auto* w = sample.get<PublicationBuiltinTopicData>()) {
    list = w->to_parameter_list();
  } else if (auto* r = sample.get<SubscriptionBuiltinTopicData>()) {
    // Subscription and topic records go through an intermediate set of builtin parameters; the two
    // types above build their list directly.
    list = r->to_builtin_parameters().to_parameter_list();
  } else if (auto* t = sample.get<TopicBuiltinTopicData>()) {
    list = t->to_builtin_parameters().to_parameter_list();
  } else {
    // Reached when each probe gave null, so no list was built.
    return infrastructure::fail(DdsError::Kind::BadParameter);
  }
  return serialize::SharedBytes(std::move(list));
}

}  // namespace zorvane::builtin::topic
