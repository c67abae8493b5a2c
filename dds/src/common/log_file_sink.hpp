#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include <spdlog/sinks/base_sink.h>

#include <tl/expected.hpp>

namespace zorvane::common {

// A log file opened for appending (created 0666 before the umask when missing) and kept open
// for the life of the sink. Every line is flushed, so a fatal abort loses nothing. Write
// failures are dropped, never thrown.
class LogFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  // Fails with the system's description of why the file cannot be opened.
  static tl::expected<std::shared_ptr<LogFileSink>, std::string> open(const std::string& path);
  ~LogFileSink() override;

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override;

 private:
  explicit LogFileSink(std::FILE* file) : file_(file) {}
  std::FILE* file_;
};

}  // namespace zorvane::common
