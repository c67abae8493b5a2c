#pragma once

#include <string_view>

namespace zorvane {

// Ends the process for a fault that must not happen: the text is logged at error and
// written to stderr, then the process aborts. Never returns.
[[noreturn]] void fatal(std::string_view text);

}  // namespace zorvane
