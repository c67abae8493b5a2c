#include "common/builtin/topic/publication_builtin_topic_data.hpp"
#include "common/builtin/topic/subscription_builtin_topic_data.hpp"
#include "rtps/logic/sedp_logic.hpp"

namespace zorvane::rtps::logic {

SedpLogic::TypeCheck SedpLogic::check_types(
    const common::builtin::topic::PublicationBuiltinTopicData&,
    const common::builtin::topic::SubscriptionBuiltinTopicData&, const types::Guid&) {
  // Types are not compared yet: every pair that got this far is compatible.
  return {};
}

}  // namespace zorvane::rtps::logic
