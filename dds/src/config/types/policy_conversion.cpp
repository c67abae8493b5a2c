/*
 * Copies configured policies onto runtime ones, with one overload of apply for each policy type,
 * so a caller can pass a configured policy and let overload resolution find the match.
 * Enumerations go through to_runtime and durations through their own conversion, while counts and
 * flags are assigned directly. The out parameter arrives already holding a runtime value. Nothing
 * is returned, so a caller gets no sign of whether a value was changed.
 */
#include "config/types/policy_conversion_internal.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zorvane::config::types {

namespace {

// Copies byte for byte with no terminator, and empty text gives an empty vector. Each char is
// converted to unsigned, so a character stored as 0xC3 0xA9 becomes 195 and 169 whether or not
// char is signed. The braces select the range constructor, since string iterators do not convert
// to a byte.
std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

void apply(DurabilityQosPolicy given, rt::DurabilityQosPolicy& out) {
  out.kind = to_runtime(given.kind);
}

// history_depth is folded into the kind: KeepLast with 5 gives keep_last(5), and under the other
// kind the depth goes no further.
void apply(DurabilityServiceQosPolicy given, rt::DurabilityServiceQosPolicy& out) {
  out.service_cleanup_delay = given.service_cleanup_delay.to_runtime();
  out.history_kind = to_runtime(given.history_kind, given.history_depth);
  out.max_samples = given.max_samples;
  out.max_instances = given.max_instances;
  out.max_samples_per_instance = given.max_samples_per_instance;
}

void apply(DeadlineQosPolicy given, rt::DeadlineQosPolicy& out) {
  out.period = given.period.to_runtime();
}

void apply(LatencyBudgetQosPolicy given, rt::LatencyBudgetQosPolicy& out) {
  out.duration = given.duration.to_runtime();
}

void apply(LivelinessQosPolicy given, rt::LivelinessQosPolicy& out) {
  out.kind = to_runtime(given.kind);
  out.lease_duration = given.lease_duration.to_runtime();
}

// Each member is tested on its own. With kind empty and a time of 2 seconds, the time is replaced
// and the kind in out survives; with both empty the call changes nothing.
void apply(ReliabilityQosPolicy given, rt::ReliabilityQosPolicy& out) {
  if (given.kind) out.kind = to_runtime(*given.kind);
  if (given.max_blocking_time) out.max_blocking_time = given.max_blocking_time->to_runtime();
}

void apply(DestinationOrderQosPolicy given, rt::DestinationOrderQosPolicy& out) {
  out.kind = to_runtime(given.kind);
}

// depth is passed along even for the keep-all case, where to_runtime ignores it. strict is copied
// under both kinds.
void apply(HistoryQosPolicy given, rt::HistoryQosPolicy& out) {
  out.kind = to_runtime(given.kind, given.depth);
  out.strict = given.strict;
}

// All three are overwritten, so a limit that the document left out sets the runtime one to -1.
void apply(ResourceLimitsQosPolicy given, rt::ResourceLimitsQosPolicy& out) {
  out.max_samples = given.max_samples;
  out.max_instances = given.max_instances;
  out.max_samples_per_instance = given.max_samples_per_instance;
}

void apply(TransportPriorityQosPolicy given, rt::TransportPriorityQosPolicy& out) {
  out.value = given.value;
}

void apply(LifespanQosPolicy given, rt::LifespanQosPolicy& out) {
  out.duration = given.duration.to_runtime();
}

void apply(OwnershipQosPolicy given, rt::OwnershipQosPolicy& out) {
  out.kind = to_runtime(given.kind);
}

void apply(OwnershipStrengthQosPolicy given, rt::OwnershipStrengthQosPolicy& out) {
  out.value = given.value;
}

void apply(WriterDataLifecycleQosPolicy given, rt::WriterDataLifecycleQosPolicy& out) {
  out.autodispose_unregistered_instances = given.autodispose_unregistered_instances;
}

// Clearing first matters because push_back appends: with one id already in out and two configured,
// the result would otherwise hold three. Order and repeats are kept, and an empty configured list
// leaves the runtime list empty.
void apply(DataRepresentationQosPolicy given, rt::DataRepresentationQosPolicy& out) {
  out.value.clear();
  for (const DataRepresentationId id : given.value) out.value.push_back(to_runtime(id));
}

void apply(WriterReliabilityExtensionQosPolicy given,
           rt::WriterReliabilityExtensionQosPolicy& out) {
  out.disable_piggyback_heartbeat = given.disable_piggyback_heartbeat;
  out.heartbeat_period = given.heartbeat_period.to_runtime();
  out.initial_heartbeat_delay = given.initial_heartbeat_delay.to_runtime();
  out.push_mode = given.push_mode;
  out.nack_suppression_duration = given.nack_suppression_duration.to_runtime();
  out.nack_response_delay = given.nack_response_delay.to_runtime();
}

void apply(DataFragQosPolicy given, rt::DataFragQosPolicy& out) { out.max_size = given.max_size; }

void apply(LifespanReferenceQosPolicy given, rt::LifespanReferenceQosPolicy& out) {
  out.kind = to_runtime(given.kind);
}

void apply(TimeBasedFilterQosPolicy given, rt::TimeBasedFilterQosPolicy& out) {
  out.minimum_separation = given.minimum_separation.to_runtime();
}

void apply(ReaderDataLifecycleQosPolicy given, rt::ReaderDataLifecycleQosPolicy& out) {
  out.autopurge_nowriter_samples_delay = given.autopurge_nowriter_samples_delay.to_runtime();
  out.autopurge_disposed_samples_delay = given.autopurge_disposed_samples_delay.to_runtime();
}

// The five delays need converting to the runtime duration, while nack_frag_max_retries is a plain
// count and is assigned as it is.
void apply(ReaderReliabilityExtensionQosPolicy given,
           rt::ReaderReliabilityExtensionQosPolicy& out) {
  out.heartbeat_response_delay = given.heartbeat_response_delay.to_runtime();
  out.heartbeat_suppression_duration = given.heartbeat_suppression_duration.to_runtime();
  out.preemptive_acknack_delay = given.preemptive_acknack_delay.to_runtime();
  out.nack_frag_response_delay = given.nack_frag_response_delay.to_runtime();
  out.nack_frag_retry_delay = given.nack_frag_retry_delay.to_runtime();
  out.nack_frag_max_retries = given.nack_frag_max_retries;
}

void apply(TypeConsistencyEnforcementQosPolicy given,
           rt::TypeConsistencyEnforcementQosPolicy& out) {
  out.kind = to_runtime(given.kind);
  out.ignore_sequence_bounds = given.ignore_sequence_bounds;
  out.ignore_string_bounds = given.ignore_string_bounds;
  out.ignore_member_names = given.ignore_member_names;
  out.prevent_type_widening = given.prevent_type_widening;
  out.force_type_validation = given.force_type_validation;
}

void apply(UserDataQosPolicy given, rt::UserDataQosPolicy& out) {
  out.value = bytes_of(given.value);
}

void apply(TopicDataQosPolicy given, rt::TopicDataQosPolicy& out) {
  out.value = bytes_of(given.value);
}

void apply(GroupDataQosPolicy given, rt::GroupDataQosPolicy& out) {
  out.value = bytes_of(given.value);
}

void apply(PresentationQosPolicy given, rt::PresentationQosPolicy& out) {
  out.access_scope = to_runtime(given.access_scope);
  out.coherent_access = given.coherent_access;
  out.ordered_access = given.ordered_access;
}

// given is the function's own copy, so moving from it does not touch the caller's object. Names
// already in out are replaced, not joined.
void apply(PartitionQosPolicy given, rt::PartitionQosPolicy& out) {
  out.name = std::move(given.name.element);
}

void apply(EntityFactoryQosPolicy given, rt::EntityFactoryQosPolicy& out) {
  out.autoenable_created_entities = given.autoenable_created_entities;
}

// The policy is rebuilt and assigned whole, so properties that out held before the call are lost.
void apply(PropertyQosPolicy given, infrastructure::PropertyQosPolicy& out) {
  out = infrastructure::PropertyQosPolicy::from_config(given.value);
}

}  // namespace zorvane::config::types
