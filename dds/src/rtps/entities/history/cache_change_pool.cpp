#include "rtps/entities/history/cache_change_pool.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <mutex>
#include <new>

namespace zorvane::rtps::entities::history {

namespace {

// The pool whose lock this thread holds while `return_changes` lets go of its changes: the
// deleters that run meanwhile, on this thread, park without taking it again.
thread_local const void* parking_under_lock = nullptr;

}  // namespace

namespace {

// Memory of the slots and control blocks of changes that went, kept by the thread that let go
// of them for its next one: no lock on the road of a sample, where the thread
// that receives a change is as a rule the one that takes it and lets it go. A take of a large
// batch lets go of many at once, so the store grows on demand, to `kKeptBlocksPerThread` per
// thread and shape, and no thread that never keeps many pays for the room; the blocks of one
// shape have one size, that of the first one kept.
constexpr std::size_t kFirstRoom = 256;
constexpr std::size_t kBlocksPerThread = CacheChangePool::kKeptBlocksPerThread;
static_assert(kBlocksPerThread % kFirstRoom == 0 &&
                  std::has_single_bit(kBlocksPerThread / kFirstRoom),
              "the room doubles up to the bound exactly");

// Plain pointers and counts, so that the thread-local is trivially destructible and a block
// freed by another thread-local's destructor still finds it; `BlocksCleanup` frees what it
// keeps, and its array, when the thread ends.
struct ThreadBlocks {
  void** free;
  std::size_t count;
  std::size_t room;
  std::size_t size;
  // Past the end of the thread's cleanup: blocks freed later go straight to the heap.
  bool closed;
};
// One store per shape of block: a slot, the control block of a slot's share, and a plain
// shared change. A thread that receives both builtin and user changes keeps each.
constexpr std::size_t kShapes = 3;
constexpr std::size_t kSlotShape = 0;
constexpr std::size_t kSharedSlotShape = 1;
constexpr std::size_t kPlainShape = 2;
constinit thread_local ThreadBlocks t_blocks[kShapes]{};

struct BlocksCleanup {
  BlocksCleanup() = default;
  BlocksCleanup(const BlocksCleanup&) = delete;
  BlocksCleanup& operator=(const BlocksCleanup&) = delete;
  ~BlocksCleanup() {
    for (ThreadBlocks& blocks : t_blocks) {
      for (std::size_t i = 0; i < blocks.count; ++i) ::operator delete(blocks.free[i]);
      ::operator delete[](blocks.free);
      blocks = ThreadBlocks{.free = nullptr, .count = 0, .room = 0, .size = 0, .closed = true};
    }
  }
};

void* take_block(std::size_t shape, std::size_t bytes) {
  ThreadBlocks& blocks = t_blocks[shape];
  if (blocks.count > 0 && bytes == blocks.size) return blocks.free[--blocks.count];
  return ::operator new(bytes);
}

// Room for more kept blocks, twice as many up to the bound; false when full or out of memory.
bool grow(ThreadBlocks& blocks) {
  if (blocks.room == kBlocksPerThread) return false;
  const std::size_t room = blocks.room == 0 ? kFirstRoom : blocks.room * 2;
  auto* free = new (std::nothrow) void*[room];
  if (free == nullptr) return false;
  std::copy_n(blocks.free, blocks.count, free);
  ::operator delete[](blocks.free);
  blocks.free = free;
  blocks.room = room;
  return true;
}

// Out of line: the store is full, or keeps nothing yet, or is past its cleanup.
[[gnu::noinline]] void give_back_block_slowly(ThreadBlocks& blocks, void* block,
                                              std::size_t bytes) {
  if (blocks.closed || (blocks.size != 0 && bytes != blocks.size) ||
      (blocks.count == blocks.room && !grow(blocks))) {
    ::operator delete(block);
    return;
  }
  if (blocks.size == 0) {
    // The first block this thread keeps: its cleanup runs when the thread ends.
    thread_local BlocksCleanup cleanup;
    blocks.size = bytes;
  }
  blocks.free[blocks.count++] = block;
}

void give_back_block(std::size_t shape, void* block, std::size_t bytes) {
  ThreadBlocks& blocks = t_blocks[shape];
  // Room means a size was set, and that the cleanup has not run (it leaves none).
  if (blocks.count < blocks.room && bytes == blocks.size) {
    blocks.free[blocks.count++] = block;
    return;
  }
  give_back_block_slowly(blocks, block, bytes);
}

}  // namespace

// Allocates the control block of a shared change from the blocks this thread freed.
template <class T, std::size_t Shape>
struct CacheChangePool::BlockAllocator {
  using value_type = T;
  template <class U>
  struct rebind {
    using other = BlockAllocator<U, Shape>;
  };

  BlockAllocator() = default;
  template <class U>
  BlockAllocator(const BlockAllocator<U, Shape>& /*other*/) {}

  T* allocate(std::size_t n) { return static_cast<T*>(take_block(Shape, n * sizeof(T))); }
  void deallocate(T* block, std::size_t n) { give_back_block(Shape, block, n * sizeof(T)); }

  template <class U>
  friend bool operator==(const BlockAllocator& /*a*/, const BlockAllocator<U, Shape>& /*b*/) {
    return true;
  }
};

// A pool's change with its place in the idle list. Made and freed from the thread's blocks.
struct PooledChange::Slot {
  CacheChange change;
  CacheChangePool::Idle* pool;
  Slot* next = nullptr;
  // Set by `return_change`: on its last release the change comes back; else it is freed.
  std::atomic<bool> returned{false};

  explicit Slot(CacheChangePool::Idle* to) : pool(to) {}
  Slot(CacheChangePool::Idle* to, CacheChange&& from) : change(std::move(from)), pool(to) {}

  // A new slot of `to`, counted there.
  template <class... Args>
  static Slot* make(CacheChangePool::Idle* to, Args&&... args);
  static void free(Slot* slot) {
    slot->~Slot();
    give_back_block(kSlotShape, slot, sizeof(Slot));
  }
};

// The idle slots, and the count of every slot alive, idle or not: the state outlives the pool
// while a shared change still has to come back to it, and goes with the last slot.
struct CacheChangePool::Idle {
  mutable std::mutex mutex;
  Slot* top = nullptr;
  std::size_t count = 0;
  std::size_t cap = 0;
  std::size_t slots = 0;
  bool closed = false;

  // The most recently kept slot, or none.
  Slot* pop();
  // Counts a slot made (1) or one that could not be (-1); the lock is taken unless this thread
  // holds it for `return_changes`.
  void count_slot(int made);
  // Keeps `slot` idle when `keep` and there is room, else frees it; the lock is taken unless
  // this thread holds it for `return_changes`.
  void give_back(Slot* slot, bool keep);
};

CacheChangePool::Slot* CacheChangePool::Idle::pop() {
  std::lock_guard lock(mutex);
  Slot* slot = top;
  if (slot != nullptr) {
    top = slot->next;
    --count;
  }
  return slot;
}

void CacheChangePool::Idle::count_slot(int made) {
  std::unique_lock lock(mutex, std::defer_lock);
  if (parking_under_lock != this) lock.lock();
  slots += static_cast<std::size_t>(made);
}

template <class... Args>
PooledChange::Slot* PooledChange::Slot::make(CacheChangePool::Idle* to, Args&&... args) {
  to->count_slot(1);
  void* memory = take_block(kSlotShape, sizeof(Slot));
  try {
    return new (memory) Slot(to, std::forward<Args>(args)...);
  } catch (...) {
    give_back_block(kSlotShape, memory, sizeof(Slot));
    to->count_slot(-1);
    throw;
  }
}

void CacheChangePool::Idle::give_back(Slot* slot, bool keep) {
  // A received payload is a share of its message or of a whole receive area: an idle change
  // holding it would keep that memory alive until it is taken again, which a reader's pool may
  // never do. Only an owned buffer is worth keeping.
  CacheChange& change = slot->change;
  if (change.data_payload.is_shared()) change.data_payload.value = DataPayload::Owned{};
  std::unique_lock lock(mutex, std::defer_lock);
  if (parking_under_lock != this) lock.lock();
  if (keep && !closed && count < cap) {
    slot->next = top;
    top = slot;
    ++count;
    return;
  }
  const bool last = --slots == 0 && closed;
  if (lock.owns_lock()) lock.unlock();
  Slot::free(slot);
  if (last) delete this;
}

PooledChange& PooledChange::operator=(PooledChange&& other) noexcept {
  if (this != &other) {
    PooledChange gone(std::move(*this));
    slot_ = std::exchange(other.slot_, nullptr);
  }
  return *this;
}

PooledChange::~PooledChange() {
  if (slot_ != nullptr) slot_->pool->give_back(slot_, true);
}

CacheChange& PooledChange::operator*() const { return slot_->change; }

// Runs once, on the thread that drops the last reference of a shared slot.
struct CacheChangePool::SlotDeleter {
  Slot* slot;
  void operator()(const CacheChange* /*held*/) const {
    slot->pool->give_back(slot, slot->returned.load(std::memory_order_acquire));
  }
};

// Delegated, so that a failed prefill frees what it made.
CacheChangePool::CacheChangePool(std::size_t count) : CacheChangePool(new Idle) {
  idle_->cap = count;
  for (std::size_t i = std::min(count, kMaxPrefilled); i > 0; --i) {
    idle_->give_back(Slot::make(idle_), true);
  }
}

CacheChangePool CacheChangePool::with_cap(std::size_t cap) {
  auto* idle = new Idle;
  idle->cap = cap;
  return CacheChangePool(idle);
}

CacheChangePool& CacheChangePool::operator=(CacheChangePool&& other) noexcept {
  if (this != &other) {
    CacheChangePool gone(std::move(*this));
    idle_ = std::exchange(other.idle_, nullptr);
  }
  return *this;
}

CacheChangePool::~CacheChangePool() {
  if (idle_ == nullptr) return;
  Slot* idle_slots = nullptr;
  bool last = false;
  {
    std::lock_guard lock(idle_->mutex);
    idle_->closed = true;
    idle_slots = std::exchange(idle_->top, nullptr);
    idle_->slots -= idle_->count;
    idle_->count = 0;
    last = idle_->slots == 0;
  }
  while (idle_slots != nullptr) Slot::free(std::exchange(idle_slots, idle_slots->next));
  if (last) delete idle_;
}

CacheChangePool::Slot* CacheChangePool::pop_or_make() {
  if (Slot* slot = idle_->pop()) return slot;
  return Slot::make(idle_);
}

PooledChange CacheChangePool::take_pooled() { return PooledChange(pop_or_make()); }

CacheChange CacheChangePool::take_change() {
  Slot* slot = idle_->pop();
  if (slot == nullptr) return CacheChange{};
  // Assigned, not move-constructed: g++ 12 at -O2 sees an uninitialised payload otherwise.
  CacheChange change;
  change = std::move(slot->change);
  // The emptied slot is not worth keeping as an idle change.
  idle_->give_back(slot, false);
  return change;
}

SharedCacheChange CacheChangePool::share_slot(Slot* slot, bool returned) {
  slot->returned.store(returned, std::memory_order_relaxed);
  return SharedCacheChange(&slot->change, SlotDeleter{slot},
                           BlockAllocator<CacheChange, kSharedSlotShape>());
}

SharedCacheChange CacheChangePool::share_change(PooledChange&& change) {
  return share_slot(std::exchange(change.slot_, nullptr), false);
}

SharedCacheChange CacheChangePool::share_change(CacheChange&& change) {
  return share_slot(Slot::make(idle_, std::move(change)), false);
}

SharedCacheChange CacheChangePool::share_plain(CacheChange&& change) {
  return std::allocate_shared<CacheChange>(BlockAllocator<CacheChange, kPlainShape>(),
                                           std::move(change));
}

SharedCacheChange CacheChangePool::share_returned(CacheChange&& change) {
  return share_slot(Slot::make(idle_, std::move(change)), true);
}

void CacheChangePool::return_change(SharedCacheChange change) {
  if (!change) return;
  if (auto* deleter = std::get_deleter<SlotDeleter>(change)) {
    deleter->slot->returned.store(true, std::memory_order_release);
    return;  // dropping `change` here may be the last release, which parks it
  }
  if (change.use_count() == 1) {
    // Sole owner of a plain shared change: it is not const underneath (make_shared of a
    // CacheChange), so it can be moved out, into a slot of this pool (freed there when the pool
    // is full).
    idle_->give_back(Slot::make(idle_, std::move(const_cast<CacheChange&>(*change))), true);
  }
}

void CacheChangePool::return_changes(std::span<SharedCacheChange> changes) {
  std::lock_guard lock(idle_->mutex);
  struct Held {
    explicit Held(const void* pool) { parking_under_lock = pool; }
    ~Held() { parking_under_lock = nullptr; }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
  } held(idle_);
  for (auto& change : changes) {
    // Released in place, not handed on by value: the last reference, as a rule, goes here.
    if (auto* deleter = std::get_deleter<SlotDeleter>(change)) {
      deleter->slot->returned.store(true, std::memory_order_release);
      change.reset();
    } else {
      return_change(std::move(change));
    }
  }
}

std::size_t CacheChangePool::kept_blocks() {
  std::size_t kept = 0;
  for (const ThreadBlocks& blocks : t_blocks) kept += blocks.count;
  return kept;
}

std::size_t CacheChangePool::cap() const { return idle_->cap; }

std::size_t CacheChangePool::idle_count() const {
  std::lock_guard lock(idle_->mutex);
  return idle_->count;
}

}  // namespace zorvane::rtps::entities::history
