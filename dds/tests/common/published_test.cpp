#include "common/published.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace zorvane::common {
namespace {

using namespace std::chrono_literals;

// A value that says when it was read after its destruction.
struct Pair {
  explicit Pair(int n) : first(n), second(n) {}
  ~Pair() { first = -1; }
  int first;
  int second;
};

// A replacement does not hand back the value a read under way still sees; reads that start
// meanwhile see the new value and are not held up by it.
TEST(PublishedTest, ReplacementWaitsForTheReadsThatMaySeeThePreviousValue) {
  Published<Pair> published(std::make_unique<Pair>(1));
  std::atomic<bool> inside{false};
  std::atomic<bool> release{false};
  std::thread slow_read([&] {
    published.read([&](const Pair* pair) {
      inside = true;
      while (!release) std::this_thread::yield();
      EXPECT_EQ(pair->first, 1);
    });
  });
  while (!inside) std::this_thread::yield();

  std::atomic<bool> replaced{false};
  std::unique_ptr<Pair> previous;
  std::thread replacer([&] {
    previous = published.replace(std::make_unique<Pair>(2));
    replaced = true;
  });
  while (published.current()->first != 2) std::this_thread::yield();
  EXPECT_EQ(published.read([](const Pair* pair) { return pair->first; }), 2);
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(replaced);

  release = true;
  slow_read.join();
  replacer.join();
  ASSERT_TRUE(previous);
  EXPECT_EQ(previous->first, 1);
  EXPECT_EQ(published.replace(nullptr)->first, 2);
  EXPECT_EQ(published.read([](const Pair* pair) { return pair; }), nullptr);
}

// Readers on several threads never see a value torn or released while replacements go on.
TEST(PublishedTest, ReadsRacingReplacementsSeeWholeLiveValues) {
  Published<Pair> published(std::make_unique<Pair>(0));
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!stop) {
        published.read([&](const Pair* pair) {
          if (pair->first < 0 || pair->first != pair->second) ++bad;
        });
      }
    });
  }
  for (int n = 1; n <= 2000; ++n) {
    auto previous = published.replace(std::make_unique<Pair>(n));
    ASSERT_EQ(previous->first, n - 1);
  }
  stop = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(bad, 0);
}

}  // namespace
}  // namespace zorvane::common
