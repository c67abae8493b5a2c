#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "common/log.hpp"

namespace zorvane::common {

// What a line shows besides the message.
struct LogRecord {
  Level level = Level::Info;
  // Module path of the code that logged.
  std::string_view target;
  // Name of the logging thread; "unknown" for an unnamed one.
  std::string_view thread_name;
  // Real time since the Unix epoch; shown as local time.
  std::chrono::nanoseconds time{};
};

// Appends one line to `out`:
// "[%Y-%m-%d %H:%M:%S.nnnnnnnnn][LEVEL][target][thread] message\n", time in local time with
// nine digits of nanoseconds.
void format_log_line(fmt::memory_buffer& out, std::string_view message, const LogRecord& record);

// The log file name for a set-up at `time`: "log_" + local "%Y%m%d_%H%M%S" + ".log".
std::string log_file_name(std::chrono::nanoseconds time);

// The local time `time` formatted with the strftime pattern `pattern` (seconds resolution).
std::string format_local_time(std::chrono::nanoseconds time, const char* pattern);

}  // namespace zorvane::common
