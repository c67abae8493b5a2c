#pragma once

// How each QoS policy of the builtin records maps onto its `BuiltinParameters` field, and the
// fields that publications and subscriptions share. Used only by this folder's list codecs.

#include <optional>

#include "dcps/infrastructure/entity_qos.hpp"
#include "serialize/parameter_list/builtin_parameters.hpp"

namespace zorvane::common::builtin::topic {

namespace policy_field {

namespace qos = dcps::infrastructure::qos;
using dcps::infrastructure::Duration;

// A policy that the field holds whole.
template <class Policy>
const Policy& field(const Policy& p) {
  return p;
}
template <class Policy>
void assign(Policy& p, const Policy& v) {
  p = v;
}

// Policies the field holds by their one member.
#define ZORVANE_POLICY_FIELD(Policy, Member)                          \
  inline const auto& field(const qos::Policy& p) { return p.Member; } \
  inline void assign(qos::Policy& p, const decltype(qos::Policy::Member)& v) { p.Member = v; }
ZORVANE_POLICY_FIELD(DurabilityQosPolicy, kind)
ZORVANE_POLICY_FIELD(DeadlineQosPolicy, period)
ZORVANE_POLICY_FIELD(LatencyBudgetQosPolicy, duration)
ZORVANE_POLICY_FIELD(LifespanQosPolicy, duration)
ZORVANE_POLICY_FIELD(UserDataQosPolicy, value)
ZORVANE_POLICY_FIELD(OwnershipQosPolicy, kind)
ZORVANE_POLICY_FIELD(OwnershipStrengthQosPolicy, value)
ZORVANE_POLICY_FIELD(DestinationOrderQosPolicy, kind)
ZORVANE_POLICY_FIELD(PartitionQosPolicy, name)
ZORVANE_POLICY_FIELD(TopicDataQosPolicy, value)
ZORVANE_POLICY_FIELD(GroupDataQosPolicy, value)
ZORVANE_POLICY_FIELD(TimeBasedFilterQosPolicy, minimum_separation)
ZORVANE_POLICY_FIELD(TransportPriorityQosPolicy, value)
ZORVANE_POLICY_FIELD(DataRepresentationQosPolicy, value)
#undef ZORVANE_POLICY_FIELD

}  // namespace policy_field

// Sets the field from the policy.
template <class Field, class Policy>
void put(std::optional<Field>& out, const Policy& policy) {
  out = policy_field::field(policy);
}

// Replaces the policy when the field is present.
template <class Field, class Policy>
void take(const std::optional<Field>& in, Policy& policy) {
  if (in) policy_field::assign(policy, *in);
}

// Both directions of the type name and the policies that topics and endpoints share.
template <class Record>
void put_common_policies(const Record& r, serialize::parameter_list::BuiltinParameters& p) {
  put(p.type_name, r.type_name);
  put(p.durability, r.durability);
  put(p.deadline, r.deadline);
  put(p.latency_budget, r.latency_budget);
  put(p.liveliness, r.liveliness);
  put(p.reliability, r.reliability);
  put(p.ownership, r.ownership);
  put(p.destination_order, r.destination_order);
  put(p.topic_data, r.topic_data);
}
template <class Record>
void take_common_policies(const serialize::parameter_list::BuiltinParameters& p, Record& r) {
  take(p.type_name, r.type_name);
  take(p.durability, r.durability);
  take(p.deadline, r.deadline);
  take(p.latency_budget, r.latency_budget);
  take(p.liveliness, r.liveliness);
  take(p.reliability, r.reliability);
  take(p.ownership, r.ownership);
  take(p.destination_order, r.destination_order);
  take(p.topic_data, r.topic_data);
}

// What publications and subscriptions both announce, beyond the common policies. The type
// information goes out only with an identifier, which it then describes.
template <class Record>
void put_endpoint_fields(const Record& r, serialize::parameter_list::BuiltinParameters& p) {
  put_common_policies(r, p);
  p.endpoint_guid = r.endpoint_guid;
  put(p.topic_name, r.topic_name);
  put(p.user_data, r.user_data);
  put(p.presentation, r.presentation);
  put(p.partition, r.partition);
  put(p.group_data, r.group_data);
  p.unicast_locator_list = r.unicast_locator_list;
  p.multicast_locator_list = r.multicast_locator_list;
  put(p.representation, r.data_representation);
  p.type_identifier = r.type_identifier;
  if (r.type_identifier) p.type_information = r.type_information;
}

// What publications and subscriptions both take from a received list; the type description and
// locators as received, absent or empty when missing.
template <class Record>
void take_endpoint_fields(const serialize::parameter_list::BuiltinParameters& p, Record& r) {
  take_common_policies(p, r);
  take(p.topic_name, r.topic_name);
  if (p.endpoint_guid) r.endpoint_guid = *p.endpoint_guid;
  r.key = p.key.value_or(serialize::parameter_list::BuiltinTopicKey{});
  r.participant_key = p.participant_key.value_or(serialize::parameter_list::BuiltinTopicKey{});
  take(p.user_data, r.user_data);
  take(p.presentation, r.presentation);
  take(p.partition, r.partition);
  take(p.group_data, r.group_data);
  take(p.representation, r.data_representation);
  r.unicast_locator_list = p.unicast_locator_list;
  r.multicast_locator_list = p.multicast_locator_list;
  r.type_identifier = p.type_identifier;
  r.type_object = p.type_object;
  r.type_information = p.type_information;
}

}  // namespace zorvane::common::builtin::topic
