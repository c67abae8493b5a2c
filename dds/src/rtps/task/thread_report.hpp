#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::rtps::task {

// One line of the thread-monitoring report.
struct ThreadReportLine {
  std::uint32_t tid = 0;
  std::string name;
  std::string state = "unknown";
  std::string cpu = "unknown";
};

// The report's pieces, each from the text of one /proc file (absent when it could not be
// read), so they can be checked without the files.
// The name from "comm": trimmed; "thread_<tid>" when unreadable, empty or "zorvane".
std::string thread_name_from_comm(std::optional<std::string_view> comm, std::uint32_t tid);
// The state from "status": of the first "State:" line, the second and third words ("S
// (sleeping)"), or the second alone; "unknown" otherwise.
std::string thread_state_from_status(std::optional<std::string_view> status);
// The CPU time from "stat": utime "+" stime in clock ticks (fields 14 and 15, counted after the
// command name's closing parenthesis); "unknown" when either is missing or not a number.
std::string thread_cpu_from_stat(std::optional<std::string_view> stat);
// The thread count of the process's "status" ("Threads:" line), when it can be read.
std::optional<std::uint32_t> thread_count_from_status(std::optional<std::string_view> status);

// One report block without its final newline: the header "[<UTC time, ms>]: Total number of
// threads currently running in this process: <n>", then each line indented by eighteen spaces.
// Without lines but with `fallback_count` (the process status's count), that count and one
// "Total <n> threads running (failed to collect details)" line.
std::string format_thread_report(std::chrono::nanoseconds utc_since_epoch,
                                 const std::vector<ThreadReportLine>& lines,
                                 std::optional<std::uint32_t> fallback_count);

// Lists the process's threads from /proc/self/task (names from the thread registry first) and
// appends one block to `log_path`, creating the file with mode 0644 (a symbolic link there is
// refused); failures are logged under
// "zorvane::rtps::task::thread_monitor" and nothing is written.
void append_thread_report(const std::string& log_path);

}  // namespace zorvane::rtps::task
