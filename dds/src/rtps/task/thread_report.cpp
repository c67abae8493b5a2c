/*
 * Builds a text block about the process's threads from /proc and appends it to a log file.
 * `append_thread_report` drives it: `collect_threads` walks /proc/self/task and passes the text of
 * each file to small parsers, `format_thread_report` lays out the block, and a write loop stores
 * it. A thread can exit between being listed and being read, so an unreadable file travels as an
 * empty optional, which the parsers turn into "unknown" or a substitute name.
 */
#include "rtps/task/thread_report.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "common/clock.hpp"
#include "common/log.hpp"
#include "common/text_parse.hpp"
#include "utils/threads/thread_registry.hpp"

namespace zorvane::rtps::task {
namespace {

constexpr std::string_view kReportTarget = "zorvane::rtps::task::thread_monitor";
constexpr std::string_view kIndent = "                  ";  // eighteen spaces

std::string_view trim_blanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\v\f");
  // Blank text must leave here, since `substr` throws when its start lies beyond the end. For
  // "rx\n" the bounds are 0 and 1, giving a length of 2.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\v\f");
  return text.substr(first, last - first + 1);
}

// The words are views into `text`, which must outlive them. Runs of blanks count as one separator,
// so "State:\tS (sleeping)" gives three words.
std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    const std::size_t start = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    // Trailing blanks leave `i` equal to `start`; without this test they would add an empty word.
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// The first line of `text` that begins with `key`, without its "\r".
std::optional<std::string_view> line_starting_with(std::string_view text, std::string_view key) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with(key)) return line;
    // The last line has no '\n' and has just been tested. Going on would compute npos + 1, which
    // wraps to 0, and the loop would never end.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return std::nullopt;
}

// Reads to the end of the stream instead of asking for a size, because /proc files report a size
// of 0. An empty file gives an empty string, not an empty optional.
std::optional<std::string> read_small_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(out).str();
}

std::string utc_timestamp(std::chrono::nanoseconds since_epoch) {
  // Rounding down keeps the milliseconds between 0 and 999 even before the epoch: -1 ms becomes
  // second -1 plus 999 ms.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch - seconds);
  const std::time_t t = static_cast<std::time_t>(seconds.count());
  std::tm tm{};
  gmtime_r(&t, &tm);
  // `tm_year` counts from 1900 and `tm_mon` from 0, hence the two corrections.
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis.count());
}

std::vector<ThreadReportLine> collect_threads() {
  std::vector<ThreadReportLine> lines;
  std::error_code error;
  std::filesystem::directory_iterator it("/proc/self/task", error);
  // An empty list makes `append_thread_report` fall back to the bare thread count.
  if (error) return lines;
  for (const auto& entry : it) {
    const std::string file = entry.path().filename().string();
    const auto tid = common::parse_decimal<std::uint32_t>(file);
    if (!tid) continue;
    const std::string base = "/proc/self/task/" + file;
    ThreadReportLine line;
    line.tid = *tid;
    // The registry is asked first because the kernel keeps at most 15 characters in comm, too few
    // for a name such as "stream_unicast_listening".
    if (auto registered = utils::threads::ThreadRegistry::name_of(static_cast<pid_t>(*tid))) {
      line.name = std::move(*registered);
    } else {
      const auto comm = read_small_file(base + "/comm");
      line.name =
          thread_name_from_comm(comm ? std::optional<std::string_view>(*comm) : std::nullopt, *tid);
    }
    const auto status = read_small_file(base + "/status");
    line.state =
        thread_state_from_status(status ? std::optional<std::string_view>(*status) : std::nullopt);
    const auto stat = read_small_file(base + "/stat");
    line.cpu = thread_cpu_from_stat(stat ? std::optional<std::string_view>(*stat) : std::nullopt);
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace

std::string thread_name_from_comm(std::optional<std::string_view> comm, std::uint32_t tid) {
  if (comm) {
    const std::string_view name = trim_blanks(*comm);
    // With tid 4711, "zorvane\n" leads to "thread_4711", while "rx_loop\n" gives "rx_loop".
    if (!name.empty() && name != "zorvane") return std::string(name);
  }
  return fmt::format("thread_{}", tid);
}

std::string thread_state_from_status(std::optional<std::string_view> status) {
  if (!status) return "unknown";
  const auto line = line_starting_with(*status, "State:");
  if (!line) return "unknown";
  const auto words = split_words(*line);
  // The first word is the "State:" label itself, so "State:\tS (sleeping)" yields "S (sleeping)".
  if (words.size() >= 3) return fmt::format("{} {}", words[1], words[2]);
  if (words.size() == 2) return std::string(words[1]);
  return "unknown";
}

std::string thread_cpu_from_stat(std::optional<std::string_view> stat) {
  if (!stat) return "unknown";
  // The command name sits in parentheses and may contain blanks and parentheses of its own, as in
  // "12 (a) b) S 1". Only the last ')' surely ends it; cutting at an earlier one would shift the
  // fields.
  const auto close = stat->rfind(')');
  if (close == std::string_view::npos) return "unknown";
  // After the name come field 3 (state) onwards: utime is field 14, stime field 15.
  const auto fields = split_words(stat->substr(close + 1));
  // Field n is at index n - 3 here, so utime (14) is at 11 and stime (15) at 12, which takes at
  // least 13 words. Values of 120 and 30 give "120+30".
  if (fields.size() < 13) return "unknown";
  const auto utime = common::parse_decimal<std::uint64_t>(fields[11]);
  const auto stime = common::parse_decimal<std::uint64_t>(fields[12]);
  if (!utime || !stime) return "unknown";
  return fmt::format("{}+{}", *utime, *stime);
}

std::optional<std::uint32_t> thread_count_from_status(std::optional<std::string_view> status) {
  if (!status) return std::nullopt;
  const auto line = line_starting_with(*status, "Threads:");
  if (!line) return std::nullopt;
  const auto words = split_words(*line);
  // "Threads:\t7" splits into the label and "7"; a label alone has no count to parse.
  if (words.size() < 2) return std::nullopt;
  const auto count = common::parse_decimal<std::uint32_t>(words[1]);
  if (!count) return std::nullopt;
  return *count;
}

std::string format_thread_report(std::chrono::nanoseconds utc_since_epoch,
                                 const std::vector<ThreadReportLine>& lines,
                                 std::optional<std::uint32_t> fallback_count) {
  std::uint32_t count = static_cast<std::uint32_t>(lines.size());
  std::vector<std::string> body;
  for (const ThreadReportLine& line : lines) {
    body.push_back(fmt::format("TID: {}, Name: '{}', State: {}, CPU: {}", line.tid, line.name,
                               line.state, line.cpu));
  }
  // The fallback counts only when there are no lines. With no lines and a fallback of 12 the
  // header says 12; with neither it says 0 and no detail line follows.
  if (lines.empty() && fallback_count) {
    count = *fallback_count;
    body.push_back(fmt::format("Total {} threads running (failed to collect details)", count));
  }
  std::string text =
      fmt::format("[{}]: Total number of threads currently running in this process: {}",
                  utc_timestamp(utc_since_epoch), count);
  // The newline goes in front of each line, so the block ends without one and the caller adds it.
  for (const std::string& line : body) {
    text += '\n';
    text += kIndent;
    text += line;
  }
  return text;
}

void append_thread_report(const std::string& log_path) {
  const std::vector<ThreadReportLine> lines = collect_threads();
  std::optional<std::uint32_t> fallback;
  if (lines.empty()) {
    const auto status = read_small_file("/proc/self/status");
    fallback =
        thread_count_from_status(status ? std::optional<std::string_view>(*status) : std::nullopt);
  }
  // The whole block, with its final newline, is built before the file is opened, so it can go out
  // in one appending write.
  std::string text = format_thread_report(common::clock().realtime(), lines, fallback);
  text += '\n';

  // Not world-writable, and never through a planted symbolic link.
  const int fd =
      ::open(log_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    ZORVANE_LOG_ERROR(kReportTarget, "Failed to open thread monitoring log file '{}': {}", log_path,
                      std::strerror(errno));
    return;
  }
  std::string_view rest = text;
  while (!rest.empty()) {
    // `write` may take only part of the block, so `rest` shrinks by the returned count until it is
    // empty. An interrupted call is repeated with the same `rest`; any other error abandons what
    // is left and goes on to the close.
    const ssize_t written = ::write(fd, rest.data(), rest.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      ZORVANE_LOG_ERROR(kReportTarget, "Failed to write to thread monitoring log file: {}",
                        std::strerror(errno));
      break;
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  ::close(fd);
}

}  // namespace zorvane::rtps::task
