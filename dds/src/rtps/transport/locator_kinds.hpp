#pragma once

#include <cstdint>
#include <string_view>

#include "rtps/transport/io_error.hpp"

namespace zorvane::rtps::transport {

// How a transport names a locator kind it refuses: "UDP" (1, 2), "TCP" (4, 8), "SHM" (16),
// "UNKNOWN" (anything else).
std::string_view locator_kind_name(std::int32_t kind);

// The refusal of a locator kind: `Unsupported` with the kind's name alone. Callers that try
// several locators skip it and go on with the next.
IoError unsupported_locator_kind(std::int32_t kind);

}  // namespace zorvane::rtps::transport
