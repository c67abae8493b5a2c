// Copies of byte strings: small ones live in pooled slots that are reused once let go, larger
// ones on the heap. A reused slot must never be shared by two live copies, and a copy must keep
// its bytes however many other copies come and go (the address sanitizer build also catches a
// read through a copy's bytes after its slot went back).

#include "serialize/shared_bytes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

#include "serialize/small_bytes_pool.hpp"

namespace zorvane::serialize {
namespace {

// `length` bytes that all derive from `seed`.
std::vector<std::uint8_t> pattern(std::size_t seed, std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(seed * 31 + i);
  return bytes;
}

bool holds(const SharedBytes& copy, std::size_t seed, std::size_t length) {
  const auto expected = pattern(seed, length);
  return copy.size() == length && std::ranges::equal(copy.view(), expected);
}

TEST(SharedBytesCopy, LiveCopiesNeverShareAReusedSlotAndKeepTheirBytes) {
  // Around the largest pooled size, and an empty copy.
  const std::size_t lengths[] = {0, 1, 64, SmallBytesPool::kBytes, SmallBytesPool::kBytes + 1};
  for (const std::size_t length : lengths) {
    SCOPED_TRACE(length);
    const std::uint32_t before = SmallBytesPool::in_use();
    std::vector<SharedBytes> live;
    for (std::size_t i = 0; i < 200; ++i) live.push_back(SharedBytes::copy_of(pattern(i, length)));
    // Every other copy goes; new copies take the slots they left.
    for (std::size_t i = 0; i < live.size(); i += 2) live[i] = {};
    for (std::size_t i = 0; i < live.size(); i += 2) {
      live[i] = SharedBytes::copy_of(pattern(1000 + i, length));
    }
    for (std::size_t i = 0; i < live.size(); ++i) {
      ASSERT_TRUE(holds(live[i], i % 2 == 0 ? 1000 + i : i, length)) << "copy " << i;
      if (length == 0) continue;
      for (std::size_t j = i + 1; j < live.size(); ++j) {
        ASSERT_FALSE(live[i].shares_storage_with(live[j])) << i << " and " << j;
        ASSERT_NE(live[i].data(), live[j].data()) << i << " and " << j;
      }
    }
    const bool pooled = length != 0 && length <= SmallBytesPool::kBytes;
    EXPECT_EQ(SmallBytesPool::in_use() - before, pooled ? live.size() : 0u);
    live.clear();
    // A slot goes back with the last copy or slice that holds it, not before.
    SharedBytes copy = SharedBytes::copy_of(pattern(7, length));
    SharedBytes slice = copy.slice(length / 2, length);
    copy = {};
    EXPECT_EQ(SmallBytesPool::in_use() - before, pooled ? 1u : 0u);
    const auto whole = pattern(7, length);
    EXPECT_TRUE(std::ranges::equal(slice.view(), std::span(whole).subspan(length / 2)));
    slice = {};
    EXPECT_EQ(SmallBytesPool::in_use(), before);
  }
}

TEST(SharedBytesCopy, PastTheBoundOfSlotsCopiesGoToTheHeap) {
  const std::uint32_t before = SmallBytesPool::in_use();
  std::vector<SharedBytes> live;
  const std::size_t count = SmallBytesPool::kMaxSlots - before + 10;
  for (std::size_t i = 0; i < count; ++i) live.push_back(SharedBytes::copy_of(pattern(i, 16)));
  EXPECT_EQ(SmallBytesPool::in_use(), SmallBytesPool::kMaxSlots);
  for (std::size_t i = 0; i < count; ++i) ASSERT_TRUE(holds(live[i], i, 16)) << "copy " << i;
  live.clear();
  EXPECT_EQ(SmallBytesPool::in_use(), before);
}

// Copies made on one thread and let go on another, as a received payload is taken by the
// application: the slots go round without being lost or handed out twice.
TEST(SharedBytesCopy, SlotsTakenOnOneThreadAndGivenBackOnAnother) {
  const std::uint32_t before = SmallBytesPool::in_use();
  constexpr std::size_t kPerThread = 3000;
  std::vector<std::vector<SharedBytes>> made(4);
  std::vector<std::thread> makers;
  for (std::size_t t = 0; t < made.size(); ++t) {
    makers.emplace_back([&, t] {
      for (std::size_t i = 0; i < kPerThread; ++i) {
        made[t].push_back(SharedBytes::copy_of(pattern(t * kPerThread + i, 48)));
        // Most go at once, so that slots are reused while other threads take them.
        if (i % 8 != 0) made[t].back() = {};
      }
    });
  }
  for (auto& maker : makers) maker.join();
  std::vector<std::thread> releasers;
  for (std::size_t t = 0; t < made.size(); ++t) {
    releasers.emplace_back([&, t] {
      auto& own = made[(t + 1) % made.size()];
      for (std::size_t i = 0; i < own.size(); i += 8) {
        EXPECT_TRUE(holds(own[i], ((t + 1) % made.size()) * kPerThread + i, 48));
      }
      own.clear();
    });
  }
  for (auto& releaser : releasers) releaser.join();
  EXPECT_EQ(SmallBytesPool::in_use(), before);
}

}  // namespace
}  // namespace zorvane::serialize
