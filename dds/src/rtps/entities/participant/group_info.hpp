#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zorvane::rtps::entities::participant {

// What the RTPS group layer knows of a publisher or subscriber group. A plain value.
struct GroupInfo {
  std::uint32_t group_entity_id = 0;
  std::vector<std::uint8_t> group_data;

  friend bool operator==(const GroupInfo&, const GroupInfo&) = default;
};

// "GroupInfo { group_entity_id: 7, group_data: [1, 2] }".
std::string debug_string(const GroupInfo& info);

}  // namespace zorvane::rtps::entities::participant
