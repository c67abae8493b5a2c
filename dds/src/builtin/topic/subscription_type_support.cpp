/*
 * Supplies the names for subscription records and instantiates the endpoint type support for them
 * here, so other source files link to this copy.
 */
#include "builtin/topic/subscription_type_support.hpp"

#include "builtin/topic/endpoint_type_support_internal.hpp"

namespace zorvane::builtin::topic {

// Has to stay ahead of the instantiations below, since a specialization must be declared before
// its first use.
template <>
struct EndpointTraits<SubscriptionBuiltinTopicData> {
  static constexpr std::string_view kTypeName = "SubscriptionBuiltinTopicData";
  static constexpr std::string_view kTypePath =
      "zorvane::common::builtin::topic::subscription_builtin_topic_data::"
      "SubscriptionBuiltinTopicData";
  static constexpr std::string_view kLogTarget =
      "zorvane::common::builtin::topic::subscription_builtin_topic_data";
};

template class DescribedTypeSupport<SubscriptionBuiltinTopicData>;
template class EndpointTypeSupport<SubscriptionBuiltinTopicData>;

}  // namespace zorvane::builtin::topic
