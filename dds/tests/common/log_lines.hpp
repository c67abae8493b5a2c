#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::test_support {

// One log line split into its fields: "[time][level][target][thread] message".
struct LogLine {
  std::string time;  // "YYYY-MM-DD HH:MM:SS.nnnnnnnnn"
  std::string level;
  std::string target;
  std::string thread;
  std::string message;
};

// Nothing when the line (without its "\n") breaks the format: a time that is not
// "dddd-dd-dd dd:dd:dd.ddddddddd", a missing bracket or the blank before the message.
std::optional<LogLine> parse_log_line(std::string_view line);

// Every line of a log text; a text not ending in "\n" or a malformed line gives a line whose
// message starts with "malformed: ".
std::vector<LogLine> parse_log_text(std::string_view text);

// The messages of a log text, in order ("malformed: ..." for bad lines).
std::vector<std::string> log_messages(std::string_view text);

}  // namespace zorvane::test_support
