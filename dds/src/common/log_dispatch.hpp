#pragma once

// The process logger behind the facade of log.hpp: a root that formats each record once and
// offers the line to its destinations. Only set-up code and benchmarks include this header.

#include <memory>
#include <string_view>
#include <vector>

#include <spdlog/sinks/sink.h>

#include "common/log.hpp"

namespace zorvane::common {

// One destination and the least severe level it writes.
struct LogBranch {
  Level threshold = Level::Info;
  std::shared_ptr<spdlog::sinks::sink> sink;
};

// Installs the process logger made of `branches`, in order. The logger is never replaced nor
// removed: answers false, changing nothing, when one is already installed. Thread-safe.
bool install_logger(std::vector<LogBranch> branches);

// True once a logger is installed.
bool logger_installed();

namespace log_detail {

// Offers one record to every branch of the installed logger; nothing without one. Each sink
// serialises its own writes; write failures stay here.
void dispatch(Level level, std::string_view target, std::string_view message) noexcept;

}  // namespace log_detail

}  // namespace zorvane::common
