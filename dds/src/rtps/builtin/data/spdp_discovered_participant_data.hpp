#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "builtin/parameter_list/inline_qos.hpp"
#include "builtin/topic/participant_builtin_topic_data.hpp"
#include "infrastructure/time.hpp"
#include "types/entity_id.hpp"
#include "types/guid.hpp"
#include "types/guid_prefix.hpp"
#include "types/locator.hpp"
#include "types/protocol_version.hpp"
#include "types/vendor_id.hpp"

namespace zorvane::rtps::messages {
struct RtpsMessage;
}  // namespace zorvane::rtps::messages

namespace zorvane::rtps::builtin::data {

// The entity id of a participant itself, and the SPDP announcer and detector.
inline constexpr types::EntityId kParticipantEntityId{{0x00, 0x00, 0x01}, {0xc1}};
inline constexpr types::EntityId kSpdpWriterId{{0x00, 0x01, 0x00}, {0xc2}};
inline constexpr types::EntityId kSpdpReaderId{{0x00, 0x01, 0x00}, {0xc7}};

// The builtin endpoints of a local participant: participant, publications and subscriptions
// announcers and detectors, participant message writer and reader, the four type-lookup
// endpoints, topics announcer and detector.
inline constexpr std::uint32_t kLocalBuiltinEndpoints = 0x3000fc3f;
// What a remote participant is assumed to have until its data says otherwise: the four
// type-lookup endpoints only.
inline constexpr std::uint32_t kAssumedRemoteBuiltinEndpoints = 0xf000;
// The lease of a participant whose data does not give one.
inline constexpr infrastructure::Duration kDefaultLeaseDuration{100, 0};

// A receive buffer size is taken from a peer only above this value; it is a hint for sizing
// the send credit, so what is stored never exceeds the maximum.
inline constexpr std::uint32_t kMinAnnouncedReceiveBufferSize = 0x1ffff;
inline constexpr std::uint32_t kMaxReceiveBufferSize = 16u * 1024 * 1024;

struct SpdpReceived;

// What one participant knows of a participant, its own or a remote one. A plain value: copies
// are deep. The local record is built once with the participant and then shared immutably.
struct SpdpDiscoveredParticipantData {
  std::uint32_t domain_id = 0;
  types::Guid guid;
  // The prefix of the RTPS header that carried the data (the own prefix for the local record).
  types::GuidPrefix guid_prefix{};
  types::ProtocolVersion protocol_version = types::kProtocolVersion;
  types::VendorId vendor_id = types::kVendorId;
  std::uint32_t available_builtin_endpoints = 0;
  infrastructure::Duration lease_duration = kDefaultLeaseDuration;
  std::vector<types::Locator> metatraffic_unicast_locator_list;
  std::vector<types::Locator> metatraffic_multicast_locator_list;
  std::vector<types::Locator> default_unicast_locator_list;
  std::vector<types::Locator> default_multicast_locator_list;
  std::string entity_name;
  // The participant's PID_USER_DATA; empty when it announces none.
  std::vector<std::uint8_t> user_data;
  // Bytes the participant takes in at once; sizes the send credit towards it.
  std::optional<std::uint32_t> receive_buffer_size;

  // The participant GUID is `guid_prefix` with the participant entity id; version 2.5, this
  // system's vendor id, a lease of 100 s, no locators, no name.
  SpdpDiscoveredParticipantData(std::uint32_t domain_id, const types::GuidPrefix& guid_prefix,
                                std::uint32_t available_builtin_endpoints);

  // Reads a received message (as `parse_rtps_message` gave it) into a record for the
  // receiving participant's domain. Absent only without a message. Starts from the receiver's
  // domain, the header's prefix and the assumed builtin endpoints, then applies the payload of
  // every DATA from the SPDP announcer in message order; the inline QoS is that of the last
  // such DATA. Never fails: a payload that cannot be read is logged and leaves the record as
  // far as it got. Deciding whether the data is new, in this domain or a farewell is the
  // caller's job.
  static std::optional<SpdpReceived> from_message(const messages::RtpsMessage* message,
                                                  std::uint32_t domain_id);

  // What the builtin DCPSParticipant topic shows of it: the key of its GUID and a copy of its
  // user data.
  zorvane::builtin::topic::ParticipantBuiltinTopicData builtin_topic_data() const;

  friend bool operator==(const SpdpDiscoveredParticipantData&,
                         const SpdpDiscoveredParticipantData&) = default;
};

// A received SPDP message read back: the record and the inline QoS that came with it.
struct SpdpReceived {
  SpdpDiscoveredParticipantData data;
  std::optional<zorvane::builtin::parameter_list::InlineQos> inline_qos;
};

}  // namespace zorvane::rtps::builtin::data
