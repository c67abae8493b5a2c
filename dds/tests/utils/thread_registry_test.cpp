/*
 * Checks that threads are listed per prefix in the order they registered, and that unregistering
 * removes the calling thread from both prefixes while another thread's entry stays.
 */
#include "utils/threads/thread_registry.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

namespace zorvane::utils::threads {
namespace {

// Results differ in one byte, so the lookup has to compare the prefix as far as that byte.
types::GuidPrefix prefix(std::uint8_t n) {
  types::GuidPrefix p{};
  p[0] = 0x5a;
  p[11] = n;
  return p;
}

TEST(ThreadMonitorRegistry, UnregisterRemovesTheCallingThreadUnderEveryPrefix) {
  const auto a = prefix(1), b = prefix(2);
  pid_t other_tid = 0;
  std::thread other([&] {
    other_tid = gettid();
    ThreadRegistry::register_thread("other", a);
  });
  // Joined first so that the order of the two entries is fixed. The ended thread stays listed,
  // since it did not unregister.
  other.join();
  ThreadRegistry::register_thread("first", a);
  ThreadRegistry::register_thread("second", b);
  EXPECT_EQ(ThreadRegistry::threads(a),
            (std::vector<RegisteredThread>{{other_tid, "other"}, {gettid(), "first"}}));
  EXPECT_EQ(ThreadRegistry::threads(b), (std::vector<RegisteredThread>{{gettid(), "second"}}));

  ThreadRegistry::unregister_thread();
  EXPECT_EQ(ThreadRegistry::threads(a), (std::vector<RegisteredThread>{{other_tid, "other"}}));
  EXPECT_TRUE(ThreadRegistry::threads(b).empty());
}

}  // namespace
}  // namespace zorvane::utils::threads
