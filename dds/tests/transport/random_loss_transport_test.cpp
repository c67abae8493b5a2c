// The lossy decorator the reliability tests stand on: its losses repeat with the seed, what it
// holds back goes out later but in bounded time, and nothing held outlives a shut-down.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/fake_transport.hpp"
#include "transport/bridge_test_support.hpp"
#include "transport/random_loss_transport.hpp"
#include "transport/submessage_walk.hpp"

namespace zorvane::rtps::transport::decorators {
namespace {

using std::chrono::milliseconds;

constexpr std::uint32_t kDecoratorSends = 400;

// An RTPS header's worth of zeros, then the number of the send.
std::vector<std::uint8_t> numbered(std::uint32_t n) {
  std::vector<std::uint8_t> message(kWalkMessageHeaderSize + 4);
  std::memcpy(message.data() + kWalkMessageHeaderSize, &n, 4);
  return message;
}

std::vector<std::uint32_t> numbers_sent(test_support::FakeTransport& fake) {
  std::lock_guard lock(fake.mutex);
  std::vector<std::uint32_t> numbers;
  for (const auto& sent : fake.sent) {
    std::uint32_t n = 0;
    std::memcpy(&n, sent.message.data() + kWalkMessageHeaderSize, 4);
    numbers.push_back(n);
  }
  return numbers;
}

// Sends 0..kDecoratorSends-1, then shuts down, discarding what is still held. A long hold
// limit leaves the order to the seed alone.
std::vector<std::uint32_t> run_sends(std::uint64_t seed, RandomLossCounts& counts) {
  auto fake = std::make_shared<test_support::FakeTransport>();
  RandomLossTransport lossy(fake, {.drop_probability = 0.25,
                                   .reorder_probability = 0.1,
                                   .hold_sends = 3,
                                   .hold_limit = milliseconds(60000),
                                   .seed = seed});
  const auto to = SendDestination::to_locator(types::Locator{});
  for (std::uint32_t n = 0; n < kDecoratorSends; ++n) EXPECT_TRUE(lossy.send(numbered(n), to));
  lossy.shutdown();
  counts = lossy.counts();
  return numbers_sent(*fake);
}

TEST(RandomLossTransport, LosesAndReordersTheSameWayForOneSeedAndDeliversTheRestOnce) {
  RandomLossCounts first_counts;
  RandomLossCounts again_counts;
  const auto first = run_sends(42, first_counts);
  const auto again = run_sends(42, again_counts);
  EXPECT_EQ(first, again);
  EXPECT_EQ(first_counts.dropped, again_counts.dropped);
  EXPECT_EQ(first_counts.reordered, again_counts.reordered);

  EXPECT_EQ(first_counts.sends, kDecoratorSends);
  EXPECT_GT(first_counts.dropped, kDecoratorSends / 8);
  EXPECT_GT(first_counts.reordered, 0u);
  EXPECT_EQ(first.size(), kDecoratorSends - first_counts.dropped - first_counts.discarded);
  EXPECT_EQ(std::set<std::uint32_t>(first.begin(), first.end()).size(), first.size());
  EXPECT_FALSE(std::is_sorted(first.begin(), first.end()));

  RandomLossCounts other_counts;
  const auto other = run_sends(43, other_counts);
  EXPECT_NE(first, other);
}

// With nothing sent after them, held sends still go out, once they were held too long.
TEST(RandomLossTransport, HeldSendsGoOutInBoundedTimeAndAreDiscardedAtShutDown) {
  auto fake = std::make_shared<test_support::FakeTransport>();
  RandomLossTransport lossy(fake, {.reorder_probability = 1.0, .hold_limit = milliseconds(20)});
  const auto to = SendDestination::to_locator(types::Locator{});
  for (std::uint32_t n = 0; n < 5; ++n) ASSERT_TRUE(lossy.send(numbered(n), to));
  EXPECT_TRUE(dcps_bridge::bridge_testing::within(milliseconds(2000),
                                                  [&] { return numbers_sent(*fake).size() == 5; }));

  auto idle = std::make_shared<test_support::FakeTransport>();
  auto held = std::make_unique<RandomLossTransport>(
      idle, RandomLossSettings{.reorder_probability = 1.0, .hold_limit = milliseconds(60000)});
  for (std::uint32_t n = 0; n < 5; ++n) ASSERT_TRUE(held->send(numbered(n), to));
  held->shutdown();
  EXPECT_EQ(held->counts().discarded, 5u);
  // After the shut-down sends go straight through to the inner plugin.
  ASSERT_TRUE(held->send(numbered(9), to));
  held.reset();
  EXPECT_EQ(numbers_sent(*idle), std::vector<std::uint32_t>{9});
}

}  // namespace
}  // namespace zorvane::rtps::transport::decorators
