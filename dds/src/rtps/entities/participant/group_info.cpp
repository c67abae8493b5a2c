/*
 * Formats a group's values as one line of text, with bytes in decimal and empty data shown as
 * `[]`.
 */
#include "rtps/entities/participant/group_info.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace zorvane::rtps::entities::participant {

std::string debug_string(const GroupInfo& info) {
  return fmt::format("GroupInfo {{ group_entity_id: {}, group_data: [{}] }}", info.group_entity_id,
                     fmt::join(info.group_data, ", "));
}

}  // namespace zorvane::rtps::entities::participant
