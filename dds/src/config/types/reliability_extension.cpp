/*
 * Builds the writer and reader reliability records, either from the runtime policies' defaults or
 * from a configuration source. Each `deserialize` describes its record in a compile-time shape
 * that ties members to document keys, then leaves the walk over the source to `read_record`. The
 * shape also names the record's `defaults`, which copies a freshly constructed runtime policy and
 * converts its durations.
 */
#include "config/types/reliability_extension.hpp"

#include "infrastructure/qos/reliability_extension.hpp"

namespace zorvane::config::types {

WriterReliabilityExtensionQosPolicy WriterReliabilityExtensionQosPolicy::defaults() {
  const infrastructure::qos::WriterReliabilityExtensionQosPolicy runtime;
  // The braces fill the record by position, not by name. `heartbeat_period` and
  // `initial_heartbeat_delay` share a type, so swapping those two lines, or reordering the struct,
  // would still compile and exchange their values.
  return {runtime.disable_piggyback_heartbeat,
          Duration::from_runtime(runtime.heartbeat_period),
          Duration::from_runtime(runtime.initial_heartbeat_delay),
          runtime.push_mode,
          Duration::from_runtime(runtime.nack_suppression_duration),
          Duration::from_runtime(runtime.nack_response_delay)};
}

ReaderReliabilityExtensionQosPolicy ReaderReliabilityExtensionQosPolicy::defaults() {
  const infrastructure::qos::ReaderReliabilityExtensionQosPolicy runtime;
  // Five durations in a row are matched by position alone, so this list must follow the struct's
  // declared order.
  return {Duration::from_runtime(runtime.heartbeat_response_delay),
          Duration::from_runtime(runtime.heartbeat_suppression_duration),
          Duration::from_runtime(runtime.preemptive_acknack_delay),
          Duration::from_runtime(runtime.nack_frag_response_delay),
          Duration::from_runtime(runtime.nack_frag_retry_delay),
          runtime.nack_frag_max_retries};
}

template <>
ReadResult<WriterReliabilityExtensionQosPolicy> deserialize<WriterReliabilityExtensionQosPolicy>(
    ValueSource& source) {
  using P = WriterReliabilityExtensionQosPolicy;
  // The shape is a constant, so it holds the address of `defaults` rather than its result; values
  // taken from the environment could not be part of it.
  static constexpr auto kShape =
      shape_with_defaults<P>("WriterReliabilityExtensionQosPolicy", &P::defaults,
                             member<&P::disable_piggyback_heartbeat>("disable_piggyback_heartbeat"),
                             member<&P::heartbeat_period>("heartbeat_period"),
                             member<&P::initial_heartbeat_delay>("initial_heartbeat_delay"),
                             member<&P::push_mode>("push_mode"),
                             member<&P::nack_suppression_duration>("nack_suppression_duration"),
                             member<&P::nack_response_delay>("nack_response_delay"));
  return read_record(source, kShape);
}

template <>
ReadResult<ReaderReliabilityExtensionQosPolicy> deserialize<ReaderReliabilityExtensionQosPolicy>(
    ValueSource& source) {
  using P = ReaderReliabilityExtensionQosPolicy;
  // A member added to the struct needs an entry here, or no key is tied to it, and also a value in
  // `defaults`.
  static constexpr auto kShape = shape_with_defaults<P>(
      "ReaderReliabilityExtensionQosPolicy", &P::defaults,
      member<&P::heartbeat_response_delay>("heartbeat_response_delay"),
      member<&P::heartbeat_suppression_duration>("heartbeat_suppression_duration"),
      member<&P::preemptive_acknack_delay>("preemptive_acknack_delay"),
      member<&P::nack_frag_response_delay>("nack_frag_response_delay"),
      member<&P::nack_frag_retry_delay>("nack_frag_retry_delay"),
      member<&P::nack_frag_max_retries>("nack_frag_max_retries"));
  return read_record(source, kShape);
}

}  // namespace zorvane::config::types
