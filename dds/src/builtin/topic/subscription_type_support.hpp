/*
 * Names the endpoint type support for subscription records.
 */
#pragma once

#include "builtin/topic/endpoint_type_support.hpp"

namespace zorvane::builtin::topic {

struct SubscriptionBuiltinTopicData;

// Type name "SubscriptionBuiltinTopicData".
using SubscriptionBuiltinTopicDataTypeSupport = EndpointTypeSupport<SubscriptionBuiltinTopicData>;
// Including files do not instantiate these members themselves; linking needs the matching
// definitions in one source file.
extern template class DescribedTypeSupport<SubscriptionBuiltinTopicData>;
extern template class EndpointTypeSupport<SubscriptionBuiltinTopicData>;

}  // namespace zorvane::builtin::topic
