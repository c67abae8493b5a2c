/*
 * Splits log text back into fields so that tests can compare them. The text is cut at each
 * newline, four bracketed fields are taken off the front of a line, and what follows one blank is
 * the message. A line that fails is kept with a marked message, so bad output shows up in a
 * comparison.
 */
#include "common/log_lines.hpp"

namespace zorvane::test_support {

namespace {

// Takes "[field]" off the front of `rest`.
std::optional<std::string> bracketed(std::string_view& rest) {
  if (rest.empty() || rest[0] != '[') return std::nullopt;
  const auto close = rest.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  std::string field(rest.substr(1, close - 1));
  rest.remove_prefix(close + 1);
  return field;
}

bool time_shaped(std::string_view time) {
  constexpr std::string_view kShape = "dddd-dd-dd dd:dd:dd.ddddddddd";
  if (time.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = time[i] >= '0' && time[i] <= '9';
    // Each 'd' of the shape needs a digit, other characters must match exactly. Ranges are not
    // checked: month 99 passes.
    if (kShape[i] == 'd' ? !digit : time[i] != kShape[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<LogLine> parse_log_line(std::string_view line) {
  LogLine out;
  auto time = bracketed(line);
  auto level = bracketed(line);
  auto target = bracketed(line);
  auto thread = bracketed(line);
  // A failed call leaves `line` unchanged, so the later ones fail at the same place and one test
  // covers all four.
  if (!time || !level || !target || !thread || !time_shaped(*time)) return std::nullopt;
  if (line.empty() || line[0] != ' ') return std::nullopt;
  out.time = *time;
  out.level = *level;
  out.target = *target;
  out.thread = *thread;
  out.message = std::string(line.substr(1));
  return out;
}

std::vector<LogLine> parse_log_text(std::string_view text) {
  std::vector<LogLine> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // An unfinished last line is malformed even when its fields are whole.
    auto parsed = end == std::string_view::npos ? std::nullopt : parse_log_line(line);
    if (!parsed) {
      parsed = LogLine{};
      parsed->message = "malformed: " + std::string(line);
    }
    lines.push_back(std::move(*parsed));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::vector<std::string> log_messages(std::string_view text) {
  std::vector<std::string> messages;
  for (auto& line : parse_log_text(text)) messages.push_back(std::move(line.message));
  return messages;
}

}  // namespace zorvane::test_support
