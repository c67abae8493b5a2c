/*
 * Turns a log call into message text and passes it to dispatch. vlog checks no level itself
 * because the macros do so first, while log_message tests log_enabled on its own.
 */
#include "common/log.hpp"

#include <fmt/format.h>

#include "common/log_dispatch.hpp"

namespace zorvane::common {

namespace log_detail {

// Constant-initialised, so static constructors in other files already find logging closed.
std::atomic<int> g_threshold{kLevelOff};

void vlog(Level level, std::string_view target, fmt::string_view format,
          fmt::format_args args) noexcept {
  try {
    fmt::memory_buffer message;
    fmt::vformat_to(fmt::appender(message), format, args);
    // The view points into `message`; dispatch copies the text into its own line before returning.
    dispatch(level, target, std::string_view(message.data(), message.size()));
  } catch (...) {
    // A record that cannot be formatted (out of memory) is dropped.
  }
}

}  // namespace log_detail

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Trace:
      return "TRACE";
    case Level::Debug:
      return "DEBUG";
    case Level::Info:
      return "INFO";
    case Level::Warn:
      return "WARN";
    case Level::Error:
      return "ERROR";
  }
  // Reached only by a value cast from outside the enumerators.
  return "ERROR";
}

void log_message(Level level, std::string_view target, std::string_view message) noexcept {
  if (log_enabled(level)) log_detail::dispatch(level, target, message);
}

}  // namespace zorvane::common
