/*
 * Defines the plain value records that stand between a configuration document and the runtime
 * policies. deserialize overwrites the members that the document gives, and the conversion later
 * copies the record onto a runtime policy. That copy is unconditional except for reliability, so
 * an initializer here reaches the runtime policy even when the record was written as {}. Equality
 * compares member by member.
 */
#pragma once

// The policy records with several members or with booleans, integers and durations. Each
// member's initializer is what it holds when the document leaves it out: these are the
// record's own defaults, not the runtime ones (a lifespan given as {} is zero, not infinite).
// No member is required, so {} and [] read every record.

#include <cstdint>
#include <optional>

#include "config/types/duration.hpp"
#include "config/types/policy_kinds.hpp"

namespace zorvane::config::types {

// Both members optional: left out, null or off the end of an array, they hold nothing.
struct ReliabilityQosPolicy {
  // Empty is distinct from either kind: the conversion then keeps the kind already in the runtime
  // policy, so entities with different defaults can use the same configured record.
  std::optional<ReliabilityQosPolicyKind> kind;
  std::optional<Duration> max_blocking_time;
  friend bool operator==(const ReliabilityQosPolicy&, const ReliabilityQosPolicy&) = default;
};

// "depth" is held whatever the kind.
struct HistoryQosPolicy {
  // KeepLast is the case in which depth reaches the runtime; under the other kind the conversion
  // drops the number.
  HistoryQosPolicyKind kind = HistoryQosPolicyKind::KeepLast;
  std::int32_t depth = 1;
  bool strict = true;
  friend bool operator==(const HistoryQosPolicy&, const HistoryQosPolicy&) = default;
};

struct ResourceLimitsQosPolicy {
  // The limits are copied to the runtime as they stand, so {"max_samples": 100} sends 100, -1 and
  // -1.
  std::int32_t max_samples = -1;
  std::int32_t max_instances = -1;
  std::int32_t max_samples_per_instance = -1;
  friend bool operator==(const ResourceLimitsQosPolicy&, const ResourceLimitsQosPolicy&) = default;
};

// "history_depth" is last, after the three limits.
struct DurabilityServiceQosPolicy {
  // Zero when left out, since a default-constructed Duration is zero.
  Duration service_cleanup_delay;
  HistoryQosPolicyKind history_kind = HistoryQosPolicyKind::KeepLast;
  std::int32_t max_samples = -1;
  std::int32_t max_instances = -1;
  std::int32_t max_samples_per_instance = -1;
  // Travels inside the converted history_kind, not as a runtime member of its own. With both
  // defaults the result is keep_last(1).
  std::int32_t history_depth = 1;
  friend bool operator==(const DurabilityServiceQosPolicy&,
                         const DurabilityServiceQosPolicy&) = default;
};

struct LivelinessQosPolicy {
  LivelinessQosPolicyKind kind = LivelinessQosPolicyKind::Automatic;
  // Set explicitly because a bare Duration would start at zero, a lease of no length.
  Duration lease_duration = Duration::infinite();
  friend bool operator==(const LivelinessQosPolicy&, const LivelinessQosPolicy&) = default;
};

struct PresentationQosPolicy {
  PresentationQosAccessScopeKind access_scope = PresentationQosAccessScopeKind::Instance;
  bool coherent_access = false;
  bool ordered_access = false;
  friend bool operator==(const PresentationQosPolicy&, const PresentationQosPolicy&) = default;
};

// The kind defaults to the second spelling, allowing coercion.
struct TypeConsistencyEnforcementQosPolicy {
  // This is position 1 in the enumeration. Without the initializer a value-initialised kind would
  // be position 0, which is DisallowTypeCoercion.
  TypeConsistencyKind kind = TypeConsistencyKind::AllowTypeCoercion;
  bool ignore_sequence_bounds = false;
  bool ignore_string_bounds = false;
  bool ignore_member_names = false;
  bool prevent_type_widening = false;
  bool force_type_validation = false;
  friend bool operator==(const TypeConsistencyEnforcementQosPolicy&,
                         const TypeConsistencyEnforcementQosPolicy&) = default;
};

struct DataFragQosPolicy {
  std::int32_t max_size = 0;
  friend bool operator==(const DataFragQosPolicy&, const DataFragQosPolicy&) = default;
};

struct EntityFactoryQosPolicy {
  bool autoenable_created_entities = true;
  friend bool operator==(const EntityFactoryQosPolicy&, const EntityFactoryQosPolicy&) = default;
};

struct WriterDataLifecycleQosPolicy {
  // A record given as {} still writes false over whatever the runtime policy held, as the
  // conversion copies the flag without a condition.
  bool autodispose_unregistered_instances = false;
  friend bool operator==(const WriterDataLifecycleQosPolicy&,
                         const WriterDataLifecycleQosPolicy&) = default;
};

struct ReaderDataLifecycleQosPolicy {
  // Both delays start at zero, not infinite, so a document that names just one of them still sets
  // the other to zero at runtime.
  Duration autopurge_nowriter_samples_delay;
  Duration autopurge_disposed_samples_delay;
  friend bool operator==(const ReaderDataLifecycleQosPolicy&,
                         const ReaderDataLifecycleQosPolicy&) = default;
};

struct DeadlineQosPolicy {
  // Infinite by its own initializer, whereas the single-duration records below rely on Duration
  // starting at zero.
  Duration period = Duration::infinite();
  friend bool operator==(const DeadlineQosPolicy&, const DeadlineQosPolicy&) = default;
};

struct LatencyBudgetQosPolicy {
  Duration duration;
  friend bool operator==(const LatencyBudgetQosPolicy&, const LatencyBudgetQosPolicy&) = default;
};

struct LifespanQosPolicy {
  Duration duration;
  friend bool operator==(const LifespanQosPolicy&, const LifespanQosPolicy&) = default;
};

struct TimeBasedFilterQosPolicy {
  Duration minimum_separation;
  friend bool operator==(const TimeBasedFilterQosPolicy&,
                         const TimeBasedFilterQosPolicy&) = default;
};

// These specializations have to be declared before any use that would instantiate deserialize for
// the same type, or the program is ill-formed. Code that reads one of these records should
// therefore include this header.
template <>
ReadResult<ReliabilityQosPolicy> deserialize<ReliabilityQosPolicy>(ValueSource& source);
template <>
ReadResult<HistoryQosPolicy> deserialize<HistoryQosPolicy>(ValueSource& source);
template <>
ReadResult<ResourceLimitsQosPolicy> deserialize<ResourceLimitsQosPolicy>(ValueSource& source);
template <>
ReadResult<DurabilityServiceQosPolicy> deserialize<DurabilityServiceQosPolicy>(ValueSource& source);
template <>
ReadResult<LivelinessQosPolicy> deserialize<LivelinessQosPolicy>(ValueSource& source);
template <>
ReadResult<PresentationQosPolicy> deserialize<PresentationQosPolicy>(ValueSource& source);
template <>
ReadResult<TypeConsistencyEnforcementQosPolicy> deserialize<TypeConsistencyEnforcementQosPolicy>(
    ValueSource& source);
template <>
ReadResult<DataFragQosPolicy> deserialize<DataFragQosPolicy>(ValueSource& source);
template <>
ReadResult<EntityFactoryQosPolicy> deserialize<EntityFactoryQosPolicy>(ValueSource& source);
template <>
ReadResult<WriterDataLifecycleQosPolicy> deserialize<WriterDataLifecycleQosPolicy>(
    ValueSource& source);
template <>
ReadResult<ReaderDataLifecycleQosPolicy> deserialize<ReaderDataLifecycleQosPolicy>(
    ValueSource& source);
template <>
ReadResult<DeadlineQosPolicy> deserialize<DeadlineQosPolicy>(ValueSource& source);
template <>
ReadResult<LatencyBudgetQosPolicy> deserialize<LatencyBudgetQosPolicy>(ValueSource& source);
template <>
ReadResult<LifespanQosPolicy> deserialize<LifespanQosPolicy>(ValueSource& source);
template <>
ReadResult<TimeBasedFilterQosPolicy> deserialize<TimeBasedFilterQosPolicy>(ValueSource& source);

}  // namespace zorvane::config::types
