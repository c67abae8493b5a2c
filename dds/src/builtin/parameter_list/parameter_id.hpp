#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zorvane::builtin::parameter_list {

// The parameter ids that the list readers know, in table order; the value is the wire id.
// Every other id is kept under `PID_UNKNOWN`. Bits 0x4000 and 0x8000 carry no meaning here: an
// id is known only when it equals one of these.
enum class ParameterId : std::uint16_t {
  PID_PAD = 0x0000,
  PID_SENTINEL = 0x0001,
  PID_USER_DATA = 0x002c,
  PID_TOPIC_NAME = 0x0005,
  PID_TYPE_NAME = 0x0007,
  PID_GROUP_DATA = 0x002d,
  PID_TOPIC_DATA = 0x002e,
  PID_DURABILITY = 0x001d,
  PID_DURABILITY_SERVICE = 0x001e,
  PID_DEADLINE = 0x0023,
  PID_LATENCY_BUDGET = 0x0027,
  PID_LIVELINESS = 0x001b,
  PID_RELIABILITY = 0x001a,
  PID_LIFESPAN = 0x002b,
  PID_DESTINATION_ORDER = 0x0025,
  PID_HISTORY = 0x0040,
  PID_RESOURCE_LIMITS = 0x0041,
  PID_OWNERSHIP = 0x001f,
  PID_OWNERSHIP_STRENGTH = 0x0006,
  PID_PRESENTATION = 0x0021,
  PID_PARTITION = 0x0029,
  PID_TIME_BASED_FILTER = 0x0004,
  PID_TRANSPORT_PRIORITY = 0x0049,
  PID_DOMAIN_ID = 0x000f,
  PID_DOMAIN_TAG = 0x4014,
  PID_PROTOCOL_VERSION = 0x0015,
  PID_VENDORID = 0x0016,
  PID_UNICAST_LOCATOR = 0x002f,
  PID_MULTICAST_LOCATOR = 0x0030,
  PID_DEFAULT_UNICAST_LOCATOR = 0x0031,
  PID_DEFAULT_MULTICAST_LOCATOR = 0x0048,
  PID_METATRAFFIC_UNICAST_LOCATOR = 0x0032,
  PID_METATRAFFIC_MULTICAST_LOCATOR = 0x0033,
  PID_EXPECTS_INLINE_QOS = 0x0043,
  PID_PARTICIPANT_MANUAL_LIVELINESS_COUNT = 0x0034,
  PID_PARTICIPANT_LEASE_DURATION = 0x0002,
  PID_CONTENT_FILTER_PROPERTY = 0x0035,
  PID_PARTICIPANT_GUID = 0x0050,
  PID_GROUP_GUID = 0x0052,
  PID_GROUP_ENTITYID = 0x0053,
  PID_BUILTIN_ENDPOINT_SET = 0x0058,
  PID_BUILTIN_ENDPOINT_QOS = 0x0077,
  PID_PROPERTY_LIST = 0x0059,
  PID_TYPE_MAX_SIZE_SERIALIZED = 0x0060,
  PID_ENTITY_NAME = 0x0062,
  PID_ENDPOINT_GUID = 0x005a,
  PID_CONTENT_FILTER_INFO = 0x0055,
  PID_COHERENT_SET = 0x0056,
  PID_DIRECTED_WRITE = 0x0057,
  PID_ORIGINAL_WRITER_INFO = 0x0061,
  PID_GROUP_COHERENT_SET = 0x0063,
  PID_GROUP_SEQ_NUM = 0x0064,
  PID_WRITER_GROUP_INFO = 0x0065,
  PID_SECURE_WRITER_GROUP_INFO = 0x0066,
  PID_KEY_HASH = 0x0070,
  PID_STATUS_INFO = 0x0071,
  // The type object under its id from before type information existed.
  PID_TYPE_OBJECT_V1 = 0x0072,
  PID_PERSISTENCE = 0x0003,
  PID_TYPE_CHECKSUM = 0x0008,
  PID_TYPE2_NAME = 0x0009,
  PID_TYPE2_CHECKSUM = 0x000a,
  PID_EXPECTS_ACK = 0x0010,
  PID_MANAGER_KEY = 0x0012,
  PID_SEND_QUEUE_SIZE = 0x0013,
  PID_RELIABILITY_ENABLED = 0x0014,
  PID_VARGAPPS_SEQUENCE_NUMBER_LAST = 0x0017,
  PID_RECV_QUEUE_SIZE = 0x0018,
  PID_MULTICAST_IPADDRESS = 0x0011,
  PID_DEFAULT_UNICAST_IPADDRESS = 0x000c,
  PID_DEFAULT_UNICAST_PORT = 0x000e,
  PID_METATRAFFIC_UNICAST_IPADDRESS = 0x0045,
  PID_METATRAFFIC_UNICAST_PORT = 0x000d,
  PID_METATRAFFIC_MULTICAST_IPADDRESS = 0x000b,
  PID_METATRAFFIC_MULTICAST_PORT = 0x0046,
  PID_PARTICIPANT_BUILTIN_ENDPOINTS = 0x0044,
  PID_PARTICIPANT_ENTITYID = 0x0051,
  PID_DATA_REPRESENTATION = 0x0073,
  // The type identifier under its id from before type information existed.
  PID_TYPE_IDENTIFIER_V1 = 0x0069,
  PID_TYPE_INFORMATION = 0x0075,
  PID_TYPE_CONSISTENCY_ENFORCEMENT = 0x0074,
  // Vendor-specific: meaningful only in lists whose vendor id is this implementation's.
  PID_RECEIVE_BUFFER_SIZE = 0x8001,
  PID_UNKNOWN = 0xffff,
};

inline constexpr std::size_t kKnownParameterIdCount = 82;

constexpr std::uint16_t pid(ParameterId id) { return static_cast<std::uint16_t>(id); }

// The id at a table index (0 to 81); nothing beyond.
std::optional<ParameterId> parameter_id_at(std::size_t index);

// The id as the readers keep it: itself when known, else 0xffff.
std::uint16_t known_parameter_id(std::uint16_t wire_id);

// The PID_ name of a known id; "PID_UNKNOWN" for any other.
std::string_view parameter_id_name(std::uint16_t id);

}  // namespace zorvane::builtin::parameter_list
