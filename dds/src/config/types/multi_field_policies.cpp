/*
 * Reads each policy record by describing it as a table and handing that table to one shared
 * reader. A shape pairs the type name with member entries, each tying a key to a field and, where
 * given, to an absence rule or a reader of its own. read_record then works through the source and
 * returns the record or an error. The order of entries matters as well as their keys: an array is
 * matched by position, so reordering them changes what existing array documents mean.
 */
#include "config/types/multi_field_policies.hpp"

namespace zorvane::config::types {

namespace {
// Passed by the reliability shape alone. The other shapes leave the rule out, and their fields
// keep the initializers from the header when a key is missing.
constexpr Absence kOptional = Absence::OptionalOrDefaulted;
}  // namespace

// An empty field has a meaning of its own here: the conversion leaves that runtime member as it
// was. A document giving just max_blocking_time therefore changes the time and keeps the entity's
// own reliability kind.
template <>
ReadResult<ReliabilityQosPolicy> deserialize<ReliabilityQosPolicy>(ValueSource& source) {
  using P = ReliabilityQosPolicy;
  static constexpr auto kShape =
      shape<P>("ReliabilityQosPolicy", member<&P::kind>("kind", kOptional),
               member<&P::max_blocking_time>("max_blocking_time", kOptional));
  return read_record(source, kShape);
}

// depth goes through read_count rather than the default reader of its integer type. The shape
// holds no rule that ties depth to kind.
template <>
ReadResult<HistoryQosPolicy> deserialize<HistoryQosPolicy>(ValueSource& source) {
  using P = HistoryQosPolicy;
  static constexpr auto kShape =
      shape<P>("HistoryQosPolicy", member<&P::kind>("kind"),
               member<&P::depth, &read_count>("depth"), member<&P::strict>("strict"));
  return read_record(source, kShape);
}

// By position, [100, 10] gives max_samples 100 and max_instances 10, while
// max_samples_per_instance is off the end and stays -1.
template <>
ReadResult<ResourceLimitsQosPolicy> deserialize<ResourceLimitsQosPolicy>(ValueSource& source) {
  using P = ResourceLimitsQosPolicy;
  static constexpr auto kShape =
      shape<P>("ResourceLimitsQosPolicy", member<&P::max_samples, &read_count>("max_samples"),
               member<&P::max_instances, &read_count>("max_instances"),
               member<&P::max_samples_per_instance, &read_count>("max_samples_per_instance"));
  return read_record(source, kShape);
}

// In the array form history_kind is the second element and history_depth the sixth, although the
// conversion joins the two into one runtime kind. Moving the depth next to the kind would shift
// the three limits by one place.
template <>
ReadResult<DurabilityServiceQosPolicy> deserialize<DurabilityServiceQosPolicy>(
    ValueSource& source) {
  using P = DurabilityServiceQosPolicy;
  static constexpr auto kShape = shape<P>(
      "DurabilityServiceQosPolicy", member<&P::service_cleanup_delay>("service_cleanup_delay"),
      member<&P::history_kind>("history_kind"), member<&P::max_samples, &read_count>("max_samples"),
      member<&P::max_instances, &read_count>("max_instances"),
      member<&P::max_samples_per_instance, &read_count>("max_samples_per_instance"),
      member<&P::history_depth, &read_count>("history_depth"));
  return read_record(source, kShape);
}

template <>
ReadResult<LivelinessQosPolicy> deserialize<LivelinessQosPolicy>(ValueSource& source) {
  using P = LivelinessQosPolicy;
  static constexpr auto kShape = shape<P>("LivelinessQosPolicy", member<&P::kind>("kind"),
                                          member<&P::lease_duration>("lease_duration"));
  return read_record(source, kShape);
}

template <>
ReadResult<PresentationQosPolicy> deserialize<PresentationQosPolicy>(ValueSource& source) {
  using P = PresentationQosPolicy;
  static constexpr auto kShape = shape<P>(
      "PresentationQosPolicy", member<&P::access_scope>("access_scope"),
      member<&P::coherent_access>("coherent_access"), member<&P::ordered_access>("ordered_access"));
  return read_record(source, kShape);
}

// Five booleans follow the kind, all of one type, so a swapped pair would still compile and would
// misread array documents without an error.
template <>
ReadResult<TypeConsistencyEnforcementQosPolicy> deserialize<TypeConsistencyEnforcementQosPolicy>(
    ValueSource& source) {
  using P = TypeConsistencyEnforcementQosPolicy;
  static constexpr auto kShape =
      shape<P>("TypeConsistencyEnforcementQosPolicy", member<&P::kind>("kind"),
               member<&P::ignore_sequence_bounds>("ignore_sequence_bounds"),
               member<&P::ignore_string_bounds>("ignore_string_bounds"),
               member<&P::ignore_member_names>("ignore_member_names"),
               member<&P::prevent_type_widening>("prevent_type_widening"),
               member<&P::force_type_validation>("force_type_validation"));
  return read_record(source, kShape);
}

// The entry names no reader, so max_size takes the default one for its type and not read_count.
template <>
ReadResult<DataFragQosPolicy> deserialize<DataFragQosPolicy>(ValueSource& source) {
  static constexpr auto kShape = shape<DataFragQosPolicy>(
      "DataFragQosPolicy", member<&DataFragQosPolicy::max_size>("max_size"));
  return read_record(source, kShape);
}

template <>
ReadResult<EntityFactoryQosPolicy> deserialize<EntityFactoryQosPolicy>(ValueSource& source) {
  static constexpr auto kShape = shape<EntityFactoryQosPolicy>(
      "EntityFactoryQosPolicy",
      member<&EntityFactoryQosPolicy::autoenable_created_entities>("autoenable_created_entities"));
  return read_record(source, kShape);
}

template <>
ReadResult<WriterDataLifecycleQosPolicy> deserialize<WriterDataLifecycleQosPolicy>(
    ValueSource& source) {
  using P = WriterDataLifecycleQosPolicy;
  static constexpr auto kShape = shape<P>(
      "WriterDataLifecycleQosPolicy",
      member<&P::autodispose_unregistered_instances>("autodispose_unregistered_instances"));
  return read_record(source, kShape);
}

// The two delays share a type, and in an array their order here is all that tells them apart: the
// no-writer delay comes first.
template <>
ReadResult<ReaderDataLifecycleQosPolicy> deserialize<ReaderDataLifecycleQosPolicy>(
    ValueSource& source) {
  using P = ReaderDataLifecycleQosPolicy;
  static constexpr auto kShape =
      shape<P>("ReaderDataLifecycleQosPolicy",
               member<&P::autopurge_nowriter_samples_delay>("autopurge_nowriter_samples_delay"),
               member<&P::autopurge_disposed_samples_delay>("autopurge_disposed_samples_delay"));
  return read_record(source, kShape);
}

template <>
ReadResult<DeadlineQosPolicy> deserialize<DeadlineQosPolicy>(ValueSource& source) {
  static constexpr auto kShape =
      shape<DeadlineQosPolicy>("DeadlineQosPolicy", member<&DeadlineQosPolicy::period>("period"));
  return read_record(source, kShape);
}

template <>
ReadResult<LatencyBudgetQosPolicy> deserialize<LatencyBudgetQosPolicy>(ValueSource& source) {
  static constexpr auto kShape = shape<LatencyBudgetQosPolicy>(
      "LatencyBudgetQosPolicy", member<&LatencyBudgetQosPolicy::duration>("duration"));
  return read_record(source, kShape);
}

template <>
ReadResult<LifespanQosPolicy> deserialize<LifespanQosPolicy>(ValueSource& source) {
  static constexpr auto kShape = shape<LifespanQosPolicy>(
      "LifespanQosPolicy", member<&LifespanQosPolicy::duration>("duration"));
  return read_record(source, kShape);
}

template <>
ReadResult<TimeBasedFilterQosPolicy> deserialize<TimeBasedFilterQosPolicy>(ValueSource& source) {
  static constexpr auto kShape = shape<TimeBasedFilterQosPolicy>(
      "TimeBasedFilterQosPolicy",
      member<&TimeBasedFilterQosPolicy::minimum_separation>("minimum_separation"));
  return read_record(source, kShape);
}

}  // namespace zorvane::config::types
