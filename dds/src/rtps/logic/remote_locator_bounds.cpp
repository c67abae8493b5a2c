#include "rtps/logic/remote_locator_bounds.hpp"

#include <algorithm>
#include <vector>

namespace zorvane::rtps::logic {

namespace {

// Keeps the first occurrence of each locator, at most `kMaxRemoteLocatorsPerKind`; answers how
// many entries did not fit. `kept` stays short, so the linear search is cheap.
std::size_t bound_list(std::vector<types::Locator>& locators) {
  std::vector<types::Locator> kept;
  std::size_t dropped = 0;
  for (const types::Locator& locator : locators) {
    if (std::find(kept.begin(), kept.end(), locator) != kept.end()) continue;
    if (kept.size() < kMaxRemoteLocatorsPerKind) {
      kept.push_back(locator);
      continue;
    }
    ++dropped;
  }
  locators = std::move(kept);
  return dropped;
}

}  // namespace

std::size_t bound_remote_locators(builtin::data::SpdpDiscoveredParticipantData& data) {
  return bound_list(data.metatraffic_unicast_locator_list) +
         bound_list(data.metatraffic_multicast_locator_list) +
         bound_list(data.default_unicast_locator_list) +
         bound_list(data.default_multicast_locator_list);
}

}  // namespace zorvane::rtps::logic
