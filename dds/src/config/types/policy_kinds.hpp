/*
 * Gives configuration documents their own policy enums and ties each one to the table of texts
 * that name its members. The link is the position alone: read_kind looks a text up in
 * KindSpellings, takes the index of the match and casts it to the enum. The to_runtime overloads
 * then carry the document kind over to the enum of the same name in infrastructure::qos. An enum
 * and its table therefore have to change together and in the same order, because the cast checks
 * nothing.
 */
#pragma once

// The ten kinds of configuration documents. Each member stands for the runtime kind at the
// same position; the spellings are the only accepted texts, compared byte for byte.

#include <array>
#include <cstdint>
#include <string_view>

#include "config/types/record_reader.hpp"
#include "infrastructure/qos/data_representation.hpp"
#include "infrastructure/qos/destination_order.hpp"
#include "infrastructure/qos/durability.hpp"
#include "infrastructure/qos/history.hpp"
#include "infrastructure/qos/lifespan.hpp"
#include "infrastructure/qos/liveliness.hpp"
#include "infrastructure/qos/ownership.hpp"
#include "infrastructure/qos/presentation.hpp"
#include "infrastructure/qos/reliability.hpp"
#include "infrastructure/qos/type_consistency.hpp"

namespace zorvane::config::types {

// No enumerator here has an explicit value, so they count from 0 and match array indexes. Swapping
// two of them without swapping their spellings still compiles, but a document asking for one kind
// would then get the other.
enum class HistoryQosPolicyKind : std::uint8_t { KeepLast, KeepAll };
enum class OwnershipQosPolicyKind : std::uint8_t { Shared, Exclusive };
enum class PresentationQosAccessScopeKind : std::uint8_t { Instance, Topic, Group };
enum class ReliabilityQosPolicyKind : std::uint8_t { BestEffort, Reliable };
enum class LivelinessQosPolicyKind : std::uint8_t { Automatic, ManualByParticipant, ManualByTopic };
// A member added in the middle shifts the ones after it, so its spelling has to go in at the same
// index of the table.
enum class DurabilityQosPolicyKind : std::uint8_t {
  Volatile,
  TransientLocal,
  Transient,
  Persistent
};
enum class DestinationOrderQosPolicyKind : std::uint8_t { ByReceptionTimestamp, BySourceTimestamp };
// Source comes first here, while DestinationOrderQosPolicyKind puts reception first. Index 0 thus
// means opposite things in the two enums, and a number must not be carried from one to the other.
enum class LifespanReferenceQosPolicyKind : std::uint8_t {
  BySourceTimestamp,
  ByReceptionTimestamp
};
// XML sits between the two XCDR forms, so Xcdr2DataRepresentation is 2, not 1.
enum class DataRepresentationId : std::uint8_t {
  XcdrDataRepresentation,
  XmlDataRepresentation,
  Xcdr2DataRepresentation,
};
enum class TypeConsistencyKind : std::uint8_t { DisallowTypeCoercion, AllowTypeCoercion };

// The primary template is only declared, so read_kind on an enum without a specialisation like
// this one fails to compile. The array size is written out: one text too many is a compile error,
// but one too few leaves an empty view at the end that still counts as a spelling.
template <>
struct KindSpellings<HistoryQosPolicyKind> {
  static constexpr std::array<std::string_view, 2> value{"KEEP_LAST_HISTORY_QOS",
                                                         "KEEP_ALL_HISTORY_QOS"};
};
template <>
struct KindSpellings<OwnershipQosPolicyKind> {
  static constexpr std::array<std::string_view, 2> value{"SHARED_OWNERSHIP_QOS",
                                                         "EXCLUSIVE_OWNERSHIP_QOS"};
};
// For example, "TOPIC_PRESENTATION_QOS" matches at index 1, which casts to Topic. With three
// spellings, a refused text is answered by a "one of" list in this order.
template <>
struct KindSpellings<PresentationQosAccessScopeKind> {
  static constexpr std::array<std::string_view, 3> value{
      "INSTANCE_PRESENTATION_QOS", "TOPIC_PRESENTATION_QOS", "GROUP_PRESENTATION_QOS"};
};
template <>
struct KindSpellings<ReliabilityQosPolicyKind> {
  static constexpr std::array<std::string_view, 2> value{"BEST_EFFORT_RELIABILITY_QOS",
                                                         "RELIABLE_RELIABILITY_QOS"};
};
template <>
struct KindSpellings<LivelinessQosPolicyKind> {
  static constexpr std::array<std::string_view, 3> value{"AUTOMATIC_LIVELINESS_QOS",
                                                         "MANUAL_BY_PARTICIPANT_LIVELINESS_QOS",
                                                         "MANUAL_BY_TOPIC_LIVELINESS_QOS"};
};
template <>
struct KindSpellings<DurabilityQosPolicyKind> {
  static constexpr std::array<std::string_view, 4> value{
      "VOLATILE_DURABILITY_QOS", "TRANSIENT_LOCAL_DURABILITY_QOS", "TRANSIENT_DURABILITY_QOS",
      "PERSISTENT_DURABILITY_QOS"};
};
template <>
struct KindSpellings<DestinationOrderQosPolicyKind> {
  static constexpr std::array<std::string_view, 2> value{
      "BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS", "BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS"};
};
// These texts carry no policy suffix, unlike the destination order ones, so "BY_SOURCE_TIMESTAMP"
// is refused here.
template <>
struct KindSpellings<LifespanReferenceQosPolicyKind> {
  static constexpr std::array<std::string_view, 2> value{"BY_SOURCE", "BY_RECEPTION"};
};
template <>
struct KindSpellings<DataRepresentationId> {
  static constexpr std::array<std::string_view, 3> value{
      "XCDR_DATA_REPRESENTATION", "XML_DATA_REPRESENTATION", "XCDR2_DATA_REPRESENTATION"};
};
template <>
struct KindSpellings<TypeConsistencyKind> {
  static constexpr std::array<std::string_view, 2> value{"DISALLOW_TYPE_COERCION",
                                                         "ALLOW_TYPE_COERCION"};
};

// The runtime kind at the same position. A history kind takes the depth its record carries.
infrastructure::qos::HistoryQosPolicyKind to_runtime(HistoryQosPolicyKind kind, std::int32_t depth);
// The overload is picked by the argument's enum type. Scoped enums do not convert implicitly, so a
// kind of one policy cannot slip into the conversion of another.
infrastructure::qos::OwnershipQosPolicyKind to_runtime(OwnershipQosPolicyKind kind);
infrastructure::qos::PresentationQosAccessScopeKind to_runtime(PresentationQosAccessScopeKind kind);
infrastructure::qos::ReliabilityQosPolicyKind to_runtime(ReliabilityQosPolicyKind kind);
infrastructure::qos::LivelinessQosPolicyKind to_runtime(LivelinessQosPolicyKind kind);
infrastructure::qos::DurabilityQosPolicyKind to_runtime(DurabilityQosPolicyKind kind);
infrastructure::qos::DestinationOrderQosPolicyKind to_runtime(DestinationOrderQosPolicyKind kind);
infrastructure::qos::LifespanReferenceQosPolicyKind to_runtime(LifespanReferenceQosPolicyKind kind);
infrastructure::qos::DataRepresentationId to_runtime(DataRepresentationId id);
infrastructure::qos::TypeConsistencyKind to_runtime(TypeConsistencyKind kind);

}  // namespace zorvane::config::types
