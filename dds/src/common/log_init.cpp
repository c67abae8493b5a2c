#include <cstdio>
#include <optional>
#include <string>

#include <spdlog/sinks/stdout_sinks.h>

#include "common/clock.hpp"
#include "common/env_access.hpp"
#include "common/log.hpp"
#include "common/log_dispatch.hpp"
#include "common/log_file_sink.hpp"
#include "common/log_format.hpp"
#include "common/text_parse.hpp"

namespace zorvane::common {

namespace {

enum class LogType { Console, File, All, None };

// Unset, non-UTF-8 and unknown texts all mean the default, silently.
LogType read_log_type() {
  auto text = read_env("ZORVANE_LOG_TYPE");
  if (!text) return LogType::None;
  const std::string lowered = ascii_lower(*text);
  if (lowered == "console") return LogType::Console;
  if (lowered == "file") return LogType::File;
  if (lowered == "all") return LogType::All;
  return LogType::None;
}

Level read_level(std::string_view variable) {
  auto text = read_env(variable);
  if (!text) return Level::Info;
  const std::string lowered = ascii_lower(*text);
  if (lowered == "trace") return Level::Trace;
  if (lowered == "debug") return Level::Debug;
  if (lowered == "info") return Level::Info;
  if (lowered == "warn") return Level::Warn;
  if (lowered == "error") return Level::Error;
  return Level::Info;
}

void report_already_initialized() {
  std::fputs(
      "Logger already initialized: attempted to set a logger after the logging system was "
      "already initialized\n",
      stderr);
}

// The file branch, or nothing (reported on stderr) when the file cannot be opened: logging
// goes on without it rather than ending the process.
std::optional<LogBranch> file_branch(const std::string& name) {
  const Level threshold = read_level("ZORVANE_FILE_LOG_LEVEL");
  auto sink = LogFileSink::open(name);
  if (!sink) {
    std::fprintf(stderr, "Cannot open log file %s: %s; logging goes on without it\n", name.c_str(),
                 sink.error().c_str());
    return std::nullopt;
  }
  return LogBranch{threshold, std::move(*sink)};
}

}  // namespace

void init_logging() {
  if (read_log_type() == LogType::None) return;
  // Checked before the file is opened, so a refused second set-up leaves no stray file.
  if (logger_installed()) {
    report_already_initialized();
    return;
  }
  const std::string file_name = log_file_name(clock().realtime());
  LogBranch console{read_level("ZORVANE_CONSOLE_LOG_LEVEL"),
                    std::make_shared<spdlog::sinks::stdout_sink_mt>()};

  std::vector<LogBranch> branches;
  // Read again: the variable may have changed meanwhile, and the second answer decides.
  switch (read_log_type()) {
    case LogType::Console:
      branches.push_back(std::move(console));
      break;
    case LogType::File:
      if (auto file = file_branch(file_name)) branches.push_back(std::move(*file));
      break;
    case LogType::All:
      branches.push_back(std::move(console));
      if (auto file = file_branch(file_name)) branches.push_back(std::move(*file));
      break;
    case LogType::None:
      break;
  }
  if (!install_logger(std::move(branches))) report_already_initialized();
}

}  // namespace zorvane::common
