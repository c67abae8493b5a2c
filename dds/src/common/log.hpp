#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include <fmt/core.h>

namespace zorvane::common {

// Severity of a record, least severe first. A destination lets a record through when the
// record's level is at least its threshold.
enum class Level : std::uint8_t { Trace = 0, Debug = 1, Info = 2, Warn = 3, Error = 4 };

// The level name as it appears in log lines: "TRACE", "DEBUG", "INFO", "WARN", "ERROR".
std::string_view level_name(Level level);

namespace log_detail {

// The least severe level any installed destination accepts; above Error while no logger is
// installed, so every check fails.
inline constexpr int kLevelOff = 5;
extern std::atomic<int> g_threshold;

// Formats and hands the record to the installed logger. Never throws; failures to format or
// write are swallowed here so they never reach the code that logged.
void vlog(Level level, std::string_view target, fmt::string_view format,
          fmt::format_args args) noexcept;

template <class... Args>
void log(Level level, std::string_view target, fmt::format_string<Args...> format,
         Args&&... args) noexcept {
  vlog(level, target, format, fmt::make_format_args(args...));
}

}  // namespace log_detail

// True when some destination would write a record of `level`. One relaxed load: callers check
// it before formatting anything, which the macros below do.
inline bool log_enabled(Level level) {
  return static_cast<int>(level) >= log_detail::g_threshold.load(std::memory_order_relaxed);
}

// Sets up the process logger once from ZORVANE_LOG_TYPE ("console", "file", "all", "none";
// default none), ZORVANE_CONSOLE_LOG_LEVEL and ZORVANE_FILE_LOG_LEVEL ("trace" to "error";
// default info), letters in any case. The file is "log_%Y%m%d_%H%M%S.log" (local time of the
// call) in the working directory, opened for appending. A log file that cannot be opened is
// reported once on stderr and the other destination goes on. A logger already installed is
// kept and the refusal goes to stderr. Never ends the process.
void init_logging();

// Writes an already formatted message; no-op when the level is disabled. Callable from any
// thread, never throws.
void log_message(Level level, std::string_view target, std::string_view message) noexcept;

}  // namespace zorvane::common

// `target` is the module path of the caller ("zorvane::rtps::logic::sedp_logic"); the rest is
// a fmt format string checked at compile time and its arguments, evaluated only when enabled.
#define ZORVANE_LOG(level, target, ...)                                   \
  do {                                                                    \
    if (::zorvane::common::log_enabled(level)) {                          \
      ::zorvane::common::log_detail::log((level), (target), __VA_ARGS__); \
    }                                                                     \
  } while (0)

#define ZORVANE_LOG_TRACE(target, ...) \
  ZORVANE_LOG(::zorvane::common::Level::Trace, target, __VA_ARGS__)
#define ZORVANE_LOG_DEBUG(target, ...) \
  ZORVANE_LOG(::zorvane::common::Level::Debug, target, __VA_ARGS__)
#define ZORVANE_LOG_INFO(target, ...) \
  ZORVANE_LOG(::zorvane::common::Level::Info, target, __VA_ARGS__)
#define ZORVANE_LOG_WARN(target, ...) \
  ZORVANE_LOG(::zorvane::common::Level::Warn, target, __VA_ARGS__)
#define ZORVANE_LOG_ERROR(target, ...) \
  ZORVANE_LOG(::zorvane::common::Level::Error, target, __VA_ARGS__)
