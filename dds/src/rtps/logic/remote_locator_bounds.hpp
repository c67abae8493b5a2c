#pragma once

#include <cstddef>

#include "rtps/builtin/data/spdp_discovered_participant_data.hpp"

namespace zorvane::rtps::logic {

// A remote participant's locator lists are outside input: every builtin send to it goes once
// per locator, so an announcement with thousands of them would multiply the traffic sent to it
// (and to whoever those addresses belong to) by thousands.
inline constexpr std::size_t kMaxRemoteLocatorsPerKind = 4;

// De-duplicates each of the four locator lists of `data` (metatraffic unicast and multicast,
// default unicast and multicast) and keeps the first `kMaxRemoteLocatorsPerKind` of each, in
// announcement order. Answers how many entries were dropped beyond the cap (repeats of a kept
// locator are not counted).
std::size_t bound_remote_locators(builtin::data::SpdpDiscoveredParticipantData& data);

}  // namespace zorvane::rtps::logic
