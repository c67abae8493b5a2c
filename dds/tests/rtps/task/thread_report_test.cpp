/*
 * Checks the thread report from its parts up to the monitor that schedules it. Pure functions turn
 * the text of proc files into names, states and CPU figures, and a formatter lays them out as one
 * block. Appending to a file adds the listing of live threads, with names taken from the thread
 * registry, and the rules for opening the log. The monitor reads its settings from the
 * environment, so its tests set the variables before making one. Registry and timer handlers are
 * shared by participant prefix, and a test that starts a timer thread has to end it.
 */
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "common/child_process.hpp"
#include "common/log.hpp"
#include "common/log_lines.hpp"
#include "common/scoped_env_override.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/task/thread_monitor.hpp"
#include "rtps/task/thread_report.hpp"
#include "utils/threads/internal_thread.hpp"
#include "utils/threads/thread_registry.hpp"
#include "utils/timer/timer_handler.hpp"

namespace zorvane::rtps::task {
namespace {

// Missing, blank or unparsable text gives a fallback value and not a failure, as a thread can end
// while its files are being read.
TEST(ThreadReport, NamesStatesAndCpuFromProcTexts) {
  EXPECT_EQ(thread_name_from_comm("worker\n", 7), "worker");
  EXPECT_EQ(thread_name_from_comm("  \n", 7), "thread_7");
  // The name `zorvane` counts as no name at all, so the thread is listed by its id like a nameless
  // one.
  EXPECT_EQ(thread_name_from_comm("zorvane\n", 8), "thread_8");
  EXPECT_EQ(thread_name_from_comm(std::nullopt, 9), "thread_9");

  // The value is cut at the line's end, including a carriage return, and the blanks around it go
  // too.
  EXPECT_EQ(thread_state_from_status("Name:\tx\r\nState:\tS (sleeping)\r\nTgid:\t1\n"),
            "S (sleeping)");
  EXPECT_EQ(thread_state_from_status("State:\tR\n"), "R");
  EXPECT_EQ(thread_state_from_status("State:\n"), "unknown");
  EXPECT_EQ(thread_state_from_status("Name: x\n"), "unknown");
  EXPECT_EQ(thread_state_from_status(std::nullopt), "unknown");

  // A command name with blanks and parentheses does not shift the fields after it.
  const std::string stat = "42 (my (odd) thread) S 1 42 42 0 -1 4194368 10 0 0 0 17 5 0 0 20 0";
  // Counting starts after the last closing parenthesis: with `S` as field 0, user time is field 11
  // and system time field 12, here 17 and 5.
  EXPECT_EQ(thread_cpu_from_stat(stat), "17+5");
  // Here field 11 is `x`, not a number, so the whole value is unknown even though the 5 after it
  // could be read.
  EXPECT_EQ(thread_cpu_from_stat("42 (x) S 1 2 3 4 5 6 7 8 9 10 x 5"), "unknown");
  EXPECT_EQ(thread_cpu_from_stat("42 (x) S 1 2"), "unknown");
  EXPECT_EQ(thread_cpu_from_stat(std::nullopt), "unknown");

  EXPECT_EQ(thread_count_from_status("Name: a\nThreads:\t12\n"), 12u);
  // An unreadable count is reported as absent and not as 0, so a caller can tell the two apart.
  EXPECT_EQ(thread_count_from_status("Threads: many\n"), std::nullopt);
}

// Covers the three forms of a block: details at hand, only a count, and neither. The formatted
// text has no newline at its end; appending to the file adds that.
TEST(ThreadReport, BlockLayout) {
  // 2026-01-05T14:03:07.123Z
  const auto at = std::chrono::seconds(1767621787) + std::chrono::milliseconds(123);
  const std::string indent(18, ' ');
  // Without a separate count the total is the number of entries, 2. The second entry sets only id
  // and name, so its state and CPU fall back to unknown.
  EXPECT_EQ(format_thread_report(
                at, {{5, "main", "S (sleeping)", "1+2"}, {6, "sending task thread"}}, std::nullopt),
            "[2026-01-05T14:03:07.123Z]: Total number of threads currently running in this "
            "process: 2\n" +
                indent + "TID: 5, Name: 'main', State: S (sleeping), CPU: 1+2\n" + indent +
                "TID: 6, Name: 'sending task thread', State: unknown, CPU: unknown");
  // With no details the given count of 4 serves as the total, and a second line says that the
  // details are lacking.
  EXPECT_EQ(format_thread_report(at, {}, 4u),
            "[2026-01-05T14:03:07.123Z]: Total number of threads currently running in this "
            "process: 4\n" +
                indent + "Total 4 threads running (failed to collect details)");
  // With neither there is only the header, with a total of 0.
  EXPECT_EQ(format_thread_report(at, {}, std::nullopt),
            "[2026-01-05T14:03:07.123Z]: Total number of threads currently running in this "
            "process: 0");
}

TEST(ThreadReport, AppendsOneBlockListingRegisteredNames) {
  zorvane::test_support::TempDir dir;
  const auto path = (dir.path() / "threads.log").string();
  const types::GuidPrefix prefix{{0x7a, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
  std::string report;
  {
    // A registered thread is listed under its full name, beyond the kernel's 15 bytes.
    utils::threads::ThreadAttributes attributes;
    attributes.name = "a rather long thread name";
    attributes.monitor_prefix = prefix;
    attributes.start_failure = "test thread";
    // The body waits for its stop for up to ten seconds, so the thread is still alive while both
    // reports are taken.
    utils::threads::InternalThread thread(attributes, [](const utils::threads::StopToken& stop) {
      stop.wait_for_stop(std::chrono::seconds(10));
    });
    // Registration may lag behind the thread's creation, so this polls for about a second (200
    // times 5 ms). Running out of time is not checked here; the missing name would fail below.
    for (int i = 0; i < 200 && utils::threads::ThreadRegistry::threads(prefix).empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Two calls show that a report is added to the file and does not replace the earlier one.
    append_thread_report(path);
    append_thread_report(path);
    report = zorvane::test_support::read_file(path);
  }
  const auto first_line = report.substr(0, report.find('\n'));
  EXPECT_NE(first_line.find("]: Total number of threads currently running in this process: "),
            std::string::npos);
  EXPECT_NE(report.find("Name: 'a rather long thread name', State: "), std::string::npos);
  // Two blocks, each ending in a newline.
  std::size_t headers = 0;
  // The step past each hit is needed, as the search would otherwise find the same header forever.
  for (std::size_t at = 0; (at = report.find("]: Total number", at)) != std::string::npos; ++at) {
    ++headers;
  }
  EXPECT_EQ(headers, 2u);
  EXPECT_EQ(report.back(), '\n');
  const auto permissions = std::filesystem::status(path).permissions();
  // Masks out everything but the write bits of group and others, so the test says nothing about
  // who may read the log.
  EXPECT_EQ(
      permissions & (std::filesystem::perms::group_write | std::filesystem::perms::others_write),
      std::filesystem::perms::none);
}

// The link's target does not exist beforehand. Opening the log through the link would create it,
// so its absence shows that the link was not followed.
TEST(ThreadReport, SymbolicLinkAsLogPathIsRefused) {
  zorvane::test_support::TempDir dir;
  const auto target = dir.path() / "elsewhere.txt";
  const auto link = dir.path() / "threads.log";
  std::filesystem::create_symlink(target, link);
  append_thread_report(link.string());
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(ThreadReport, UnopenableFileIsLoggedAndNothingWritten) {
  zorvane::test_support::TempDir dir;
  // Runs in a child process so that its console log can be captured and counted apart from the
  // test's own output.
  auto r = zorvane::test_support::run_in_child({{"ZORVANE_LOG_TYPE", "console"}}, dir.path(), [] {
    common::init_logging();
    append_thread_report("missing/dir/threads.log");
    return std::string();
  });
  const auto lines = zorvane::test_support::parse_log_text(r.out);
  ASSERT_EQ(lines.size(), 1u) << r.out;
  EXPECT_EQ(lines[0].level, "ERROR");
  EXPECT_EQ(lines[0].target, "zorvane::rtps::task::thread_monitor");
  // Only the start of the message is compared, leaving the reason after the colon open.
  EXPECT_TRUE(lines[0].message.starts_with(
      "Failed to open thread monitoring log file 'missing/dir/threads.log': "))
      << lines[0].message;
  EXPECT_TRUE(dir.files().empty());
}

TEST(ThreadMonitor, EnabledOnlyByTrueInAnyCase) {
  auto participant = entities::participant::RtpsParticipant::create(0, 0, {}, {}, {});
  // Only the word true counts, in whatever case; other usual ways of saying yes, such as 1, leave
  // the monitor off.
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {"TRUE", true}, {"true", true}, {"tRuE", true},
      {"1", false},   {"yes", false}, {std::nullopt, false}};
  for (const auto& [value, enabled] : cases) {
    // Scoped to the round, so one value does not leak into the next. The unset round sets nothing
    // and relies on the variable being absent from the test's environment.
    zorvane::test_support::ScopedEnvOverrides env;
    if (value) env.set("ZORVANE_THREAD_MONITORING", *value);
    EXPECT_EQ(ThreadMonitor(*participant).enabled(), enabled) << value.value_or("unset");
  }
  EXPECT_EQ(ThreadMonitor(*participant).log_path(), "thread_monitoring.log");
  zorvane::test_support::ScopedEnvOverrides env;
  env.set("ZORVANE_THREAD_MONITORING_LOG_PATH", "");
  EXPECT_EQ(ThreadMonitor(*participant).log_path(), "");
}

// Both halves use the same registry prefix: first a disabled monitor's stop must leave the entry
// alone, then an enabled one's must clear the list.
TEST(ThreadMonitor, StopDropsOnlyAnEnabledMonitorsRegistryEntries) {
  auto participant = entities::participant::RtpsParticipant::create(0, 0, {}, {}, {});
  const types::GuidPrefix& prefix = participant->guid_prefix();
  // Entered by hand, with no thread behind it, so the entry goes away only if something removes
  // it.
  utils::threads::ThreadRegistry::register_thread("worker", prefix);
  ThreadMonitor(*participant).stop();  // disabled: nothing happens
  EXPECT_EQ(utils::threads::ThreadRegistry::threads(prefix).size(), 1u);

  zorvane::test_support::ScopedEnvOverrides env;
  // Set before the monitor is made, so that it finds itself enabled.
  env.set("ZORVANE_THREAD_MONITORING", "true");
  const ThreadMonitor monitor(*participant);
  monitor.start();
  // The report timer starts the participant's timer thread, which enters itself in the
  // registry on its own: wait for it, or the stop below could come first.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Two entries are awaited: the one made by hand and the timer thread's own. The deadline keeps a
  // thread that does not register from hanging the test.
  while (utils::threads::ThreadRegistry::threads(prefix).size() < 2 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  monitor.stop();
  EXPECT_TRUE(utils::threads::ThreadRegistry::threads(prefix).empty());
  // The report timer started the participant's timer thread: it ends with the test.
  utils::timer::TimerHandler::find(prefix)->stop();
  // Erased after the stop, which finds the handler under this same prefix.
  utils::timer::TimerHandler::erase(prefix);
}

}  // namespace
}  // namespace zorvane::rtps::task
