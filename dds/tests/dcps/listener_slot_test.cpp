#include "infrastructure/listener_slot.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "infrastructure/status_kind.hpp"

namespace zorvane::infrastructure {
namespace {

struct SlotTestListener {
  explicit SlotTestListener(std::uint32_t id) : id(id) {}
  std::uint32_t id;
};

// The mask that goes with listener `id` in the tests below: reading one without the other
// shows as a mismatch.
StatusMask slot_test_mask_of(std::uint32_t id) {
  return StatusMask(id & STATUS_MASK_ALL.to_bits());
}

TEST(ListenerSlotTest, SnapshotHoldsWhatWasStored) {
  auto listener = std::make_shared<SlotTestListener>(7);
  const ListenerSlot<SlotTestListener> slot(listener, StatusKind::DATA_AVAILABLE);
  const auto snapshot = slot.snapshot();
  EXPECT_EQ(snapshot.listener, listener);
  EXPECT_EQ(snapshot.mask, StatusKind::DATA_AVAILABLE);
  EXPECT_EQ(slot.listener(), listener);
  EXPECT_EQ(slot.mask(), StatusKind::DATA_AVAILABLE);

  const ListenerSlot<SlotTestListener> empty(nullptr, STATUS_MASK_NONE);
  EXPECT_EQ(empty.snapshot().listener, nullptr);
  EXPECT_EQ(empty.snapshot().mask, STATUS_MASK_NONE);
}

TEST(ListenerSlotTest, ReplaceLeavesEarlierSnapshotsAsTheyWere) {
  auto first = std::make_shared<SlotTestListener>(1);
  std::weak_ptr<SlotTestListener> first_seen = first;
  ListenerSlot<SlotTestListener> slot(std::move(first), StatusKind::SAMPLE_LOST);
  auto before = slot.snapshot();

  auto second = std::make_shared<SlotTestListener>(2);
  slot.replace(second, StatusKind::LIVELINESS_CHANGED | StatusKind::SAMPLE_REJECTED);
  const auto after = slot.snapshot();
  EXPECT_EQ(after.listener, second);
  EXPECT_EQ(after.mask, StatusKind::LIVELINESS_CHANGED | StatusKind::SAMPLE_REJECTED);

  // The earlier snapshot still holds the first listener, and is the last to hold it.
  ASSERT_NE(before.listener, nullptr);
  EXPECT_EQ(before.listener->id, 1u);
  EXPECT_EQ(before.mask, StatusKind::SAMPLE_LOST);
  before = {};
  EXPECT_TRUE(first_seen.expired());
}

TEST(ListenerSlotTest, ClearStoresNoListenerWithEveryStatus) {
  ListenerSlot<SlotTestListener> slot(std::make_shared<SlotTestListener>(3), STATUS_MASK_NONE);
  slot.clear();
  const auto snapshot = slot.snapshot();
  EXPECT_EQ(snapshot.listener, nullptr);
  EXPECT_EQ(snapshot.mask, STATUS_MASK_ALL);
  EXPECT_EQ(slot.listener(), nullptr);
  EXPECT_EQ(slot.mask(), STATUS_MASK_ALL);
}

// A listener whose destructor reads the slot, as an application listener that reaches its
// entity when it goes: it must run once the slot's lock is released (a re-entered
// `std::shared_mutex` throws resource_deadlock_would_occur, which ends the process from a
// destructor), and see the new pair in place.
struct ReadsSlotWhenReleased {
  ListenerSlot<ReadsSlotWhenReleased>* slot = nullptr;
  std::optional<StatusMask>* seen = nullptr;
  ~ReadsSlotWhenReleased() {
    if (slot) *seen = slot->snapshot().mask;
  }
};

TEST(ListenerSlotTest, ThePreviousListenerIsReleasedOutsideTheLock) {
  std::optional<StatusMask> seen;
  ListenerSlot<ReadsSlotWhenReleased> slot(std::make_shared<ReadsSlotWhenReleased>(),
                                           STATUS_MASK_NONE);
  auto previous = slot.listener();
  previous->slot = &slot;
  previous->seen = &seen;
  previous.reset();  // the slot holds the last reference

  slot.replace(nullptr, StatusKind::PUBLICATION_MATCHED);
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(*seen, StatusKind::PUBLICATION_MATCHED);
}

// Readers take snapshots while one writer keeps replacing the pair (and now and then clears
// it): every snapshot is one stored pair, never the listener of one with the mask of another.
// Under ThreadSanitizer this is also the check that the slot itself has no data race.
TEST(ListenerSlotTest, ConcurrentReadersSeeWholePairsWhileAWriterReplaces) {
  constexpr std::uint32_t kReplacements = 5000;
  constexpr int kReaders = 3;
  ListenerSlot<SlotTestListener> slot(std::make_shared<SlotTestListener>(1), slot_test_mask_of(1));
  std::atomic<bool> done{false};
  std::atomic<int> started{0};
  std::atomic<std::uint64_t> mismatches{0};
  std::atomic<std::uint64_t> reads{0};

  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&] {
      started.fetch_add(1);
      std::uint64_t local_reads = 0;
      std::uint64_t local_mismatches = 0;
      do {
        const auto snapshot = slot.snapshot();
        const StatusMask expected =
            snapshot.listener ? slot_test_mask_of(snapshot.listener->id) : STATUS_MASK_ALL;
        if (!(snapshot.mask == expected)) ++local_mismatches;
        // The single reads, for the race check: each answers some stored value.
        (void)slot.listener();
        (void)slot.mask();
        ++local_reads;
        // Room for the writer: glibc's read-write lock prefers readers.
        std::this_thread::yield();
      } while (!done.load(std::memory_order_acquire));
      reads.fetch_add(local_reads);
      mismatches.fetch_add(local_mismatches);
    });
  }
  while (started.load() < kReaders) std::this_thread::yield();
  for (std::uint32_t i = 2; i < kReplacements; ++i) {
    if (i % 97 == 0) {
      slot.clear();
    } else {
      slot.replace(std::make_shared<SlotTestListener>(i), slot_test_mask_of(i));
    }
  }
  done.store(true, std::memory_order_release);
  for (auto& reader : readers) reader.join();

  EXPECT_EQ(mismatches.load(), 0u);
  EXPECT_GE(reads.load(), static_cast<std::uint64_t>(kReaders));
  const auto last = slot.snapshot();
  ASSERT_NE(last.listener, nullptr);
  EXPECT_EQ(last.listener->id, kReplacements - 1);
  EXPECT_EQ(last.mask, slot_test_mask_of(kReplacements - 1));
}

}  // namespace
}  // namespace zorvane::infrastructure
