/*
 * Describes at compile time how each QoS type maps to its wire form. An empty tag carrying the
 * type selects an overload: codec_members gives a structure's members as a tuple, and wire_range
 * gives the integers a kind may take. The history kind has neither, since it travels as a union
 * with the two discriminators at the end. CodecStruct is satisfied by the types that have a member
 * table, which lets generic code tell them from the rest.
 */
#pragma once

// The declarations the QoS codecs are generated from: for each structure its members in
// declaration order (name and pointer to member), for each kind its wire values. The write
// and read sides walk the same tables, so the two can never disagree on an order or a name.

#include <cstdint>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "infrastructure/qos/data_policies.hpp"
#include "infrastructure/qos/data_representation.hpp"
#include "infrastructure/qos/destination_order.hpp"
#include "infrastructure/qos/durability.hpp"
#include "infrastructure/qos/durability_service.hpp"
#include "infrastructure/qos/history.hpp"
#include "infrastructure/qos/lifespan.hpp"
#include "infrastructure/qos/liveliness.hpp"
#include "infrastructure/qos/ownership.hpp"
#include "infrastructure/qos/partition.hpp"
#include "infrastructure/qos/presentation.hpp"
#include "infrastructure/qos/reliability.hpp"
#include "infrastructure/qos/time_policies.hpp"
#include "infrastructure/qos/type_consistency.hpp"
#include "infrastructure/time.hpp"

namespace zorvane::serialize::cdr {

template <class Record, class T>
struct CodecMember {
  // Names the member in the failure text when a DHEADER ends before it.
  std::string_view name;
  T Record::*field;
};

// Deduces the record and the field type from the pointer, so the tables need not spell them out.
template <class Record, class T>
constexpr CodecMember<Record, T> member(std::string_view name, T Record::*field) {
  return {name, field};
}

namespace qos = infrastructure::qos;
using infrastructure::Duration;

// Carries a type without an object of it, so choosing an overload constructs no policy.
template <class T>
using Tag = std::type_identity<T>;

// Argument-dependent lookup on a tag searches std and the namespace of the carried type, not this
// one. Each overload therefore has to be declared before the CodecStruct concept below, or the
// concept does not see it. The order inside the tuple is the wire order: swapping the two members
// would change the bytes.
constexpr auto codec_members(Tag<Duration>) {
  return std::tuple{member("sec", &Duration::sec), member("nanosec", &Duration::nanosec)};
}
// A single member still goes into a tuple, so that one walk serves tables of any length.
constexpr auto codec_members(Tag<qos::DeadlineQosPolicy>) {
  return std::tuple{member("period", &qos::DeadlineQosPolicy::period)};
}
constexpr auto codec_members(Tag<qos::LatencyBudgetQosPolicy>) {
  return std::tuple{member("duration", &qos::LatencyBudgetQosPolicy::duration)};
}
constexpr auto codec_members(Tag<qos::LifespanQosPolicy>) {
  return std::tuple{member("duration", &qos::LifespanQosPolicy::duration)};
}
constexpr auto codec_members(Tag<qos::TimeBasedFilterQosPolicy>) {
  return std::tuple{
      member("minimum_separation", &qos::TimeBasedFilterQosPolicy::minimum_separation)};
}
constexpr auto codec_members(Tag<qos::DurabilityQosPolicy>) {
  return std::tuple{member("kind", &qos::DurabilityQosPolicy::kind)};
}
constexpr auto codec_members(Tag<qos::OwnershipQosPolicy>) {
  return std::tuple{member("kind", &qos::OwnershipQosPolicy::kind)};
}
constexpr auto codec_members(Tag<qos::DestinationOrderQosPolicy>) {
  return std::tuple{member("kind", &qos::DestinationOrderQosPolicy::kind)};
}
constexpr auto codec_members(Tag<qos::OwnershipStrengthQosPolicy>) {
  return std::tuple{member("value", &qos::OwnershipStrengthQosPolicy::value)};
}
constexpr auto codec_members(Tag<qos::UserDataQosPolicy>) {
  return std::tuple{member("value", &qos::UserDataQosPolicy::value)};
}
constexpr auto codec_members(Tag<qos::TopicDataQosPolicy>) {
  return std::tuple{member("value", &qos::TopicDataQosPolicy::value)};
}
constexpr auto codec_members(Tag<qos::GroupDataQosPolicy>) {
  return std::tuple{member("value", &qos::GroupDataQosPolicy::value)};
}
constexpr auto codec_members(Tag<qos::PartitionQosPolicy>) {
  return std::tuple{member("name", &qos::PartitionQosPolicy::name)};
}
// The scope is a 32-bit value on the wire and each boolean one byte, so the members take 4 + 1 + 1
// = 6 bytes; XCDR2 puts the DHEADER in front of them.
constexpr auto codec_members(Tag<qos::PresentationQosPolicy>) {
  using P = qos::PresentationQosPolicy;
  return std::tuple{member("access_scope", &P::access_scope),
                    member("coherent_access", &P::coherent_access),
                    member("ordered_access", &P::ordered_access)};
}
// In XCDR2 the nested Duration brings its own DHEADER inside that of the policy.
constexpr auto codec_members(Tag<qos::ReliabilityQosPolicy>) {
  using P = qos::ReliabilityQosPolicy;
  return std::tuple{member("kind", &P::kind), member("max_blocking_time", &P::max_blocking_time)};
}
constexpr auto codec_members(Tag<qos::LivelinessQosPolicy>) {
  using P = qos::LivelinessQosPolicy;
  return std::tuple{member("kind", &P::kind), member("lease_duration", &P::lease_duration)};
}
// history_kind varies in size: KeepLast is followed by a depth and KeepAll is not, so the three
// limits after it have no fixed offset.
constexpr auto codec_members(Tag<qos::DurabilityServiceQosPolicy>) {
  using P = qos::DurabilityServiceQosPolicy;
  return std::tuple{member("service_cleanup_delay", &P::service_cleanup_delay),
                    member("history_kind", &P::history_kind),
                    member("max_samples", &P::max_samples),
                    member("max_instances", &P::max_instances),
                    member("max_samples_per_instance", &P::max_samples_per_instance)};
}
constexpr auto codec_members(Tag<qos::DataRepresentationQosPolicy>) {
  return std::tuple{member("value", &qos::DataRepresentationQosPolicy::value)};
}
// The kind comes first as a 32-bit value, then five single-byte booleans, 4 + 5 = 9 bytes of
// members.
constexpr auto codec_members(Tag<qos::TypeConsistencyEnforcementQosPolicy>) {
  using P = qos::TypeConsistencyEnforcementQosPolicy;
  return std::tuple{member("kind", &P::kind),
                    member("ignore_sequence_bounds", &P::ignore_sequence_bounds),
                    member("ignore_string_bounds", &P::ignore_string_bounds),
                    member("ignore_member_names", &P::ignore_member_names),
                    member("prevent_type_widening", &P::prevent_type_widening),
                    member("force_type_validation", &P::force_type_validation)};
}

// A structure whose codec is generated from its member table.
template <class T>
concept CodecStruct = requires {
  codec_members(Tag<T>{});
};

// The wire values a kind accepts: every value from `min` to `max`.
struct WireRange {
  // Both bounds are inclusive, and a range cannot express a gap between valid values.
  std::int32_t min;
  std::int32_t max;
};

// Accepts 0, 1, 2 and 3; reading a 4 fails with InvalidEnumDiscriminant.
constexpr WireRange wire_range(Tag<qos::DurabilityQosPolicyKind>) { return {0, 3}; }
// The one range here that does not start at 0, so a zeroed field is refused for reliability.
constexpr WireRange wire_range(Tag<qos::ReliabilityQosPolicyKind>) { return {1, 2}; }
constexpr WireRange wire_range(Tag<qos::LivelinessQosPolicyKind>) { return {0, 2}; }
constexpr WireRange wire_range(Tag<qos::OwnershipQosPolicyKind>) { return {0, 1}; }
constexpr WireRange wire_range(Tag<qos::DestinationOrderQosPolicyKind>) { return {0, 1}; }
// Matches Instance 0 to Group 2; a new scope needs a higher maximum. The enum is stored in 8 bits
// but read as 32, so the range has to be tested before narrowing: 256 would otherwise become 0,
// Instance.
constexpr WireRange wire_range(Tag<qos::PresentationQosAccessScopeKind>) { return {0, 2}; }
constexpr WireRange wire_range(Tag<qos::TypeConsistencyKind>) { return {0, 1}; }

// The union discriminators of the history kind.
inline constexpr std::int32_t kKeepLastDiscriminator = 0;
// No depth follows this discriminator, unlike the KeepLast one.
inline constexpr std::int32_t kKeepAllDiscriminator = 1;

}  // namespace zorvane::serialize::cdr
