/*
 * Checks the wrapper that runs a user callback, contains whatever it throws and reports the
 * failure as one error line. The nesting test watches, in this process, a per-thread flag that is
 * true while a callback runs. The payload test feeds exceptions straight to the function that
 * turns them into text. The log text is checked through child processes, each started with its own
 * log type, whose output, report string and exit code come back to the parent for comparison.
 */
#include "utils/notify/guarded_invocation.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/child_process.hpp"
#include "common/log.hpp"
#include "common/log_lines.hpp"
#include "utils/notify/panic_payload.hpp"

namespace zorvane::utils::notify {
namespace {

using ::testing::ElementsAre;

// Begins with the bracket that closes the payload, so a full message is the context, the fixed
// words, the payload in brackets and then this text.
constexpr std::string_view kTail =
    "). The panic was contained so the DDS thread survives, but that callback did not complete.";

// Neither a standard exception nor a string, so no text can be taken from it and the fixed
// fallback must appear.
struct Thrown {
  int code;
};

TEST(GuardedInvocation, FlagIsSetInsideAndRestoredAfterNesting) {
  std::vector<bool> seen;
  EXPECT_FALSE(in_listener());
  call_listener_guarded("outer", [&] {
    seen.push_back(in_listener());
    call_listener_guarded("inner", [&] { seen.push_back(in_listener()); });
    seen.push_back(in_listener());  // the inner call restores true, not false
    // The throw must stay inside the inner call: if it unwound into the outer callback, the fourth
    // entry would be missing from the list.
    call_listener_guarded("inner", [] { throw std::runtime_error("inner failure"); });
    seen.push_back(in_listener());
    // The outer call also ends by a throw, so the flag has to be cleared on the failure path as
    // well as on a normal return.
    throw 7;
  });
  EXPECT_THAT(seen, ElementsAre(true, true, true, true));
  EXPECT_FALSE(in_listener());

  // The flag belongs to the thread inside the call, not to others.
  bool other_thread = true;
  // The new thread is joined inside the callback, so it reads its own flag while the caller's is
  // still set. The variable starts as true, so a read that did not happen would fail the check
  // too.
  call_listener_guarded("outer",
                        [&] { std::thread([&] { other_thread = in_listener(); }).join(); });
  EXPECT_FALSE(other_thread);
}

TEST(GuardedInvocation, PayloadText) {
  // Takes its argument by value, so a string literal decays and is thrown as a const char pointer.
  auto payload_of = [](auto thrown) {
    try {
      throw thrown;
    } catch (...) {
      return panic_payload_message(std::current_exception());
    }
  };
  EXPECT_EQ(payload_of(std::runtime_error("boom")), "boom");
  EXPECT_EQ(payload_of(std::string("owned text")), "owned text");
  EXPECT_EQ(payload_of("static text"), "static text");
  EXPECT_EQ(payload_of(42), "non-string panic payload");
  EXPECT_EQ(payload_of(Thrown{3}), "non-string panic payload");
  EXPECT_EQ(payload_of(static_cast<const char*>(nullptr)), "non-string panic payload");
  // Rethrowing a null exception pointer is undefined behaviour, so this input needs an answer of
  // its own.
  EXPECT_EQ(panic_payload_message(nullptr), "non-string panic payload");
}

// Runs one failing callback of each kind in a child whose console logs at `level`, then logs a
// marker to show the thread went on; answers what the child wrote.
test_support::ChildResult run_failing_callbacks(const char* log_type) {
  test_support::TempDir dir;
  return test_support::run_in_child({{"ZORVANE_LOG_TYPE", log_type}}, dir.path(), [] {
    common::init_logging();
    call_listener_guarded("stateful_reader", [] { throw std::runtime_error("reader broke"); });
    call_listener_guarded("deadline_monitor", [] { throw Thrown{1}; });
    call_listener_guarded("writer_proxy", [] { throw std::string("lost track"); });
    // A callback that returns normally must add no line, which is why four lines are expected
    // below and not five.
    call_listener_guarded("stateful_writer", [] {});
    ZORVANE_LOG_ERROR("zorvane::utils::notify_test", "still running");
    return std::string(in_listener() ? "in" : "out");
  });
}

TEST(GuardedInvocation, FailureIsLoggedOnceAsErrorWithItsContext) {
  test_support::ChildResult r = run_failing_callbacks("console");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.report, "out");
  EXPECT_EQ(r.err, "");
  std::vector<test_support::LogLine> lines = test_support::parse_log_text(r.out);
  // Three failures and the marker. The assertion ends the test here on a mismatch, before the
  // lines are indexed.
  ASSERT_EQ(lines.size(), 4u) << r.out;
  const std::string tail(kTail);
  EXPECT_EQ(lines[0].message, "stateful_reader: user listener panicked (reader broke" + tail);
  EXPECT_EQ(lines[1].message,
            "deadline_monitor: user listener panicked (non-string panic payload" + tail);
  EXPECT_EQ(lines[2].message, "writer_proxy: user listener panicked (lost track" + tail);
  EXPECT_EQ(lines[3].message, "still running");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lines[i].level, "ERROR");
    EXPECT_EQ(lines[i].target, "zorvane::utils::notify");
  }
}

TEST(GuardedInvocation, FailureIsSilentWithLoggingOff) {
  test_support::ChildResult r = run_failing_callbacks("none");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.report, "out");
  // The marker is an error line too, and it is silenced along with the failures.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace zorvane::utils::notify
