/*
 * Converts a reader record to its announced parameters and back. The two directions mirror each
 * other: a policy written in one and not taken in the other would be announced but lost on
 * receipt.
 */
#include "common/builtin/topic/policy_parameters_internal.hpp"
#include "common/builtin/topic/subscription_builtin_topic_data.hpp"

namespace zorvane::common::builtin::topic {

using serialize::parameter_list::BuiltinParameters;

BuiltinParameters SubscriptionBuiltinTopicData::to_builtin_parameters() const {
  BuiltinParameters p;
  put_endpoint_fields(*this, p);
  put(p.time_based_filter, time_based_filter);
  put(p.type_consistency, type_consistency_enforcement);
  return p;
}

tl::expected<SubscriptionBuiltinTopicData, std::string>
SubscriptionBuiltinTopicData::from_parameter_list(std::span<const std::uint8_t> bytes) {
  auto p = BuiltinParameters::from_parameter_list(bytes);
  if (!p) return tl::unexpected(std::move(p.error()));
  SubscriptionBuiltinTopicData r;
  // Filling in on top of a default record lets an absent parameter keep its default.
  take_endpoint_fields(*p, r);
  take(p->time_based_filter, r.time_based_filter);
  take(p->type_consistency, r.type_consistency_enforcement);
  return r;
}

}  // namespace zorvane::common::builtin::topic
