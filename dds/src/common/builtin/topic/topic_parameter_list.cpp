/*
 * Converts a topic record to its announced parameters and back. Helpers shared with other records
 * handle the common policies, and the lines around them add what is particular to topics; a policy
 * added to one direction needs its counterpart in the other.
 */
#include "common/builtin/topic/policy_parameters_internal.hpp"
#include "common/builtin/topic/topic_builtin_topic_data.hpp"

namespace zorvane::common::builtin::topic {

using serialize::parameter_list::BuiltinParameters;

BuiltinParameters TopicBuiltinTopicData::to_builtin_parameters() const {
  BuiltinParameters p;
  put(p.topic_name, name);
  put_common_policies(*this, p);
  put(p.durability_service, durability_service);
  put(p.lifespan, lifespan);
  put(p.history, history);
  put(p.resource_limits, resource_limits);
  put(p.transport_priority, transport_priority);
  return p;
}

tl::expected<TopicBuiltinTopicData, std::string> TopicBuiltinTopicData::from_parameter_list(
    std::span<const std::uint8_t> bytes) {
  auto p = BuiltinParameters::from_parameter_list(bytes);
  if (!p) return tl::unexpected(std::move(p.error()));
  // Nothing is taken until the whole list has been read, so a failed read yields the error text
  // and no half-filled record.
  TopicBuiltinTopicData r;
  take(p->topic_name, r.name);
  take_common_policies(*p, r);
  take(p->durability_service, r.durability_service);
  take(p->lifespan, r.lifespan);
  take(p->history, r.history);
  take(p->resource_limits, r.resource_limits);
  take(p->transport_priority, r.transport_priority);
  return r;
}

}  // namespace zorvane::common::builtin::topic
