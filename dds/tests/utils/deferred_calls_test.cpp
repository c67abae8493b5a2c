#include "utils/notify/deferred_calls.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace zorvane::utils::notify {
namespace {

TEST(DeferredCalls, WaitForTheOutermostScopeInOrder) {
  std::vector<std::string> ran;
  run_or_defer([&] { ran.push_back("now"); });
  {
    DeferredCalls outer;
    run_or_defer([&] { ran.push_back("a"); });
    {
      DeferredCalls inner;
      run_or_defer([&] { ran.push_back("b"); });
      inner.release();
      // Handed to the outer scope, not run.
      EXPECT_EQ(ran, std::vector<std::string>{"now"});
    }
    // Another thread's calls are not held.
    std::thread([&] { run_or_defer([&] { ran.push_back("other"); }); }).join();
    outer.release();
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "other", "a", "b"}));
    outer.release();
    EXPECT_EQ(ran.size(), 4U);
  }
  // A call raised while the collected ones run runs at once; a scope left without release
  // still runs what it holds.
  ran.clear();
  {
    DeferredCalls scope;
    run_or_defer([&] {
      ran.push_back("first");
      run_or_defer([&] { ran.push_back("nested"); });
    });
    run_or_defer([&] { ran.push_back("second"); });
  }
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "nested", "second"}));
}

}  // namespace
}  // namespace zorvane::utils::notify
