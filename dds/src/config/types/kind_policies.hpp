/*
 * Holds the configured form of the four policies that carry nothing but an enumerated kind, and
 * declares how each is read from a value source. A record that has been read goes on to the
 * conversion, which turns the kind into its runtime counterpart and overwrites what the runtime
 * policy held.
 */
#pragma once

// The policy records whose one member is a kind. "kind" is defaulted to the first spelling;
// null is refused.

#include "config/types/policy_kinds.hpp"

namespace zorvane::config::types {

struct DurabilityQosPolicy {
  DurabilityQosPolicyKind kind = DurabilityQosPolicyKind::Volatile;
  friend bool operator==(const DurabilityQosPolicy&, const DurabilityQosPolicy&) = default;
};

struct DestinationOrderQosPolicy {
  // Starts from reception time, while the lifespan reference below starts from source time. The
  // two enumerations list their timestamps in opposite order, so a position in one does not carry
  // over to the other.
  DestinationOrderQosPolicyKind kind = DestinationOrderQosPolicyKind::ByReceptionTimestamp;
  friend bool operator==(const DestinationOrderQosPolicy&,
                         const DestinationOrderQosPolicy&) = default;
};

struct OwnershipQosPolicy {
  OwnershipQosPolicyKind kind = OwnershipQosPolicyKind::Shared;
  friend bool operator==(const OwnershipQosPolicy&, const OwnershipQosPolicy&) = default;
};

struct LifespanReferenceQosPolicy {
  LifespanReferenceQosPolicyKind kind = LifespanReferenceQosPolicyKind::BySourceTimestamp;
  friend bool operator==(const LifespanReferenceQosPolicy&,
                         const LifespanReferenceQosPolicy&) = default;
};

template <>
ReadResult<DurabilityQosPolicy> deserialize<DurabilityQosPolicy>(ValueSource& source);
template <>
ReadResult<DestinationOrderQosPolicy> deserialize<DestinationOrderQosPolicy>(ValueSource& source);
template <>
ReadResult<OwnershipQosPolicy> deserialize<OwnershipQosPolicy>(ValueSource& source);
template <>
ReadResult<LifespanReferenceQosPolicy> deserialize<LifespanReferenceQosPolicy>(ValueSource& source);

}  // namespace zorvane::config::types
