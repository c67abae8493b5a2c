#include "rtps/entities/history/cache_change_pool.hpp"

#include <gtest/gtest.h>

#include "common/mutexed.hpp"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

namespace zorvane::rtps::entities::history {
namespace {

CacheChange filled(std::uint32_t sn, std::size_t bytes = 64) {
  CacheChange change;
  change.sequence_number = {0, sn};
  change.data_mut().assign(bytes, 1);
  return change;
}

TEST(CacheChangePool, TakesTheLastReturnedOrADefault) {
  auto pool = CacheChangePool::with_cap(4);
  EXPECT_EQ(pool.take_change(), CacheChange{});

  pool.return_change(pool.share_change(filled(1)));
  pool.return_change(pool.share_change(filled(2)));
  EXPECT_EQ(pool.idle_count(), 2u);
  // Kept unchanged: reset only when taken again, so the buffer survives.
  CacheChange taken = pool.take_change();
  EXPECT_EQ(taken.sequence_number, (types::SequenceNumber{0, 2}));
  EXPECT_EQ(taken.data_payload.size(), 64u);
  EXPECT_EQ(pool.idle_count(), 1u);
}

// A received payload is a share of memory the pool must not keep: an idle change lets it go
// at once, while an owned buffer stays for reuse.
TEST(CacheChangePool, AnIdleChangeLetsGoOfASharedPayload) {
  auto pool = CacheChangePool::with_cap(4);
  auto received = std::make_shared<const std::vector<std::uint8_t>>(256 * 1024, 7);
  CacheChange change = filled(3);
  change.data_payload.value = serialize::SharedBytes(received);
  pool.return_change(pool.share_change(std::move(change)));
  EXPECT_EQ(pool.idle_count(), 1u);
  EXPECT_EQ(received.use_count(), 1) << "the idle change still holds the received bytes";
  CacheChange taken = pool.take_change();
  EXPECT_EQ(taken.sequence_number, (types::SequenceNumber{0, 3}));
  EXPECT_FALSE(taken.data_payload.is_shared());
  EXPECT_TRUE(taken.data_payload.empty());
}

// A weak reference (a writer history keeps those) outlives the change, not its payload:
// the bytes go with the last strong reference, whether the change is parked or freed.
TEST(CacheChangePool, AWeakReferenceKeepsNoPayload) {
  auto pool = CacheChangePool::with_cap(4);
  auto received = std::make_shared<const std::vector<std::uint8_t>>(1024, 7);
  for (const bool given_back : {false, true}) {
    const std::uint32_t sn = given_back ? 9 : 8;
    CacheChange change = filled(sn);
    change.data_payload.value = serialize::SharedBytes(received);
    SharedCacheChange shared = pool.share_change(std::move(change));
    const std::weak_ptr<const CacheChange> weak = shared;
    EXPECT_EQ(shared->sequence_number, (types::SequenceNumber{0, sn}));
    if (given_back) pool.return_change(shared);
    shared.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(received.use_count(), 1) << "given back: " << given_back;
    EXPECT_EQ(pool.idle_count(), given_back ? 1u : 0u);
  }
}

// Steady sharing reuses the memory of the changes that went: the next share lands where the
// last change freed on this thread was. A change freed on another thread stays there, and the
// blocks a thread keeps are freed when it ends (the sanitizer's leak check sees them otherwise).
TEST(CacheChangePool, ASharedChangeReusesTheMemoryOfOneThatWent) {
  auto pool = CacheChangePool::with_cap(4);
  SharedCacheChange first = pool.share_change(filled(1));
  const CacheChange* where = first.get();
  first.reset();
  SharedCacheChange second = pool.share_change(filled(2));
  EXPECT_EQ(second.get(), where);
  EXPECT_EQ(second->sequence_number, (types::SequenceNumber{0, 2}));
  EXPECT_EQ(second->data_payload.size(), 64u);

  std::vector<SharedCacheChange> made_here;
  for (std::uint32_t sn = 0; sn < 300; ++sn) made_here.push_back(pool.share_change(filled(sn)));
  std::thread([held = std::move(made_here)]() mutable { held.clear(); }).join();
  // Past the pool itself, a change still held keeps its memory valid, on any thread.
  SharedCacheChange third = pool.share_change(filled(3));
  { auto gone = std::move(pool); }
  EXPECT_EQ(second->data_payload.size(), 64u);
  std::thread([held = std::move(third)]() mutable {
    EXPECT_EQ(held->sequence_number, (types::SequenceNumber{0, 3}));
    held.reset();
  }).join();
}

// A thread that shares both pooled and plain changes (a receive thread with builtin and user
// readers) reuses the memory of each kind, though their blocks differ in size; a plain change
// comes back to a pool only from its last holder.
TEST(CacheChangePool, PlainAndPooledSharesEachReuseTheirMemory) {
  auto pool = CacheChangePool::with_cap(4);
  SharedCacheChange pooled = pool.share_change(filled(1));
  SharedCacheChange plain = CacheChangePool::share_plain(filled(2, 16));
  EXPECT_EQ(plain->sequence_number, (types::SequenceNumber{0, 2}));
  EXPECT_EQ(plain->data_payload.size(), 16u);
  const CacheChange* pooled_at = pooled.get();
  const CacheChange* plain_at = plain.get();
  pooled.reset();
  plain.reset();
  for (std::uint32_t round = 0; round < 2; ++round) {
    SharedCacheChange again_plain = CacheChangePool::share_plain(filled(3));
    SharedCacheChange again_pooled = pool.share_change(filled(4));
    EXPECT_EQ(again_plain.get(), plain_at) << "round " << round;
    EXPECT_EQ(again_pooled.get(), pooled_at) << "round " << round;
  }

  SharedCacheChange held = CacheChangePool::share_plain(filled(5));
  SharedCacheChange other_holder = held;
  pool.return_change(std::move(held));
  EXPECT_EQ(pool.idle_count(), 0u) << "parked while another holder still reads it";
  pool.return_change(std::move(other_holder));
  EXPECT_EQ(pool.idle_count(), 1u);
  EXPECT_EQ(pool.take_change().sequence_number, (types::SequenceNumber{0, 5}));
}

// A take of a large batch lets go of more changes at once than a small store would hold: the
// thread keeps them all, up to its bound, and its next changes reuse them rather than the heap.
// The thread ends with its store grown (the sanitizer's leak check sees what it failed to free).
TEST(CacheChangePool, AThreadKeepsTheBlocksOfALargeBatchUpToItsBound) {
  std::thread([] {
    constexpr std::size_t kBatch = 3000;
    EXPECT_EQ(CacheChangePool::kept_blocks(), 0u);
    std::vector<SharedCacheChange> batch;
    for (std::uint32_t sn = 0; sn < kBatch; ++sn) {
      batch.push_back(CacheChangePool::share_plain(filled(sn, 8)));
    }
    std::vector<const CacheChange*> released;
    for (const auto& change : batch) released.push_back(change.get());
    batch.clear();
    EXPECT_EQ(CacheChangePool::kept_blocks(), kBatch);
    for (std::uint32_t sn = 0; sn < kBatch; ++sn) {
      batch.push_back(CacheChangePool::share_plain(filled(sn, 8)));
    }
    EXPECT_EQ(CacheChangePool::kept_blocks(), 0u) << "each change came from the store";
    std::ranges::sort(released);
    for (const auto& change : batch) {
      ASSERT_TRUE(std::ranges::binary_search(released, change.get()));
    }

    constexpr std::size_t kPast = CacheChangePool::kKeptBlocksPerThread + 100;
    while (batch.size() < kPast) batch.push_back(CacheChangePool::share_plain(filled(0, 8)));
    batch.clear();
    EXPECT_EQ(CacheChangePool::kept_blocks(), CacheChangePool::kKeptBlocksPerThread);
  }).join();
}

// A taken change is filled and shared where it lies, and comes back there with its buffer: the
// next take hands out the same change, not a copy, and a shared payload is let go of on return.
TEST(CacheChangePool, APooledChangeIsFilledSharedAndReturnedInPlace) {
  auto pool = CacheChangePool::with_cap(2);
  PooledChange taken = pool.take_pooled();
  EXPECT_EQ(*taken, CacheChange{});
  taken->reset(ChangeKind::NotAliveDisposed, {}, {}, {0, 4}, std::nullopt);
  taken->data_mut().assign(300, 5);
  const CacheChange* where = &*taken;
  const std::uint8_t* buffer = taken->data_mut().data();
  SharedCacheChange shared = pool.share_change(std::move(taken));
  EXPECT_EQ(shared.get(), where);
  EXPECT_EQ(shared->kind, ChangeKind::NotAliveDisposed);
  EXPECT_EQ(pool.idle_count(), 0u);
  pool.return_change(std::move(shared));
  EXPECT_EQ(pool.idle_count(), 1u);

  PooledChange again = pool.take_pooled();
  EXPECT_EQ(&*again, where);
  EXPECT_EQ(again->sequence_number, (types::SequenceNumber{0, 4})) << "reset only by the taker";
  again->reset(ChangeKind::Alive, {}, {}, {0, 5}, std::nullopt);
  EXPECT_TRUE(again->data_payload.empty());
  again->data_mut().resize(300);
  EXPECT_EQ(again->data_mut().data(), buffer) << "the buffer is kept";

  // Holding a received payload when it comes back, the change lets go of it.
  auto received = std::make_shared<const std::vector<std::uint8_t>>(64, 7);
  again->data_payload.value = serialize::SharedBytes(received);
  pool.return_change(pool.share_change(std::move(again)));
  EXPECT_EQ(received.use_count(), 1);
  EXPECT_FALSE(pool.take_pooled()->data_payload.is_shared());
}

// Dropped unshared, a taken change is idle again (up to the cap); after its pool is gone it is
// freed, as a shared one is by its last holder (the sanitizers see a leak or a use after free).
TEST(CacheChangePool, AnUnsharedPooledChangeGoesBackOrIsFreed) {
  auto pool = CacheChangePool::with_cap(1);
  { PooledChange dropped = pool.take_pooled(); }
  EXPECT_EQ(pool.idle_count(), 1u);
  PooledChange first = pool.take_pooled();
  PooledChange second = pool.take_pooled();
  first = std::move(second);
  EXPECT_EQ(pool.idle_count(), 1u) << "the overwritten one went back";
  {
    PooledChange kept = pool.take_pooled();
    PooledChange over_cap = pool.take_pooled();
  }
  EXPECT_EQ(pool.idle_count(), 1u);

  PooledChange outliving = pool.take_pooled();
  SharedCacheChange shared = pool.share_change(std::move(first));
  pool.return_change(shared);
  { auto gone = std::move(pool); }
  outliving->data_mut().assign(16, 1);
  std::thread([held = std::move(shared)]() mutable { held.reset(); }).join();
}

// Writers and an acknowledging thread take, share and return changes of one pool at once:
// every change comes back once and the pool never keeps more than its cap.
TEST(CacheChangePool, ThreadsTakeShareAndReturnConcurrently) {
  constexpr std::size_t kCap = 8;
  auto pool = CacheChangePool::with_cap(kCap);
  constexpr int kWriters = 3;
  constexpr int kChanges = 400;
  common::Mutexed<std::vector<SharedCacheChange>> written;
  std::atomic<int> done{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < kChanges; ++i) {
        PooledChange change = pool.take_pooled();
        change->reset(ChangeKind::Alive, {}, {}, {w, static_cast<std::uint32_t>(i)}, std::nullopt);
        change->data_mut().assign(32, static_cast<std::uint8_t>(w));
        written.lock()->push_back(pool.share_change(std::move(change)));
      }
      done.fetch_add(1);
    });
  }
  std::size_t returned = 0;
  while (done.load() < kWriters || !written.lock()->empty()) {
    std::vector<SharedCacheChange> batch = std::exchange(*written.lock(), {});
    for (const auto& change : batch) {
      ASSERT_EQ(change->data_payload.size(), 32u);
      ASSERT_EQ(change->data_payload.bytes()[0], change->sequence_number.high);
    }
    returned += batch.size();
    pool.return_changes(batch);
    ASSERT_LE(pool.idle_count(), kCap);
  }
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(returned, std::size_t{kWriters} * kChanges);
  EXPECT_EQ(pool.idle_count(), kCap);
}

TEST(CacheChangePool, PrefillIsBounded) {
  const CacheChangePool small(3);
  EXPECT_EQ(small.idle_count(), 3u);
  EXPECT_EQ(small.cap(), 3u);
  // "Unlimited" resource limits must not allocate two billion changes up front.
  const CacheChangePool unlimited(0x7fffffff);
  EXPECT_EQ(unlimited.idle_count(), CacheChangePool::kMaxPrefilled);
  EXPECT_EQ(unlimited.cap(), 0x7fffffffu);
}

TEST(CacheChangePool, OnlyTheLastReferenceComesBack) {
  auto pool = CacheChangePool::with_cap(4);
  SharedCacheChange held = pool.share_change(filled(5));
  SharedCacheChange other = held;
  pool.return_change(held);
  held.reset();
  EXPECT_EQ(pool.idle_count(), 0u);
  EXPECT_EQ(other->sequence_number, (types::SequenceNumber{0, 5}));
  EXPECT_EQ(other->data_payload.size(), 64u);
  other.reset();  // the last holder lets go: the returned change is parked now
  EXPECT_EQ(pool.idle_count(), 1u);

  // A change nobody gave back is freed.
  SharedCacheChange dropped = pool.share_change(filled(6));
  dropped.reset();
  EXPECT_EQ(pool.idle_count(), 1u);

  // Plainly shared changes come back only from their sole owner.
  auto plain = std::make_shared<CacheChange>(filled(7));
  SharedCacheChange second = plain;
  pool.return_change(std::move(plain));
  EXPECT_EQ(pool.idle_count(), 1u);
  pool.return_change(std::move(second));
  EXPECT_EQ(pool.idle_count(), 2u);
}

// Given back together: each change whose last reference goes comes back now, up to the cap; a
// change still held elsewhere comes back when that holder lets go, on its own thread.
TEST(CacheChangePool, ManyGivenBackAtOnce) {
  auto pool = CacheChangePool::with_cap(6);
  std::vector<SharedCacheChange> changes;
  for (std::uint32_t sn = 1; sn <= 4; ++sn) changes.push_back(pool.share_change(filled(sn)));
  changes.push_back(std::make_shared<CacheChange>(filled(5)));
  changes.push_back(pool.share_change(filled(6)));
  SharedCacheChange elsewhere = changes[1];
  pool.return_changes(changes);
  for (const auto& change : changes) EXPECT_EQ(change, nullptr);
  EXPECT_EQ(pool.idle_count(), 5u);
  std::thread([held = std::move(elsewhere)]() mutable { held.reset(); }).join();
  EXPECT_EQ(pool.idle_count(), 6u);
  std::vector<std::uint32_t> taken;
  for (int i = 0; i < 6; ++i) taken.push_back(pool.take_change().sequence_number.low);
  EXPECT_EQ(taken, (std::vector<std::uint32_t>{2, 6, 5, 4, 3, 1}));

  // Past the batch the pool is locked per change again, from any thread.
  SharedCacheChange late = pool.share_change(filled(7));
  pool.return_changes(std::span<SharedCacheChange>(&late, 1));
  std::thread([&] { pool.return_change(pool.share_change(filled(8))); }).join();
  EXPECT_EQ(pool.idle_count(), 2u);
}

// A change of another pool given back among them goes to its own pool, which is locked for it,
// not to the one whose batch releases it.
TEST(CacheChangePool, BatchParksEachChangeInItsOwnPool) {
  auto batch = CacheChangePool::with_cap(4);
  auto other = CacheChangePool::with_cap(4);
  std::vector<SharedCacheChange> changes{batch.share_change(filled(1)),
                                         other.share_change(filled(2))};
  batch.return_changes(changes);
  EXPECT_EQ(batch.idle_count(), 1u);
  EXPECT_EQ(other.idle_count(), 1u);
  EXPECT_EQ(batch.take_change().sequence_number.low, 1u);
  EXPECT_EQ(other.take_change().sequence_number.low, 2u);
}

TEST(CacheChangePool, FullPoolFreesReturnedChanges) {
  auto none = CacheChangePool::with_cap(0);
  none.return_change(none.share_change(filled(1)));
  none.return_change(std::make_shared<CacheChange>(filled(2)));
  EXPECT_EQ(none.idle_count(), 0u);

  CacheChangePool full(2);
  full.return_change(full.share_change(filled(3)));
  EXPECT_EQ(full.idle_count(), 2u);
  EXPECT_EQ(full.take_change(), CacheChange{});
}

TEST(CacheChangePool, ChangeOutlivingItsPoolIsFreed) {
  SharedCacheChange change;
  {
    auto pool = CacheChangePool::with_cap(2);
    change = pool.share_change(filled(1));
    pool.return_change(change);
  }
  change.reset();  // nothing to park in; must not touch the gone pool
}

// Two holders on two threads give back the last two references at the same moment: the
// change reaches the pool exactly once.
TEST(CacheChangePool, ConcurrentLastReleasesReturnTheChangeOnce) {
  auto pool = CacheChangePool::with_cap(1000);
  constexpr int kRounds = 300;
  for (int round = 0; round < kRounds; ++round) {
    SharedCacheChange a = pool.share_change(filled(static_cast<std::uint32_t>(round), 8));
    SharedCacheChange b = a;
    std::barrier start(2);
    auto release = [&](SharedCacheChange& mine) {
      start.arrive_and_wait();
      pool.return_change(std::move(mine));
    };
    std::thread first(release, std::ref(a));
    std::thread second(release, std::ref(b));
    first.join();
    second.join();
    ASSERT_EQ(pool.idle_count(), static_cast<std::size_t>(round + 1)) << "round " << round;
  }
  // Each round's change is there once.
  for (int round = kRounds - 1; round >= 0; --round) {
    EXPECT_EQ(pool.take_change().sequence_number.low, static_cast<std::uint32_t>(round));
  }
}

// One holder returns through the pool while the other simply drops its reference.
TEST(CacheChangePool, ReturnRacingAPlainDropStillParksOnce) {
  auto pool = CacheChangePool::with_cap(1000);
  constexpr int kRounds = 300;
  for (int round = 0; round < kRounds; ++round) {
    SharedCacheChange a = pool.share_change(filled(1, 8));
    SharedCacheChange b = a;
    std::barrier start(2);
    std::thread returner([&] {
      start.arrive_and_wait();
      pool.return_change(std::move(a));
    });
    std::thread dropper([&] {
      start.arrive_and_wait();
      b.reset();
    });
    returner.join();
    dropper.join();
    ASSERT_EQ(pool.idle_count(), static_cast<std::size_t>(round + 1));
  }
}

}  // namespace
}  // namespace zorvane::rtps::entities::history
