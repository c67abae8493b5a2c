/*
 * Tests logging from set-up through environment variables to the finished line, along with thread
 * names and the fatal exit. Logging can be set up once per process, so each set-up test runs in a
 * child with its own environment and directory. The child calls init_logging() first, then logs
 * and returns a short report. The parent then checks that report, the exit code, both output
 * streams and the files left in the directory.
 */
#include "common/log.hpp"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

#include "common/child_process.hpp"
#include "common/clock.hpp"
#include "common/log_format.hpp"
#include "common/log_lines.hpp"
#include "common/thread_name.hpp"
#include "fatal.hpp"

namespace zorvane::common {
namespace {

using test_support::ChildResult;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using test_support::run_in_child;
using ::testing::SizeIs;
using test_support::TempDir;

constexpr std::string_view kTarget = "zorvane::common::log_test";

// Logs one record at each level, least severe first.
void log_each_level() {
  ZORVANE_LOG_TRACE(kTarget, "trace {}", 0);
  ZORVANE_LOG_DEBUG(kTarget, "debug {}", 1);
  ZORVANE_LOG_INFO(kTarget, "info {}", 2);
  ZORVANE_LOG_WARN(kTarget, "warn {}", 3);
  ZORVANE_LOG_ERROR(kTarget, "error {}", 4);
}

std::vector<std::string> messages(const std::string& text) { return test_support::log_messages(text); }

std::string only_file_text(const TempDir& dir) {
  auto names = dir.files();
  // With any other number of files this sentence stands in for the file text, and messages() turns
  // it into one malformed line, so the caller's comparison fails and shows the number.
  if (names.size() != 1) return "expected one file, found " + std::to_string(names.size());
  return test_support::read_file(dir.path() / names[0]);
}

TEST(LogSetup, UnsetLogTypeWritesNothingAnywhere) {
  TempDir dir;
  for (const char* type : {"", "verbose", "none"}) {
    // The console level lets everything through in each round, so silence can only come from the
    // log type.
    std::vector<test_support::EnvSetting> env = {{"ZORVANE_CONSOLE_LOG_LEVEL", "trace"}};
    if (*type != '\0') env.emplace_back("ZORVANE_LOG_TYPE", type);
    ChildResult r = run_in_child(env, dir.path(), [] {
      init_logging();
      log_each_level();
      return std::string(log_enabled(Level::Error) ? "enabled" : "disabled");
    });
    EXPECT_EQ(r.exit_code, 0) << type;
    EXPECT_EQ(r.report, "disabled") << type;
    EXPECT_EQ(r.out, "") << type;
    EXPECT_EQ(r.err, "") << type;
  }
  EXPECT_THAT(dir.files(), IsEmpty());
}

TEST(LogSetup, FileOnlyWithWarnThresholdInCapitals) {
  TempDir dir;
  ChildResult r = run_in_child({{"ZORVANE_LOG_TYPE", "FILE"}, {"ZORVANE_FILE_LOG_LEVEL", "Warn"}},
                               dir.path(), [] {
                                 init_logging();
                                 log_each_level();
                                 return std::string();
                               });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  auto names = dir.files();
  ASSERT_THAT(names, SizeIs(1));
  EXPECT_THAT(names[0], MatchesRegex(R"(log_[0-9]{8}_[0-9]{6}\.log)"));
  // The threshold level itself passes: "warn" keeps warn and error. Type and level names are
  // matched without regard to case.
  EXPECT_THAT(messages(only_file_text(dir)), ElementsAre("warn 3", "error 4"));
}

TEST(LogSetup, EachDestinationFiltersOnItsOwnLevel) {
  TempDir dir;
  ChildResult r = run_in_child({{"ZORVANE_LOG_TYPE", "all"},
                                {"ZORVANE_CONSOLE_LOG_LEVEL", "error"},
                                {"ZORVANE_FILE_LOG_LEVEL", "debug"}},
                               dir.path(), [] {
                                 init_logging();
                                 log_each_level();
                                 return std::string(log_enabled(Level::Debug) ? "D" : "-") +
                                        (log_enabled(Level::Trace) ? "T" : "-");
                               });
  EXPECT_EQ(r.exit_code, 0);
  // log_enabled() follows the more open of the two destinations: the file takes debug, so Debug
  // counts as enabled although the console stops at error. Trace passes neither.
  EXPECT_EQ(r.report, "D-");
  EXPECT_THAT(messages(r.out), ElementsAre("error 4"));
  EXPECT_THAT(messages(only_file_text(dir)), ElementsAre("debug 1", "info 2", "warn 3", "error 4"));
}

TEST(LogSetup, UnknownLevelNameMeansInfo) {
  TempDir dir;
  ChildResult r = run_in_child(
      {{"ZORVANE_LOG_TYPE", "Console"}, {"ZORVANE_CONSOLE_LOG_LEVEL", "verbose"}}, dir.path(), [] {
        init_logging();
        log_each_level();
        return std::string();
      });
  // As a level, "verbose" falls back to info without a complaint on stderr; as a log type in the
  // first test, the same word turns logging off.
  EXPECT_THAT(messages(r.out), ElementsAre("info 2", "warn 3", "error 4"));
  EXPECT_EQ(r.err, "");
  EXPECT_THAT(dir.files(), IsEmpty());
}

TEST(LogSetup, LineShowsLevelTargetAndThreadName) {
  TempDir dir;
  ChildResult r = run_in_child({{"ZORVANE_LOG_TYPE", "console"}}, dir.path(), [] {
    init_logging();
    // Each thread is joined before the next one starts, so the order of the two output lines is
    // fixed. The second thread sets no name and shows as "unknown".
    std::thread([] {
      set_thread_name("timer task thread");
      ZORVANE_LOG_WARN("zorvane::utils::timer", "late by {} ms", 12);
    }).join();
    std::thread([] { ZORVANE_LOG_INFO("zorvane::common::log_test", "unnamed"); }).join();
    return std::string();
  });
  EXPECT_THAT(r.out,
              MatchesRegex(R"(\[[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{9}\])"
                           R"(\[WARN\]\[zorvane::utils::timer\]\[timer task thread\] late by 12 ms)"
                           "\n"
                           R"(\[[^]]*\]\[INFO\]\[zorvane::common::log_test\]\[unknown\] unnamed)"
                           "\n"));
}

TEST(LogSetup, SecondSetUpIsRefusedAndKeepsTheFirstLogger) {
  TempDir dir;
  ChildResult r = run_in_child(
      {{"ZORVANE_LOG_TYPE", "console"}, {"ZORVANE_CONSOLE_LOG_LEVEL", "warn"}}, dir.path(), [] {
        init_logging();
        ::setenv("ZORVANE_LOG_TYPE", "all", 1);
        ::setenv("ZORVANE_CONSOLE_LOG_LEVEL", "trace", 1);
        // Had this call taken effect, the new settings would show: a log file would appear and the
        // console would also carry the trace, debug and info records.
        init_logging();
        log_each_level();
        return std::string();
      });
  EXPECT_EQ(r.err,
            "Logger already initialized: attempted to set a logger after the logging system was "
            "already initialized\n");
  EXPECT_THAT(messages(r.out), ElementsAre("warn 3", "error 4"));
  EXPECT_THAT(dir.files(), IsEmpty());
}

// A directory where the log file should be cannot be opened even by root.
void block_log_file_names(const TempDir& dir) {
  const auto now = clock().realtime();
  // The file name holds the time down to the second, so every name from one second ago to 30
  // seconds ahead is blocked, 32 in all. The child has to reach init_logging() within that span,
  // or it finds a free name.
  for (int s = -1; s <= 30; ++s) {
    ::mkdir((dir.path() / log_file_name(now + std::chrono::seconds(s))).c_str(), 0700);
  }
}

TEST(LogSetup, UnopenableFileIsReportedOnceAndTheConsoleGoesOn) {
  TempDir dir;
  block_log_file_names(dir);
  ChildResult r = run_in_child({{"ZORVANE_LOG_TYPE", "all"}}, dir.path(), [] {
    init_logging();
    log_each_level();
    return std::string();
  });
  EXPECT_EQ(r.exit_code, 0);
  // The pattern has to match the whole of stderr and allows one newline at its end, so a second
  // report for a later record would fail here.
  EXPECT_THAT(r.err, MatchesRegex("Cannot open log file log_[0-9_]+\\.log: [^\n]+\n"));
  EXPECT_THAT(messages(r.out), ElementsAre("info 2", "warn 3", "error 4"));

  // With the file as the sole destination nothing is left to write to, yet the process must live
  // on and send its report.
  ChildResult file_only = run_in_child({{"ZORVANE_LOG_TYPE", "file"}}, dir.path(), [] {
    init_logging();
    log_each_level();
    return std::string("alive");
  });
  EXPECT_EQ(file_only.exit_code, 0);
  EXPECT_EQ(file_only.report, "alive");
  EXPECT_EQ(file_only.out, "");
  EXPECT_THAT(file_only.err, MatchesRegex("Cannot open log file [^\n]+\n"));
  // The blocking directories are still in place, so this holds only if files() leaves directories
  // out.
  EXPECT_THAT(dir.files(), IsEmpty());
}

TEST(LogSetup, LinesFromManyThreadsDoNotInterleave) {
  TempDir dir;
  // Being constexpr, both constants can be used in the lambdas below without a capture.
  constexpr int kThreads = 4, kLines = 300;
  run_in_child({{"ZORVANE_LOG_TYPE", "file"}}, dir.path(), [] {
    init_logging();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t] {
        set_thread_name("worker " + std::to_string(t));
        for (int i = 0; i < kLines; ++i)
          ZORVANE_LOG_INFO(kTarget, "{}:{}", t, std::string(40, 'x'));
      });
    }
    for (auto& th : threads) th.join();
    return std::string();
  });
  auto lines = messages(only_file_text(dir));
  ASSERT_THAT(lines, SizeIs(kThreads * kLines));
  // Each message is one thread digit, a colon and forty x. Two lines mixed together would break
  // this pattern or the expected total of 4 * 300 = 1200 lines.
  for (const auto& l : lines) ASSERT_THAT(l, MatchesRegex("[0-3]:x{40}"));
}

TEST(LogSetup, FatalLogsBeforeAborting) {
  TempDir dir;
  ChildResult r = run_in_child({{"ZORVANE_LOG_TYPE", "console"}}, dir.path(), [] {
    init_logging();
    zorvane::fatal("timer map lost");
    return std::string();
  });
  EXPECT_NE(r.exit_code, 0);
  // A fatal message goes out twice: as an ERROR record with the target "zorvane" and as plain text
  // on stderr. The record has to reach stdout before the process ends, so it must not be left in a
  // buffer.
  EXPECT_THAT(r.out, MatchesRegex(R"(\[[^]]*\]\[ERROR\]\[zorvane\]\[unknown\] timer map lost)"
                                  "\n"));
  EXPECT_EQ(r.err, "fatal: timer map lost\n");
}

// Local time depends on the zone, so the golden lines are formatted in a child set to UTC.
TEST(LogFormat, GoldenLinesInUtc) {
  TempDir dir;
  ChildResult r = run_in_child({{"TZ", "UTC"}}, dir.path(), [] {
    ::tzset();
    std::string out;
    const auto emit = [&out](std::chrono::nanoseconds t, Level level, std::string_view thread) {
      fmt::memory_buffer line;
      // The braces in the message show that it is taken as finished text and not expanded as a
      // format string.
      format_log_line(line, "message {not a format}", LogRecord{level, "a::b", thread, t});
      out.append(line.data(), line.size());
    };
    emit(std::chrono::nanoseconds(1'700'000'000'123'456'789), Level::Warn, "timer task thread");
    // One nanosecond before the epoch: seconds have to be rounded down, to -1 with a fraction of
    // 999999999. Rounding toward zero would give second 0 and a negative fraction.
    emit(std::chrono::nanoseconds(-1), Level::Trace, "unknown");
    // Seven nanoseconds check that the fraction is filled with zeros to nine digits.
    emit(std::chrono::nanoseconds(1'700'000'000'000'000'007), Level::Error, "");
    // The file name drops the fraction without rounding: 20.999999999 seconds still gives 20.
    out += log_file_name(std::chrono::nanoseconds(1'700'000'000'999'999'999));
    return out;
  });
  EXPECT_EQ(r.report,
            "[2023-11-14 22:13:20.123456789][WARN][a::b][timer task thread] message {not a "
            "format}\n"
            "[1969-12-31 23:59:59.999999999][TRACE][a::b][unknown] message {not a format}\n"
            "[2023-11-14 22:13:20.000000007][ERROR][a::b][] message {not a format}\n"
            "log_20231114_221320.log");
}

TEST(ThreadName, FullNameKeptKernelGetsFifteenBytes) {
  std::string seen_before, seen_after;
  char kernel[32] = {};
  std::thread([&] {
    seen_before = current_thread_name();
    set_thread_name("liveliness_monitor of participant 7");
    seen_after = current_thread_name();
    pthread_getname_np(pthread_self(), kernel, sizeof kernel);
  }).join();
  EXPECT_EQ(seen_before, "unknown");
  EXPECT_EQ(seen_after, "liveliness_monitor of participant 7");
  // Linux gives a thread name 16 bytes with its closing zero, so 15 characters remain there, while
  // current_thread_name() returns the full text.
  EXPECT_STREQ(kernel, "liveliness_moni");
}

}  // namespace
}  // namespace zorvane::common
