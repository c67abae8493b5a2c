/*
 * Reads four QoS policies whose shape has the one member `kind`, each by handing a constant
 * description of its record to `read_record`, which does the actual reading.
 */
#include "config/types/kind_policies.hpp"

namespace zorvane::config::types {

template <>
ReadResult<DurabilityQosPolicy> deserialize<DurabilityQosPolicy>(ValueSource& source) {
  // Static and constexpr: built at compile time and shared by all calls. The string is the
  // document key and the pointer says where its value goes, so a further member needs its own
  // entry here.
  static constexpr auto kShape =
      shape<DurabilityQosPolicy>("DurabilityQosPolicy", member<&DurabilityQosPolicy::kind>("kind"));
  return read_record(source, kShape);
}

template <>
ReadResult<DestinationOrderQosPolicy> deserialize<DestinationOrderQosPolicy>(ValueSource& source) {
  static constexpr auto kShape = shape<DestinationOrderQosPolicy>(
      "DestinationOrderQosPolicy", member<&DestinationOrderQosPolicy::kind>("kind"));
  return read_record(source, kShape);
}

template <>
ReadResult<OwnershipQosPolicy> deserialize<OwnershipQosPolicy>(ValueSource& source) {
  static constexpr auto kShape =
      shape<OwnershipQosPolicy>("OwnershipQosPolicy", member<&OwnershipQosPolicy::kind>("kind"));
  return read_record(source, kShape);
}

template <>
ReadResult<LifespanReferenceQosPolicy> deserialize<LifespanReferenceQosPolicy>(
    ValueSource& source) {
  static constexpr auto kShape = shape<LifespanReferenceQosPolicy>(
      "LifespanReferenceQosPolicy", member<&LifespanReferenceQosPolicy::kind>("kind"));
  return read_record(source, kShape);
}

}  // namespace zorvane::config::types
