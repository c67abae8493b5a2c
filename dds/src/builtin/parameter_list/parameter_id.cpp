/*
 * Holds the table of parameter ids this library knows and answers three questions from it: which
 * id stands at an index, whether a wire id is known, and what an id is called. The table is the
 * single source; a sorted copy of its ids is derived at compile time for the lookup made while
 * receiving, and names are found by scanning the table itself. All data is constant, so the
 * functions share no changing state and need no order of calls.
 */
#include "builtin/parameter_list/parameter_id.hpp"

#include <algorithm>
#include <array>

namespace zorvane::builtin::parameter_list {

namespace {

// The name is a view of a string literal, so it stays valid for the whole run and can be handed
// out freely.
struct KnownId {
  ParameterId id;
  std::string_view name;
};

// The length comes from kKnownParameterIdCount, which must change along with the entries: too many
// entries do not compile, while too few leave trailing elements with id value 0 and an empty name.
// Positions are visible through parameter_id_at, so inserting an entry in the middle shifts the
// index of those after it. PID_UNKNOWN is an entry as well, which known_parameter_id and
// parameter_id_name both build on.
constexpr std::array<KnownId, kKnownParameterIdCount> kKnownIds{{
    {ParameterId::PID_PAD, "PID_PAD"},
    {ParameterId::PID_SENTINEL, "PID_SENTINEL"},
    {ParameterId::PID_USER_DATA, "PID_USER_DATA"},
    {ParameterId::PID_TOPIC_NAME, "PID_TOPIC_NAME"},
    {ParameterId::PID_TYPE_NAME, "PID_TYPE_NAME"},
    {ParameterId::PID_GROUP_DATA, "PID_GROUP_DATA"},
    {ParameterId::PID_TOPIC_DATA, "PID_TOPIC_DATA"},
    {ParameterId::PID_DURABILITY, "PID_DURABILITY"},
    {ParameterId::PID_DURABILITY_SERVICE, "PID_DURABILITY_SERVICE"},
    {ParameterId::PID_DEADLINE, "PID_DEADLINE"},
    {ParameterId::PID_LATENCY_BUDGET, "PID_LATENCY_BUDGET"},
    {ParameterId::PID_LIVELINESS, "PID_LIVELINESS"},
    {ParameterId::PID_RELIABILITY, "PID_RELIABILITY"},
    {ParameterId::PID_LIFESPAN, "PID_LIFESPAN"},
    {ParameterId::PID_DESTINATION_ORDER, "PID_DESTINATION_ORDER"},
    {ParameterId::PID_HISTORY, "PID_HISTORY"},
    {ParameterId::PID_RESOURCE_LIMITS, "PID_RESOURCE_LIMITS"},
    {ParameterId::PID_OWNERSHIP, "PID_OWNERSHIP"},
    {ParameterId::PID_OWNERSHIP_STRENGTH, "PID_OWNERSHIP_STRENGTH"},
    {ParameterId::PID_PRESENTATION, "PID_PRESENTATION"},
    {ParameterId::PID_PARTITION, "PID_PARTITION"},
    {ParameterId::PID_TIME_BASED_FILTER, "PID_TIME_BASED_FILTER"},
    {ParameterId::PID_TRANSPORT_PRIORITY, "PID_TRANSPORT_PRIORITY"},
    {ParameterId::PID_DOMAIN_ID, "PID_DOMAIN_ID"},
    {ParameterId::PID_DOMAIN_TAG, "PID_DOMAIN_TAG"},
    {ParameterId::PID_PROTOCOL_VERSION, "PID_PROTOCOL_VERSION"},
    {ParameterId::PID_VENDORID, "PID_VENDORID"},
    {ParameterId::PID_UNICAST_LOCATOR, "PID_UNICAST_LOCATOR"},
    {ParameterId::PID_MULTICAST_LOCATOR, "PID_MULTICAST_LOCATOR"},
    {ParameterId::PID_DEFAULT_UNICAST_LOCATOR, "PID_DEFAULT_UNICAST_LOCATOR"},
    {ParameterId::PID_DEFAULT_MULTICAST_LOCATOR, "PID_DEFAULT_MULTICAST_LOCATOR"},
    {ParameterId::PID_METATRAFFIC_UNICAST_LOCATOR, "PID_METATRAFFIC_UNICAST_LOCATOR"},
    {ParameterId::PID_METATRAFFIC_MULTICAST_LOCATOR, "PID_METATRAFFIC_MULTICAST_LOCATOR"},
    {ParameterId::PID_EXPECTS_INLINE_QOS, "PID_EXPECTS_INLINE_QOS"},
    {ParameterId::PID_PARTICIPANT_MANUAL_LIVELINESS_COUNT,
     "PID_PARTICIPANT_MANUAL_LIVELINESS_COUNT"},
    {ParameterId::PID_PARTICIPANT_LEASE_DURATION, "PID_PARTICIPANT_LEASE_DURATION"},
    {ParameterId::PID_CONTENT_FILTER_PROPERTY, "PID_CONTENT_FILTER_PROPERTY"},
    {ParameterId::PID_PARTICIPANT_GUID, "PID_PARTICIPANT_GUID"},
    {ParameterId::PID_GROUP_GUID, "PID_GROUP_GUID"},
    {ParameterId::PID_GROUP_ENTITYID, "PID_GROUP_ENTITYID"},
    {ParameterId::PID_BUILTIN_ENDPOINT_SET, "PID_BUILTIN_ENDPOINT_SET"},
    {ParameterId::PID_BUILTIN_ENDPOINT_QOS, "PID_BUILTIN_ENDPOINT_QOS"},
    {ParameterId::PID_PROPERTY_LIST, "PID_PROPERTY_LIST"},
    {ParameterId::PID_TYPE_MAX_SIZE_SERIALIZED, "PID_TYPE_MAX_SIZE_SERIALIZED"},
    {ParameterId::PID_ENTITY_NAME, "PID_ENTITY_NAME"},
    {ParameterId::PID_ENDPOINT_GUID, "PID_ENDPOINT_GUID"},
    {ParameterId::PID_CONTENT_FILTER_INFO, "PID_CONTENT_FILTER_INFO"},
    {ParameterId::PID_COHERENT_SET, "PID_COHERENT_SET"},
    {ParameterId::PID_DIRECTED_WRITE, "PID_DIRECTED_WRITE"},
    {ParameterId::PID_ORIGINAL_WRITER_INFO, "PID_ORIGINAL_WRITER_INFO"},
    {ParameterId::PID_GROUP_COHERENT_SET, "PID_GROUP_COHERENT_SET"},
    {ParameterId::PID_GROUP_SEQ_NUM, "PID_GROUP_SEQ_NUM"},
    {ParameterId::PID_WRITER_GROUP_INFO, "PID_WRITER_GROUP_INFO"},
    {ParameterId::PID_SECURE_WRITER_GROUP_INFO, "PID_SECURE_WRITER_GROUP_INFO"},
    {ParameterId::PID_KEY_HASH, "PID_KEY_HASH"},
    {ParameterId::PID_STATUS_INFO, "PID_STATUS_INFO"},
    {ParameterId::PID_TYPE_OBJECT_V1, "PID_TYPE_OBJECT_V1"},
    {ParameterId::PID_PERSISTENCE, "PID_PERSISTENCE"},
    {ParameterId::PID_TYPE_CHECKSUM, "PID_TYPE_CHECKSUM"},
    {ParameterId::PID_TYPE2_NAME, "PID_TYPE2_NAME"},
    {ParameterId::PID_TYPE2_CHECKSUM, "PID_TYPE2_CHECKSUM"},
    {ParameterId::PID_EXPECTS_ACK, "PID_EXPECTS_ACK"},
    {ParameterId::PID_MANAGER_KEY, "PID_MANAGER_KEY"},
    {ParameterId::PID_SEND_QUEUE_SIZE, "PID_SEND_QUEUE_SIZE"},
    {ParameterId::PID_RELIABILITY_ENABLED, "PID_RELIABILITY_ENABLED"},
    {ParameterId::PID_VARGAPPS_SEQUENCE_NUMBER_LAST, "PID_VARGAPPS_SEQUENCE_NUMBER_LAST"},
    {ParameterId::PID_RECV_QUEUE_SIZE, "PID_RECV_QUEUE_SIZE"},
    {ParameterId::PID_MULTICAST_IPADDRESS, "PID_MULTICAST_IPADDRESS"},
    {ParameterId::PID_DEFAULT_UNICAST_IPADDRESS, "PID_DEFAULT_UNICAST_IPADDRESS"},
    {ParameterId::PID_DEFAULT_UNICAST_PORT, "PID_DEFAULT_UNICAST_PORT"},
    {ParameterId::PID_METATRAFFIC_UNICAST_IPADDRESS, "PID_METATRAFFIC_UNICAST_IPADDRESS"},
    {ParameterId::PID_METATRAFFIC_UNICAST_PORT, "PID_METATRAFFIC_UNICAST_PORT"},
    {ParameterId::PID_METATRAFFIC_MULTICAST_IPADDRESS, "PID_METATRAFFIC_MULTICAST_IPADDRESS"},
    {ParameterId::PID_METATRAFFIC_MULTICAST_PORT, "PID_METATRAFFIC_MULTICAST_PORT"},
    {ParameterId::PID_PARTICIPANT_BUILTIN_ENDPOINTS, "PID_PARTICIPANT_BUILTIN_ENDPOINTS"},
    {ParameterId::PID_PARTICIPANT_ENTITYID, "PID_PARTICIPANT_ENTITYID"},
    {ParameterId::PID_DATA_REPRESENTATION, "PID_DATA_REPRESENTATION"},
    {ParameterId::PID_TYPE_IDENTIFIER_V1, "PID_TYPE_IDENTIFIER_V1"},
    {ParameterId::PID_TYPE_INFORMATION, "PID_TYPE_INFORMATION"},
    {ParameterId::PID_TYPE_CONSISTENCY_ENFORCEMENT, "PID_TYPE_CONSISTENCY_ENFORCEMENT"},
    {ParameterId::PID_RECEIVE_BUFFER_SIZE, "PID_RECEIVE_BUFFER_SIZE"},
    {ParameterId::PID_UNKNOWN, "PID_UNKNOWN"},
}};

// Goes through the table in its written order, because the entries are not sorted by id. If two
// entries shared a wire value, the earlier one would be found. The result points into the constant
// table, or is null for an id that is not listed.
const KnownId* find_known(std::uint16_t wire_id) {
  for (const KnownId& known : kKnownIds) {
    if (pid(known.id) == wire_id) return &known;
  }
  return nullptr;
}

// The known ids in increasing order: every parameter of every received DATA is looked up.
constexpr auto kSortedIds = [] {
  // Sized from the table, so a new entry is taken in without a second edit here.
  std::array<std::uint16_t, kKnownIds.size()> ids{};
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = pid(kKnownIds[i].id);
  // binary_search is only correct on ascending data, and the table does not have that order.
  // Sorting inside a constexpr initialiser costs nothing at run time.
  std::sort(ids.begin(), ids.end());
  return ids;
}();

}  // namespace

// Lets a caller visit the whole table by counting up from 0 until it gets nullopt. The order is
// that of the table, not of the numeric ids, and PID_UNKNOWN is among the results.
std::optional<ParameterId> parameter_id_at(std::size_t index) {
  if (index >= kKnownIds.size()) return std::nullopt;
  return kKnownIds[index].id;
}

// Returns a listed id unchanged and replaces any other with PID_UNKNOWN, so the original number is
// lost to the caller. Because PID_UNKNOWN is itself listed, applying the function to its own
// result changes nothing. Both list readers store ids in this form, and the sentinel and pad ids
// pass through as they are.
std::uint16_t known_parameter_id(std::uint16_t wire_id) {
  return std::binary_search(kSortedIds.begin(), kSortedIds.end(), wire_id)
             ? wire_id
             : pid(ParameterId::PID_UNKNOWN);
}

std::string_view parameter_id_name(std::uint16_t id) {
  const KnownId* known = find_known(id);
  // An id that is not listed and PID_UNKNOWN itself give the same text, so the name alone does not
  // tell them apart.
  return known ? known->name : std::string_view("PID_UNKNOWN");
}

}  // namespace zorvane::builtin::parameter_list
