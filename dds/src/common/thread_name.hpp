#pragma once

#include <string_view>

namespace zorvane::common {

// Names the calling thread. The full name is kept for log lines and the thread monitor; the
// kernel gets only its first 15 bytes, all it keeps.
void set_thread_name(std::string_view name);

// The calling thread's name as last set, or "unknown" for a thread never named. The view stays
// valid until the thread is renamed or ends.
std::string_view current_thread_name();

}  // namespace zorvane::common
