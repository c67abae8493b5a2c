#pragma once

#include <cstdint>

#include "types/guid_prefix.hpp"

namespace zorvane::types {

// The prefix layout from its three inputs: `t` is nanoseconds since the Unix epoch (0 before
// it).
GuidPrefix make_guid_prefix(unsigned __int128 t, std::uint32_t pid, std::uint64_t stack_address);

}  // namespace zorvane::types
