#pragma once

// How each QoS policy of the builtin records maps onto its `BuiltinParameters` field, and the
// fields that publications and subscriptions share. Used only by this folder's list codecs.

#include <optional>

#include "builtin/parameter_list/builtin_parameters.hpp"
#include "builtin/topic/endpoint_builtin_topic_data.hpp"
#include "infrastructure/qos/entity_qos.hpp"
#include "types/instance_handle.hpp"

namespace zorvane::builtin::topic {

namespace policy_field {

namespace qos = infrastructure::qos;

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

// Sets the parameter field from the record's policy.
struct PutPolicy {
  template <class Field, class Policy>
  void operator()(std::optional<Field>& out, const Policy& policy) const {
    out = policy_field::field(policy);
  }
};

// Replaces the record's policy when the parameter field is present.
struct TakePolicy {
  template <class Field, class Policy>
  void operator()(const std::optional<Field>& in, Policy& policy) const {
    if (in) policy_field::assign(policy, *in);
  }
};

// Calls `op(parameter field, record policy)` for the type name and the policies that topics and
// endpoints share; with `PutPolicy` and a const record, or `TakePolicy` and const parameters.
template <class Params, class Record, class Op>
void each_common_policy(Params& p, Record& r, Op op) {
  op(p.type_name, r.type_name);
  op(p.durability, r.durability);
  op(p.deadline, r.deadline);
  op(p.latency_budget, r.latency_budget);
  op(p.liveliness, r.liveliness);
  op(p.reliability, r.reliability);
  op(p.ownership, r.ownership);
  op(p.destination_order, r.destination_order);
  op(p.topic_data, r.topic_data);
}

// The same for what publications and subscriptions both carry.
template <class Params, class Record, class Op>
void each_endpoint_policy(Params& p, Record& r, Op op) {
  each_common_policy(p, r, op);
  op(p.topic_name, r.topic_name);
  op(p.user_data, r.user_data);
  op(p.presentation, r.presentation);
  op(p.partition, r.partition);
  op(p.group_data, r.group_data);
  op(p.representation, r.data_representation);
}

// The identity, locators and type description of an announced endpoint. The type information
// goes out only with an identifier, which it then describes.
inline void put_endpoint_identity(const EndpointBuiltinTopicData& r,
                                  zorvane::builtin::parameter_list::BuiltinParameters& p) {
  p.endpoint_guid = r.endpoint_guid;
  p.unicast_locator_list = r.unicast_locator_list;
  p.multicast_locator_list = r.multicast_locator_list;
  p.type_identifier = r.type_identifier;
  if (r.type_identifier) p.type_information = r.type_information;
}

// The same taken from a received list: the type description and locators as received, absent
// or empty when missing. The endpoint GUID is PID_ENDPOINT_GUID's, else the key hash's; the key
// comes from it. Many peers leave PID_PARTICIPANT_GUID out: the participant key is then that
// of the endpoint's own participant (its prefix with 00 00 01 c1). Keys stay zero without any
// GUID.
inline void take_endpoint_identity(const zorvane::builtin::parameter_list::BuiltinParameters& p,
                                   EndpointBuiltinTopicData& r) {
  using zorvane::builtin::parameter_list::BuiltinTopicKey;
  std::optional<types::Guid> endpoint = p.endpoint_guid;
  if (!endpoint && p.key_hash) {
    types::InstanceHandle handle;
    handle.value = *p.key_hash;
    endpoint = types::Guid::from_instance_handle(handle);
  }
  if (endpoint) r.endpoint_guid = *endpoint;
  r.key = p.key.value_or(endpoint ? BuiltinTopicKey::from_guid(*endpoint) : BuiltinTopicKey{});
  if (p.participant_key) {
    r.participant_key = *p.participant_key;
  } else if (endpoint) {
    constexpr types::EntityId kParticipantId{{0x00, 0x00, 0x01}, {0xc1}};
    r.participant_key = BuiltinTopicKey::from_guid(types::Guid{endpoint->prefix, kParticipantId});
  } else {
    r.participant_key = BuiltinTopicKey{};
  }
  r.unicast_locator_list = p.unicast_locator_list;
  r.multicast_locator_list = p.multicast_locator_list;
  r.type_identifier = p.type_identifier;
  r.type_object = p.type_object;
  r.type_information = p.type_information;
}

}  // namespace zorvane::builtin::topic
