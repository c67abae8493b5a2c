/*
 * Converts a topic record to and from its parameter list. Both directions run the same field walk
 * and differ only in the operation they pass, so a field added to the walk is written and read
 * alike.
 */
#include <utility>

#include "builtin/topic/policy_parameters_internal.hpp"
#include "builtin/topic/topic_builtin_topic_data.hpp"

namespace zorvane::builtin::topic {

namespace {

using zorvane::builtin::parameter_list::BuiltinParameters;

// Each call passes the parameter field first and the record field second; the operation decides
// which side is written.
template <class Params, class Record, class Op>
void each_topic_policy(Params& p, Record& r, Op op) {
  op(p.topic_name, r.name);
  each_common_policy(p, r, op);
  op(p.durability_service, r.durability_service);
  op(p.lifespan, r.lifespan);
  op(p.history, r.history);
  op(p.resource_limits, r.resource_limits);
  op(p.transport_priority, r.transport_priority);
}

}  // namespace

BuiltinParameters TopicBuiltinTopicData::to_builtin_parameters() const {
  BuiltinParameters p;
  each_topic_policy(p, *this, PutPolicy{});
  return p;
}

serialize::SerializeResult<TopicBuiltinTopicData> TopicBuiltinTopicData::from_parameter_list(
    std::span<const std::uint8_t> bytes) {
  auto p = BuiltinParameters::from_parameter_list(bytes);
  if (!p) return tl::unexpected(std::move(p.error()));
  TopicBuiltinTopicData r;
  // The const view makes Params deduce as const, so reading cannot alter the parsed list.
  each_topic_policy(std::as_const(*p), r, TakePolicy{});
  return r;
}

}  // namespace zorvane::builtin::topic
