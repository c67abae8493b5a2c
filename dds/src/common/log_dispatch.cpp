#include "common/log_dispatch.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>

#include <spdlog/details/log_msg.h>
#include <spdlog/formatter.h>

#include "common/clock.hpp"
#include "common/log_format.hpp"
#include "common/thread_name.hpp"

namespace zorvane::common {

namespace {

// Lines are formatted once by format_log_line; sinks write them as they are.
class PassThroughFormatter final : public spdlog::formatter {
 public:
  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
    dest.append(msg.payload.begin(), msg.payload.end());
  }
  std::unique_ptr<spdlog::formatter> clone() const override {
    return std::make_unique<PassThroughFormatter>();
  }
};

spdlog::level::level_enum to_spdlog(Level level) {
  switch (level) {
    case Level::Trace:
      return spdlog::level::trace;
    case Level::Debug:
      return spdlog::level::debug;
    case Level::Info:
      return spdlog::level::info;
    case Level::Warn:
      return spdlog::level::warn;
    case Level::Error:
      return spdlog::level::err;
  }
  return spdlog::level::err;
}

struct Logger {
  std::vector<LogBranch> branches;
};

// Set once and leaked on purpose: records may be logged until the very end of the process.
std::atomic<Logger*> g_logger{nullptr};
std::mutex g_install_mutex;

}  // namespace

bool install_logger(std::vector<LogBranch> branches) {
  std::lock_guard lock(g_install_mutex);
  if (g_logger.load(std::memory_order_acquire) != nullptr) return false;
  int threshold = log_detail::kLevelOff;
  for (auto& b : branches) {
    b.sink->set_level(to_spdlog(b.threshold));
    b.sink->set_formatter(std::make_unique<PassThroughFormatter>());
    threshold = std::min(threshold, static_cast<int>(b.threshold));
  }
  g_logger.store(new Logger{std::move(branches)}, std::memory_order_release);
  // The threshold opens only once the logger it guards is visible.
  log_detail::g_threshold.store(threshold, std::memory_order_release);
  return true;
}

bool logger_installed() { return g_logger.load(std::memory_order_acquire) != nullptr; }

namespace log_detail {

void dispatch(Level level, std::string_view target, std::string_view message) noexcept {
  const Logger* logger = g_logger.load(std::memory_order_acquire);
  if (logger == nullptr) return;
  try {
    const auto spd_level = to_spdlog(level);
    fmt::memory_buffer line;
    format_log_line(line, message,
                    LogRecord{level, target, current_thread_name(), clock().realtime()});
    const spdlog::details::log_msg msg(spdlog::log_clock::time_point{}, spdlog::source_loc{},
                                       spdlog::string_view_t(target.data(), target.size()),
                                       spd_level, spdlog::string_view_t(line.data(), line.size()));
    for (const auto& branch : logger->branches) {
      if (!branch.sink->should_log(spd_level)) continue;
      try {
        branch.sink->log(msg);
      } catch (...) {
        // A destination that fails to write (full disk, closed console) loses the line.
      }
    }
  } catch (...) {
  }
}

}  // namespace log_detail

}  // namespace zorvane::common
