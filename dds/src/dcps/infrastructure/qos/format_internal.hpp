#pragma once

// Pieces of the policies' diagnostic forms that several policies share.

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace zorvane::dcps::infrastructure::qos {

// "[1, 2, 3]": byte lists print as decimal numbers.
inline std::string byte_list(const std::vector<std::uint8_t>& bytes) {
  return fmt::format("[{}]", fmt::join(bytes, ", "));
}

}  // namespace zorvane::dcps::infrastructure::qos
