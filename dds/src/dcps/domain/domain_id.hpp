#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "infrastructure/error.hpp"

namespace zorvane::dcps::domain {

// The domain id a participant asked for with -1 takes from the environment.
inline constexpr std::int32_t kDomainIdFromEnvironment = -1;

// A whole text that is a signed 32-bit decimal number: an optional single "+" or "-", then one
// or more digits and nothing else. None for anything else, out of range included.
std::optional<std::int32_t> parse_domain_id(std::string_view text);

// `requested`, or for -1 DDS_DOMAIN_ID read as above, 0 when it is unset or not such a number.
std::int32_t resolve_domain_id(std::int32_t requested);

// The largest domain id whose discovery and user ports stay within 0..65535 (RTPS port
// numbering: 7400 + 250 x domain id, plus the offsets of the participant's ports).
inline constexpr std::int32_t kMaxDomainId = 232;

// BadParameter for a domain id outside 0..232, logged at error level under
// "zorvane::dcps::domain" as "Invalid domain id <d>: its ports leave 0..65535".
infrastructure::DdsResult<void> check_domain_id(std::int32_t domain_id);

}  // namespace zorvane::dcps::domain
