/*
 * Names bits greedily in table order, tracking those still unnamed.
 */
#include "infrastructure/flag_set.hpp"

#include <fmt/format.h>

namespace zorvane::infrastructure {

std::string flags_text(std::uint32_t value, std::span<const FlagName> table) {
  if (value == 0) return "0x0";
  std::string out;
  auto append = [&](std::string_view part) {
    if (!out.empty()) out += " | ";
    out += part;
  };
  std::uint32_t remaining = value;
  for (const FlagName& entry : table) {
    // Matching uses the full value, so overlapping entries can both show: with A=1 and AB=3, value
    // 3 gives "A | AB".
    if ((entry.bits & value) == entry.bits && (entry.bits & remaining) != 0) {
      append(entry.name);
      remaining &= ~entry.bits;
    }
  }
  if (remaining != 0) append(fmt::format("0x{:x}", remaining));
  return out;
}

}  // namespace zorvane::infrastructure
