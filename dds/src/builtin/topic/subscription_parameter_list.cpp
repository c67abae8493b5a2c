/*
 * Maps a subscription record to and from the builtin parameter list. As one template lists the
 * field pairs, sending and receiving cover the same policies; helpers handle the endpoint's
 * identity.
 */
#include <utility>

#include "builtin/topic/policy_parameters_internal.hpp"
#include "builtin/topic/subscription_builtin_topic_data.hpp"

namespace zorvane::builtin::topic {

namespace {

using zorvane::builtin::parameter_list::BuiltinParameters;

template <class Params, class Record, class Op>
void each_subscription_policy(Params& p, Record& r, Op op) {
  each_endpoint_policy(p, r, op);
  op(p.time_based_filter, r.time_based_filter);
  // The reader reliability extension has no pair here, so a received record keeps its default.
  op(p.type_consistency, r.type_consistency_enforcement);
}

}  // namespace

BuiltinParameters SubscriptionBuiltinTopicData::to_builtin_parameters() const {
  BuiltinParameters p;
  each_subscription_policy(p, *this, PutPolicy{});
  put_endpoint_identity(*this, p);
  return p;
}

serialize::SerializeResult<SubscriptionBuiltinTopicData>
SubscriptionBuiltinTopicData::from_parameter_list(std::span<const std::uint8_t> bytes) {
  auto p = BuiltinParameters::from_parameter_list(bytes);
  if (!p) return tl::unexpected(std::move(p.error()));
  // Starts from defaults, which TakePolicy replaces only where a parameter is present.
  SubscriptionBuiltinTopicData r;
  each_subscription_policy(std::as_const(*p), r, TakePolicy{});
  take_endpoint_identity(*p, r);
  return r;
}

}  // namespace zorvane::builtin::topic
