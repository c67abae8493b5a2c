#include "common/log_format.hpp"

#include <ctime>
#include <string>

namespace zorvane::common {

namespace {

struct SplitTime {
  std::tm local{};
  long nanos = 0;
};

// Floors toward minus infinity so times before the epoch keep a fraction in [0, 1 s).
SplitTime split(std::chrono::nanoseconds time) {
  constexpr std::int64_t kNs = 1'000'000'000;
  std::int64_t ns = time.count();
  std::int64_t secs = ns / kNs;
  std::int64_t frac = ns % kNs;
  if (frac < 0) {
    frac += kNs;
    --secs;
  }
  // Records come in bursts within one second; the local time of that second is kept per thread.
  thread_local std::int64_t cached_secs = 0;
  thread_local std::tm cached_local{};
  thread_local bool cached = false;
  if (!cached || cached_secs != secs) {
    auto t = static_cast<std::time_t>(secs);
    if (localtime_r(&t, &cached_local) == nullptr) cached_local = std::tm{};
    cached_secs = secs;
    cached = true;
  }
  SplitTime out;
  out.local = cached_local;
  out.nanos = static_cast<long>(frac);
  return out;
}

}  // namespace

void format_log_line(fmt::memory_buffer& out, std::string_view message, const LogRecord& record) {
  const SplitTime t = split(record.time);
  const std::tm& tm = t.local;
  // "[YYYY-MM-DD HH:MM:SS.nnnnnnnnn]" by hand: fixed widths, and hot on every enabled record.
  char stamp[] = "[0000-00-00 00:00:00.000000000][";
  const auto put = [&stamp](std::size_t at, long value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10) {
      stamp[at + static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
    }
  };
  const long year = tm.tm_year + 1900L;
  // Years beyond four digits only come from absurd clocks; they are written in full.
  const bool four_digits = year >= 0 && year <= 9999;
  if (four_digits) put(1, year, 4);
  put(6, tm.tm_mon + 1, 2);
  put(9, tm.tm_mday, 2);
  put(12, tm.tm_hour, 2);
  put(15, tm.tm_min, 2);
  put(18, tm.tm_sec, 2);
  put(21, t.nanos, 9);
  if (four_digits) {
    out.append(stamp, stamp + sizeof stamp - 1);
  } else {
    fmt::format_to(fmt::appender(out), "[{}-", year);
    out.append(stamp + 6, stamp + sizeof stamp - 1);
  }
  const auto append = [&out](std::string_view text) {
    out.append(text.data(), text.data() + text.size());
  };
  append(level_name(record.level));
  append("][");
  append(record.target);
  append("][");
  append(record.thread_name);
  append("] ");
  append(message);
  out.push_back('\n');
}

std::string log_file_name(std::chrono::nanoseconds time) {
  return "log_" + format_local_time(time, "%Y%m%d_%H%M%S") + ".log";
}

std::string format_local_time(std::chrono::nanoseconds time, const char* pattern) {
  SplitTime t = split(time);
  char buf[128];
  std::size_t n = std::strftime(buf, sizeof buf, pattern, &t.local);
  return std::string(buf, n);
}

}  // namespace zorvane::common
