// The internal-thread facility on real threads (generous time bounds).
#include "utils/threads/internal_thread.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/child_process.hpp"
#include "common/log.hpp"
#include "common/log_lines.hpp"
#include "common/thread_name.hpp"
#include "utils/threads/contained_loop.hpp"
#include "utils/threads/thread_registry.hpp"
#include "utils/timer_test_util.hpp"

namespace zorvane::utils::threads {
namespace {

using namespace std::chrono_literals;
using timer::test_support::eventually;
using timer::test_support::fresh_prefix;

constexpr std::string_view kTestTarget = "zorvane::utils::threads::internal_thread_test";

// With no prefix the thread is not listed in the registry, and with no wake function stopping
// relies on the stop token alone.
ThreadAttributes attributes(std::string name,
                            std::optional<types::GuidPrefix> prefix = std::nullopt,
                            std::function<void()> wake = {}) {
  return ThreadAttributes{.name = std::move(name),
                          .log_target = std::string(kTestTarget),
                          .start_failure = "Failed to create the test thread",
                          .monitor_prefix = prefix,
                          .wake = std::move(wake)};
}

// Must run on the thread in question, since the path is built from the caller's own thread id.
// Reading by line drops the newline the kernel puts after the name, and a file that cannot be
// opened gives an empty string.
std::string kernel_name_of_this_thread() {
  std::ifstream in("/proc/self/task/" + std::to_string(gettid()) + "/comm");
  std::string comm;
  std::getline(in, comm);
  return comm;
}

// What a thread observes about itself. It is handed over through a promise, so the checks run on
// the test's own thread.
struct SeenInside {
  std::string name;
  std::string comm;
  std::vector<RegisteredThread> registered;
  pid_t tid = 0;
};

TEST(InternalThread, ShowsItsNameAndIsListedByTheMonitorWhileItRuns) {
  const auto prefix = fresh_prefix();
  std::promise<SeenInside> seen;
  // Declared after the promise, so it is destroyed first and the body's reference stays valid even
  // if an assertion leaves the test early.
  InternalThread thread(attributes("internal thread of a test", prefix),
                        [&seen, prefix](const StopToken& stop) {
                          seen.set_value(SeenInside{std::string(common::current_thread_name()),
                                                    kernel_name_of_this_thread(),
                                                    ThreadRegistry::threads(prefix), gettid()});
                          // Keeps the thread alive until the test stops it, so its departure from
                          // the registry can be tied to that stop.
                          stop.wait_for_stop(1h);
                        });
  const SeenInside inside = seen.get_future().get();
  EXPECT_EQ(inside.name, "internal thread of a test");
  EXPECT_EQ(inside.comm, "internal thread");  // the kernel keeps 15 bytes
  EXPECT_EQ(inside.registered,
            (std::vector<RegisteredThread>{{inside.tid, "internal thread of a test"}}));
  // True means the thread was joined, so the registry can be read right after it without polling.
  EXPECT_TRUE(thread.stop());
  // Joined, and it left the monitor before it ended.
  EXPECT_TRUE(ThreadRegistry::threads(prefix).empty());
}

TEST(InternalThread, WithoutPrefixItIsNamedButNotListed) {
  const auto prefix = fresh_prefix();
  std::promise<SeenInside> seen;
  InternalThread thread(attributes("unlisted"), [&](const StopToken&) {
    // The lookup uses a fresh prefix that was not passed to the thread, so an empty list shows
    // that nothing was registered under it.
    seen.set_value(SeenInside{std::string(common::current_thread_name()),
                              kernel_name_of_this_thread(), ThreadRegistry::threads(prefix),
                              gettid()});
  });
  const SeenInside inside = seen.get_future().get();
  EXPECT_EQ(inside.name, "unlisted");
  EXPECT_EQ(inside.comm, "unlisted");
  EXPECT_TRUE(inside.registered.empty());
}

// A body that blocks until it is stopped, each in its own way; stop must wake it at once
// rather than after its hour-long wait.
struct WaitingBody {
  // Shown by the scoped trace, so a failure names the case it came from.
  const char* what;
  // Starts the thread. Its body fulfils the promise just before it blocks, which tells the test
  // when a stop will meet a waiting thread.
  std::function<std::unique_ptr<InternalThread>(std::promise<void>& waiting)> start;
};

TEST(InternalThread, StopWakesAWaitingBodyPromptly) {
  // The mutex, condition and flag serve the third case. They are shared because both the wake hook
  // and the thread body hold on to them.
  auto shared_flag = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
  auto woken = std::make_shared<bool>(false);
  const std::vector<WaitingBody> cases = {
      {"waiting on its stop request",
       [](std::promise<void>& waiting) {
         return std::make_unique<InternalThread>(attributes("stop wait"),
                                                 [&waiting](const StopToken& stop) {
                                                   waiting.set_value();
                                                   EXPECT_TRUE(stop.wait_for_stop(1h));
                                                   EXPECT_TRUE(stop.stop_requested());
                                                 });
       }},
      {"pausing after a failed pass",
       [](std::promise<void>& waiting) {
         return std::make_unique<InternalThread>(
             attributes("pause wait"), [&waiting](const StopToken& stop) {
               int passes = 0;
               // The first pass throws, so the loop goes into its one-hour pause. Stopping has to
               // cut that pause short and also end the loop, because a second pass is reported as
               // a failure.
               run_passes(stop, {kTestTarget, "pass failed", 1h}, [&]() -> PassResult {
                 if (++passes > 1) ADD_FAILURE() << "a pass after the pause";
                 waiting.set_value();
                 throw std::runtime_error("failed pass");
               });
             });
       }},
      {"waiting on its own condition, woken by the wake hook",
       [shared_flag, woken](std::promise<void>& waiting) {
         auto wake = [shared_flag, woken] {
           {
             // The flag changes under the waiter's mutex. Otherwise the change and its
             // notification could fall between the waiter's check and its sleep, and the wake-up
             // would be lost.
             std::lock_guard lock(shared_flag->first);
             // The test stops each thread twice and then destroys it, yet the hook may run just
             // once.
             EXPECT_FALSE(*woken) << "woken twice";
             *woken = true;
           }
           shared_flag->second.notify_all();
         };
         return std::make_unique<InternalThread>(
             attributes("hook wait", std::nullopt, wake),
             [&waiting, shared_flag, woken](const StopToken& stop) {
               // Locked before the promise is set and released by the wait itself, so the hook
               // cannot set the flag until the body is really waiting.
               std::unique_lock lock(shared_flag->first);
               waiting.set_value();
               shared_flag->second.wait_for(lock, 1h, [&] { return *woken; });
               EXPECT_TRUE(stop.stop_requested());  // set before the hook runs
             });
       }},
  };
  for (const WaitingBody& c : cases) {
    SCOPED_TRACE(c.what);
    std::promise<void> waiting;
    // The promise is declared before the thread, so it outlives the body that refers to it.
    std::unique_ptr<InternalThread> thread = c.start(waiting);
    waiting.get_future().wait();
    std::this_thread::sleep_for(20ms);  // well into its wait
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(thread->stop());
    // Two seconds is generous for a wake-up but far below the hour, so passing means the wait was
    // cut short and did not run out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_TRUE(thread->stop());  // a second stop returns at once
  }
}

// The owner of a thread, reachable from the thread's own body.
struct Owner {
  // Guards the pointer below and also makes the body wait until that pointer has been assigned.
  std::mutex mutex;
  std::unique_ptr<InternalThread> thread;
};

TEST(InternalThread, StoppedOrReleasedFromItsOwnBodyDetachesAndEnds) {
  for (const bool release : {false, true}) {
    SCOPED_TRACE(release ? "released" : "stopped");
    const auto prefix = fresh_prefix();
    auto owner = std::make_shared<Owner>();
    // Held by the test and by the body's closure. Once the test lets go, the weak pointer expires
    // when the closure is destroyed, which shows that a detached thread frees what it captured.
    auto sentinel = std::make_shared<int>(0);
    std::weak_ptr<int> watch = sentinel;
    std::promise<std::vector<bool>> answers;
    {
      // Held across construction and assignment, since the body may start running before the
      // assignment is done and would then find a null pointer.
      std::lock_guard guard(owner->mutex);
      owner->thread = std::make_unique<InternalThread>(
          attributes("self stop", prefix),
          [owner, sentinel, release, &answers](const StopToken& stop) {
            std::unique_ptr<InternalThread> released;
            std::vector<bool> seen;
            {
              std::lock_guard guard(owner->mutex);
              if (release) {
                // Moving the pointer out first leaves the owner empty, so the clean-up at the end
                // of the test skips this case.
                released = std::move(owner->thread);
                released.reset();  // the destructor stops it here, on the thread itself
              } else {
                // A thread cannot join itself, so the answer here is false, and asking again gives
                // the same answer.
                seen.push_back(owner->thread->stop());
                seen.push_back(owner->thread->stop());
              }
            }
            // In the released case the thread object is already gone, so the token must stay
            // usable without it and still report the stop.
            seen.push_back(stop.stop_requested());
            answers.set_value(seen);
          });
    }
    // Drops the test's own reference, so only the thread's side can keep the value alive.
    sentinel.reset();
    const std::vector<bool> seen = answers.get_future().get();
    // The released case records just the token's state. The stopped case records two false answers
    // from stopping and then the token's state.
    EXPECT_EQ(seen, release ? std::vector<bool>{true} : (std::vector<bool>{false, false, true}));
    // Left to end by itself: what its body held goes, and it leaves the monitor.
    EXPECT_TRUE(eventually([&] { return watch.expired(); }));
    // A detached thread cannot be joined, and it leaves the registry some time after it has
    // delivered its answers, so this has to poll.
    EXPECT_TRUE(eventually([&] { return ThreadRegistry::threads(prefix).empty(); }));
    std::lock_guard guard(owner->mutex);
    if (owner->thread) {
      EXPECT_TRUE(owner->thread->stop());  // from another thread: already detached
      owner->thread.reset();
    }
  }
}

TEST(InternalThread, FailuresAreLoggedUnderTheThreadsNameAndTheLoopGoesOn) {
  test_support::TempDir dir;
  test_support::ChildResult r =
      test_support::run_in_child({{"ZORVANE_LOG_TYPE", "console"}}, dir.path(), [] {
        common::init_logging();
        const auto prefix = fresh_prefix();
        int passes = 0;
        {
          // Leaving this block destroys the thread object, which waits for the thread to end. That
          // is why the counter can be read afterwards without a lock.
          InternalThread loop(attributes("failing passes thread"), [&](const StopToken& stop) {
            run_passes(stop, {kTestTarget, "Test pass failed"}, [&] {
              // Passes one to four each throw a different kind of value and the loop carries on
              // after each. The fifth returns done and ends the loop, which gives the 5 in the
              // report.
              switch (++passes) {
                case 1:
                  throw std::runtime_error("first");
                case 2:
                  throw std::string("second");
                case 3:
                  throw "third";
                case 4:
                  throw 4;
                default:
                  return PassResult::kDone;
              }
            });
          });
        }
        bool listed = false;
        {
          // Here the exception leaves the body itself, outside any pass loop. The thread has to
          // contain it, log it under its own name and still take itself off the registry, or the
          // report would lack its last word.
          InternalThread failing(attributes("failing body", prefix), [&](const StopToken&) {
            listed = ThreadRegistry::threads(prefix).size() == 1;
            throw std::runtime_error("body broke");
          });
        }
        return std::to_string(passes) + (listed ? " listed" : "") +
               (ThreadRegistry::threads(prefix).empty() ? " unlisted" : "");
      });
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.report, "5 listed unlisted");
  const std::vector<test_support::LogLine> lines = test_support::parse_log_text(r.out);
  // Four failed passes and one failed body. The fifth pass succeeds and logs nothing.
  ASSERT_EQ(lines.size(), 5u) << r.out;
  const std::vector<std::string> messages = {
      "Test pass failed: first",         "Test pass failed: second",
      "Test pass failed: third",         "Test pass failed: non-string panic payload",
      "failing body failed: body broke",
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].message, messages[i]);
    EXPECT_EQ(lines[i].level, "ERROR");
    EXPECT_EQ(lines[i].target, kTestTarget);
    // The full name, not the kernel's 15 bytes.
    EXPECT_EQ(lines[i].thread, i < 4 ? "failing passes thread" : "failing body");
  }
}

}  // namespace
}  // namespace zorvane::utils::threads
