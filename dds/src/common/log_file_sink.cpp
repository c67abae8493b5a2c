/*
 * Appends spdlog records to a C stream owned by the sink, with base_sink holding its mutex around
 * writes and flushes.
 */
#include "common/log_file_sink.hpp"

#include <cerrno>
#include <cstring>

namespace zorvane::common {

tl::expected<std::shared_ptr<LogFileSink>, std::string> LogFileSink::open(const std::string& path) {
  // "e": the descriptor does not leak into programs the process starts.
  std::FILE* file = std::fopen(path.c_str(), "ae");
  if (file == nullptr) return tl::unexpected(std::string(std::strerror(errno)));
  // std::make_shared cannot reach the private constructor.
  return std::shared_ptr<LogFileSink>(new LogFileSink(file));
}

LogFileSink::~LogFileSink() { std::fclose(file_); }

void LogFileSink::sink_it_(const spdlog::details::log_msg& msg) {
  spdlog::memory_buf_t line;
  // The formatter set by install_logger copies the payload, which already ends in a newline.
  formatter_->format(msg, line);
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fflush(file_);
}

void LogFileSink::flush_() { std::fflush(file_); }

}  // namespace zorvane::common
