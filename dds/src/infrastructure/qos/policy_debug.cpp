// The diagnostic forms of the QoS policies and of their kinds.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/debug_format.hpp"
#include "infrastructure/qos/data_frag.hpp"
#include "infrastructure/qos/data_policies.hpp"
#include "infrastructure/qos/data_representation.hpp"
#include "infrastructure/qos/destination_order.hpp"
#include "infrastructure/qos/durability.hpp"
#include "infrastructure/qos/durability_service.hpp"
#include "infrastructure/qos/history.hpp"
#include "infrastructure/qos/lifecycle.hpp"
#include "infrastructure/qos/lifespan.hpp"
#include "infrastructure/qos/liveliness.hpp"
#include "infrastructure/qos/ownership.hpp"
#include "infrastructure/qos/partition.hpp"
#include "infrastructure/qos/presentation.hpp"
#include "infrastructure/qos/reliability.hpp"
#include "infrastructure/qos/reliability_extension.hpp"
#include "infrastructure/qos/resource_limits.hpp"
#include "infrastructure/qos/time_policies.hpp"
#include "infrastructure/qos/transport_priority.hpp"
#include "infrastructure/qos/type_consistency.hpp"

namespace zorvane::infrastructure::qos {

namespace {

// Byte lists print as decimal numbers: "[1, 2, 3]".
std::string byte_list(const std::vector<std::uint8_t>& bytes) {
  // `join` puts the separator between elements only, so no bytes give "[]" and a single 7 gives
  // "[7]".
  return fmt::format("[{}]", fmt::join(bytes, ", "));
}

}  // namespace

std::string debug_string(const DataFragQosPolicy& p) {
  // Doubled braces are fmt's escape for a literal brace: a `max_size` of 1000 gives
  // `DataFragQosPolicy { max_size: 1000 }`. A single brace there would be parsed as a placeholder.
  return fmt::format("DataFragQosPolicy {{ max_size: {} }}", p.max_size);
}

// The bytes are not decoded as text: a value holding the characters "hi" prints as `value: [104,
// 105]`, and an empty one as `value: []`.
std::string debug_string(const UserDataQosPolicy& p) {
  return fmt::format("UserDataQosPolicy {{ value: {} }}", byte_list(p.value));
}

// The layout matches that of user data and group data, so the type name in front is what tells
// them apart in a log.
std::string debug_string(const TopicDataQosPolicy& p) {
  return fmt::format("TopicDataQosPolicy {{ value: {} }}", byte_list(p.value));
}

std::string debug_string(const GroupDataQosPolicy& p) {
  return fmt::format("GroupDataQosPolicy {{ value: {} }}", byte_list(p.value));
}

// The switch has no default branch, which lets a compiler warn when a new enumerator is not
// handled; a value that matches no case falls out to the numeric form at the end.
std::string debug_string(DataRepresentationId id) {
  switch (id) {
    case DataRepresentationId::XcdrDataRepresentation:
      return "XcdrDataRepresentation";
    case DataRepresentationId::XmlDataRepresentation:
      return "XmlDataRepresentation";
    case DataRepresentationId::Xcdr2DataRepresentation:
      return "Xcdr2DataRepresentation";
  }
  // fmt does not format a scoped enum by itself, hence the cast to int; an unlisted 9 gives
  // `DataRepresentationId(9)`.
  return fmt::format("DataRepresentationId({})", static_cast<int>(id));
}

// Ids are listed in stored order with repeats kept; an empty list gives `value: []`.
std::string debug_string(const DataRepresentationQosPolicy& p) {
  std::string ids;
  for (DataRepresentationId id : p.value) {
    // Non-empty text means an id came before, so two ids get exactly one comma. This works because
    // the form of an id is never empty.
    if (!ids.empty()) ids += ", ";
    ids += debug_string(id);
  }
  return fmt::format("DataRepresentationQosPolicy {{ value: [{}] }}", ids);
}

// The name matters more than the number here: 0 is by reception in this enum but by source in
// `LifespanReferenceQosPolicyKind`.
std::string debug_string(DestinationOrderQosPolicyKind kind) {
  switch (kind) {
    case DestinationOrderQosPolicyKind::ByReceptionTimestamp:
      return "ByReceptionTimestamp";
    case DestinationOrderQosPolicyKind::BySourceTimestamp:
      return "BySourceTimestamp";
  }
  return fmt::format("DestinationOrderQosPolicyKind({})", static_cast<int>(kind));
}

std::string debug_string(const DestinationOrderQosPolicy& p) {
  return fmt::format("DestinationOrderQosPolicy {{ kind: {} }}", debug_string(p.kind));
}

// Gives the bare variant name, without the enum's own name, because the policy's form places it
// after `kind: `.
std::string debug_string(DurabilityQosPolicyKind kind) {
  switch (kind) {
    case DurabilityQosPolicyKind::Volatile:
      return "Volatile";
    case DurabilityQosPolicyKind::TransientLocal:
      return "TransientLocal";
    case DurabilityQosPolicyKind::Transient:
      return "Transient";
    case DurabilityQosPolicyKind::Persistent:
      return "Persistent";
  }
  // Keeps an unlisted value visible instead of passing it off as one of the four names.
  return fmt::format("DurabilityQosPolicyKind({})", static_cast<int>(kind));
}

std::string debug_string(const DurabilityQosPolicy& p) {
  return fmt::format("DurabilityQosPolicy {{ kind: {} }}", debug_string(p.kind));
}

std::string debug_string(const DurabilityServiceQosPolicy& p) {
  // Arguments are matched to the labels by position. The three limits are formatted directly, so
  // changing the order of the labels means changing the order of the arguments too.
  return fmt::format(
      "DurabilityServiceQosPolicy {{ service_cleanup_delay: {}, history_kind: {}, max_samples: "
      "{}, max_instances: {}, max_samples_per_instance: {} }}",
      debug_string(p.service_cleanup_delay), debug_string(p.history_kind), p.max_samples,
      p.max_instances, p.max_samples_per_instance);
}

std::string debug_string(const HistoryQosPolicyKind& kind) {
  // Depth is omitted here, in line with `operator==`, which ignores it for `KeepAll`: two kinds
  // that compare equal print the same text.
  if (kind.is_keep_all()) return "KeepAll";
  // The depth is printed unchecked, so a zero or negative one appears as it is stored.
  return fmt::format("KeepLast({})", kind.depth);
}

// `strict` prints as a word: a keep-all policy with the default strictness gives `HistoryQosPolicy
// { kind: KeepAll, strict: true }`.
std::string debug_string(const HistoryQosPolicy& p) {
  return fmt::format("HistoryQosPolicy {{ kind: {}, strict: {} }}", debug_string(p.kind), p.strict);
}

std::string debug_string(const EntityFactoryQosPolicy& p) {
  return fmt::format("EntityFactoryQosPolicy {{ autoenable_created_entities: {} }}",
                     p.autoenable_created_entities);
}

std::string debug_string(const WriterDataLifecycleQosPolicy& p) {
  return fmt::format("WriterDataLifecycleQosPolicy {{ autodispose_unregistered_instances: {} }}",
                     p.autodispose_unregistered_instances);
}

std::string debug_string(const ReaderDataLifecycleQosPolicy& p) {
  // The two literals join into one format string, so the space ending the first is what separates
  // the fields. The delays share a type, and a swap of them would compile unnoticed.
  return fmt::format(
      "ReaderDataLifecycleQosPolicy {{ autopurge_nowriter_samples_delay: {}, "
      "autopurge_disposed_samples_delay: {} }}",
      debug_string(p.autopurge_nowriter_samples_delay),
      debug_string(p.autopurge_disposed_samples_delay));
}

std::string debug_string(const LifespanQosPolicy& p) {
  // The duration's text may hold braces of its own; fmt copies an argument's text without parsing
  // it, so they need no escaping.
  return fmt::format("LifespanQosPolicy {{ duration: {} }}", debug_string(p.duration));
}

std::string debug_string(LifespanReferenceQosPolicyKind kind) {
  switch (kind) {
    case LifespanReferenceQosPolicyKind::BySourceTimestamp:
      return "BySourceTimestamp";
    case LifespanReferenceQosPolicyKind::ByReceptionTimestamp:
      return "ByReceptionTimestamp";
  }
  // With 0 and 1 named above, 2 is the first value to get here and gives
  // `LifespanReferenceQosPolicyKind(2)`.
  return fmt::format("LifespanReferenceQosPolicyKind({})", static_cast<int>(kind));
}

std::string debug_string(const LifespanReferenceQosPolicy& p) {
  return fmt::format("LifespanReferenceQosPolicy {{ kind: {} }}", debug_string(p.kind));
}

// Each case returns, so control passes the switch only for a value outside 0 to 2.
std::string debug_string(LivelinessQosPolicyKind kind) {
  switch (kind) {
    case LivelinessQosPolicyKind::Automatic:
      return "Automatic";
    case LivelinessQosPolicyKind::ManualByParticipant:
      return "ManualByParticipant";
    case LivelinessQosPolicyKind::ManualByTopic:
      return "ManualByTopic";
  }
  return fmt::format("LivelinessQosPolicyKind({})", static_cast<int>(kind));
}

std::string debug_string(const LivelinessQosPolicy& p) {
  // The kind and the lease are both turned into strings first, then placed into the policy's text
  // by position.
  return fmt::format("LivelinessQosPolicy {{ kind: {}, lease_duration: {} }}", debug_string(p.kind),
                     debug_string(p.lease_duration));
}

std::string debug_string(OwnershipQosPolicyKind kind) {
  switch (kind) {
    case OwnershipQosPolicyKind::Shared:
      return "Shared";
    case OwnershipQosPolicyKind::Exclusive:
      return "Exclusive";
  }
  // Neither `Shared` (0) nor `Exclusive` (1) matched, so the raw number is shown.
  return fmt::format("OwnershipQosPolicyKind({})", static_cast<int>(kind));
}

std::string debug_string(const OwnershipQosPolicy& p) {
  return fmt::format("OwnershipQosPolicy {{ kind: {} }}", debug_string(p.kind));
}

// The strength is a signed 32-bit number and prints with its sign: -5 gives `value: -5`.
std::string debug_string(const OwnershipStrengthQosPolicy& p) {
  return fmt::format("OwnershipStrengthQosPolicy {{ value: {} }}", p.value);
}

// Names keep their stored order and repeats. A policy without names, which means the default
// partition, gives `name: []`.
std::string debug_string(const PartitionQosPolicy& p) {
  std::string names;
  for (const std::string& n : p.name) {
    // The text built so far doubles as the "not the first" flag. It relies on each quoted name
    // adding at least its quotes.
    if (!names.empty()) names += ", ";
    // Quoting keeps the list readable when a name holds a comma: the names `a, b` and `c` give
    // `["a, b", "c"]`, two entries rather than three.
    names += common::quoted_literal(n);
  }
  return fmt::format("PartitionQosPolicy {{ name: [{}] }}", names);
}

// Another access scope needs its own case here; until it has one, it prints through the numeric
// form below.
std::string debug_string(PresentationQosAccessScopeKind kind) {
  switch (kind) {
    case PresentationQosAccessScopeKind::Instance:
      return "Instance";
    case PresentationQosAccessScopeKind::Topic:
      return "Topic";
    case PresentationQosAccessScopeKind::Group:
      return "Group";
  }
  return fmt::format("PresentationQosAccessScopeKind({})", static_cast<int>(kind));
}

std::string debug_string(const PresentationQosPolicy& p) {
  // The scope goes through its name, while the two access settings are formatted directly, in the
  // order of their labels.
  return fmt::format(
      "PresentationQosPolicy {{ access_scope: {}, coherent_access: {}, ordered_access: {} }}",
      debug_string(p.access_scope), p.coherent_access, p.ordered_access);
}

std::string debug_string(ReliabilityQosPolicyKind kind) {
  switch (kind) {
    case ReliabilityQosPolicyKind::BestEffort:
      return "BestEffort";
    case ReliabilityQosPolicyKind::Reliable:
      return "Reliable";
  }
  // The enum's name is included so that the number still makes sense inside `kind: `.
  return fmt::format("ReliabilityQosPolicyKind({})", static_cast<int>(kind));
}

// For a default writer the kind reads `Reliable` and the blocking time is the form of 0 s and
// 100,000,000 ns, that is 100 ms.
std::string debug_string(const ReliabilityQosPolicy& p) {
  return fmt::format("ReliabilityQosPolicy {{ kind: {}, max_blocking_time: {} }}",
                     debug_string(p.kind), debug_string(p.max_blocking_time));
}

std::string debug_string(const WriterReliabilityExtensionQosPolicy& p) {
  // Six labels take six arguments in the same order. `push_mode` sits between values that go
  // through `debug_string`, so a new field must be added at the same position in both lists.
  return fmt::format(
      "WriterReliabilityExtensionQosPolicy {{ disable_piggyback_heartbeat: {}, heartbeat_period: "
      "{}, initial_heartbeat_delay: {}, push_mode: {}, nack_suppression_duration: {}, "
      "nack_response_delay: {} }}",
      p.disable_piggyback_heartbeat, debug_string(p.heartbeat_period),
      debug_string(p.initial_heartbeat_delay), p.push_mode,
      debug_string(p.nack_suppression_duration), debug_string(p.nack_response_delay));
}

// Shows the values the record holds now; the environment that supplied its defaults is not read
// again.
std::string debug_string(const ReaderReliabilityExtensionQosPolicy& p) {
  // Five fields go through their own `debug_string`; the retry count alone is formatted directly.
  return fmt::format(
      "ReaderReliabilityExtensionQosPolicy {{ heartbeat_response_delay: {}, "
      "heartbeat_suppression_duration: {}, preemptive_acknack_delay: {}, "
      "nack_frag_response_delay: {}, nack_frag_retry_delay: {}, nack_frag_max_retries: {} }}",
      debug_string(p.heartbeat_response_delay), debug_string(p.heartbeat_suppression_duration),
      debug_string(p.preemptive_acknack_delay), debug_string(p.nack_frag_response_delay),
      debug_string(p.nack_frag_retry_delay), p.nack_frag_max_retries);
}

std::string debug_string(const ResourceLimitsQosPolicy& p) {
  // The break between the literals falls after "max_samples_per_instance: ", whose trailing space
  // must stay. The limits print as stored, without being checked against each other.
  return fmt::format(
      "ResourceLimitsQosPolicy {{ max_samples: {}, max_instances: {}, max_samples_per_instance: "
      "{} }}",
      p.max_samples, p.max_instances, p.max_samples_per_instance);
}

std::string debug_string(const DeadlineQosPolicy& p) {
  return fmt::format("DeadlineQosPolicy {{ period: {} }}", debug_string(p.period));
}

// The field label is the same `duration` as in the lifespan policy, so only the type name
// separates the two.
std::string debug_string(const LatencyBudgetQosPolicy& p) {
  return fmt::format("LatencyBudgetQosPolicy {{ duration: {} }}", debug_string(p.duration));
}

std::string debug_string(const TimeBasedFilterQosPolicy& p) {
  return fmt::format("TimeBasedFilterQosPolicy {{ minimum_separation: {} }}",
                     debug_string(p.minimum_separation));
}

std::string debug_string(const TransportPriorityQosPolicy& p) {
  return fmt::format("TransportPriorityQosPolicy {{ value: {} }}", p.value);
}

// Like the other kinds, this returns the variant name alone, ready to be nested in the policy's
// form.
std::string debug_string(TypeConsistencyKind kind) {
  switch (kind) {
    case TypeConsistencyKind::DisallowTypeCoercion:
      return "DisallowTypeCoercion";
    case TypeConsistencyKind::AllowTypeCoercion:
      return "AllowTypeCoercion";
  }
  // A value matching neither case is printed by number rather than mapped to a default kind.
  return fmt::format("TypeConsistencyKind({})", static_cast<int>(kind));
}

std::string debug_string(const TypeConsistencyEnforcementQosPolicy& p) {
  // The five settings after the kind are formatted directly and matched by position alone, so
  // their order must follow the labels spread over the three literals.
  return fmt::format(
      "TypeConsistencyEnforcementQosPolicy {{ kind: {}, ignore_sequence_bounds: {}, "
      "ignore_string_bounds: {}, ignore_member_names: {}, prevent_type_widening: {}, "
      "force_type_validation: {} }}",
      debug_string(p.kind), p.ignore_sequence_bounds, p.ignore_string_bounds, p.ignore_member_names,
      p.prevent_type_widening, p.force_type_validation);
}

}  // namespace zorvane::infrastructure::qos
