#pragma once

#include <cstdint>
#include <span>

#include "builtin/parameter_list/legacy_parameter_list.hpp"
#include "rtps/rtps_error.hpp"

namespace zorvane::rtps::builtin::data {

// The participant payload of earlier versions of this system, still accepted from old peers:
// bytes 0-1 a little-endian kind (2: the list is big-endian, 3: little-endian), bytes 2-3
// ignored, then parameters without padding up to and including the sentinel. Fails with
// DeserializationError "Buffer too short for participant data" (4 bytes needed), "Invalid
// encapsulation kind: 0x<kind>" or "Failed to deserialize parameter list: <reason>" when the
// list ends early. Lengths are read as unsigned 16-bit values, 0x8000 and above included (the
// old writer never made them, and every one is checked against the bytes left). The list's
// values are copies; nothing is decoded.
RtpsResult<zorvane::builtin::parameter_list::LegacyParameterList> parse_legacy_participant_data(
    std::span<const std::uint8_t> payload);

}  // namespace zorvane::rtps::builtin::data
