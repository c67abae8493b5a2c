#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "builtin/parameter_list/builtin_parameters.hpp"
#include "builtin/parameter_list/builtin_topic_key.hpp"
#include "infrastructure/qos/data_policies.hpp"
#include "serialize/error.hpp"
#include "types/guid.hpp"
#include "types/locator.hpp"
#include "types/vendor_id.hpp"

namespace zorvane::builtin::parameter_list {

// The builtin endpoints every participant announces: participant, publications and
// subscriptions announcers and detectors, participant message writer and reader, and the four
// type-lookup endpoints.
inline constexpr std::uint32_t kSpdpBuiltinEndpointSet = 0x0000fc3f;
// The participant lease announced, in seconds.
inline constexpr std::int32_t kSpdpLeaseSeconds = 100;

// A locator and the id it is announced under (metatraffic or default unicast).
using AnnouncedLocator = std::pair<std::uint16_t, types::Locator>;

// The SPDP participant list, little-endian: protocol version 2.5, vendor id, domain id,
// participant GUID, lease (100 s), builtin endpoint set, the entity name when given, each
// locator under its id in the order given, the user data (PID_USER_DATA) when not empty, and
// the receive buffer size (0x8001) when given. Fails with the list writer's text.
serialize::SerializeResult<std::vector<std::uint8_t>> serialize_spdp_parameter_list(
    std::uint32_t domain_id, const types::Guid& participant_guid, const types::VendorId& vendor_id,
    const std::optional<std::string>& entity_name, std::span<const AnnouncedLocator> locators,
    std::span<const std::uint8_t> user_data, std::optional<std::uint32_t> receive_buffer_size);

// The first six parameters of the SPDP list alone, in the given byte order: what is sent when
// the full list cannot be encoded.
serialize::SerializeResult<std::vector<std::uint8_t>> serialize_minimal_spdp_parameter_list(
    std::uint32_t domain_id, const types::Guid& participant_guid, const types::VendorId& vendor_id,
    bool little_endian);

// The parameter-list form of participant data: its user data (present even when empty). The
// key is not written, so this is PID_USER_DATA and the sentinel.
SharedBytes participant_data_parameter_list(
    const BuiltinTopicKey& key, const infrastructure::qos::UserDataQosPolicy& user_data);

}  // namespace zorvane::builtin::parameter_list
