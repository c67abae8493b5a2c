#include "rtps/entities/history/cache_change_pool.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

namespace zorvane::rtps::entities::history {

namespace {

// The pool whose lock this thread holds while `return_changes` lets go of its changes: the
// deleters that run meanwhile, on this thread, park without taking it again.
thread_local const void* parking_under_lock = nullptr;

}  // namespace

// Holds the shared change itself, inside the shared block, so that a share is one allocation.
// Runs once, on the thread that drops the last reference. `returned` is set by
// `return_change`; a change nobody gave back is simply freed, as is one whose pool is gone.
struct CacheChangePool::ReturningDeleter {
  std::weak_ptr<Idle> pool;
  // The same pool, compared with the one `return_changes` holds on this thread: released
  // there, the change parks without reaching the pool through its weak reference.
  const Idle* held_pool = nullptr;
  std::atomic<bool> returned{false};
  // Filled once the block exists: the deleter is moved several times on the way in, always
  // before, so a move leaves the change out (g++ 12 at -O2 also warns of moving the empty one).
  std::optional<CacheChange> change;

  explicit ReturningDeleter(const std::shared_ptr<Idle>& to) : pool(to), held_pool(to.get()) {}
  ReturningDeleter(ReturningDeleter&& other) noexcept
      : pool(std::move(other.pool)), held_pool(other.held_pool), returned(other.returned.load()) {}
  // Out of line: inlined into `share_change`, g++ 12 at -O2 sees the empty change's payload as
  // uninitialised.
  [[gnu::noinline]] ~ReturningDeleter() = default;

  void operator()(const CacheChange* /*held*/) {
    if (!change) return;
    if (returned.load(std::memory_order_acquire)) {
      if (parking_under_lock == held_pool) {
        // `return_changes` of this pool holds it alive and locked.
        static_cast<Idle*>(const_cast<void*>(parking_under_lock))->park(std::move(*change));
      } else if (auto idle = pool.lock()) {
        idle->park(std::move(*change));
      }
    }
    // Freed now: a weak reference keeps the block, and would keep the payload with it.
    change.reset();
  }
};

namespace {

// Memory of the control blocks of shared changes whose last reference went, kept by the thread
// that let go of them for its next share: no lock on the road of a sample, where the thread
// that receives a change is as a rule the one that takes it and lets it go. Bounded per
// thread and shape, by as many as a take of a full reader cache lets go of at once; the blocks
// of one shape have one size, that of the first one kept.
constexpr std::size_t kBlocksPerThread = 1024;

struct ThreadBlocks {
  void* free[kBlocksPerThread];
  std::size_t count;
  std::size_t size;
  // Past the end of the thread's cleanup: blocks freed later go straight to the heap.
  bool closed;
};
// One store per shape of block: a pooled change with its deleter, and a plain one. A thread
// that receives both builtin and user changes keeps both.
constexpr std::size_t kShapes = 2;
// Trivially destructible, so that a block freed by another thread-local's destructor still
// finds it; `BlocksCleanup` frees what it keeps when the thread ends.
constinit thread_local ThreadBlocks t_blocks[kShapes]{};

struct BlocksCleanup {
  BlocksCleanup() = default;
  BlocksCleanup(const BlocksCleanup&) = delete;
  BlocksCleanup& operator=(const BlocksCleanup&) = delete;
  ~BlocksCleanup() {
    for (ThreadBlocks& blocks : t_blocks) {
      for (std::size_t i = 0; i < blocks.count; ++i) ::operator delete(blocks.free[i]);
      blocks.count = 0;
      blocks.closed = true;
    }
  }
};

void* take_block(std::size_t shape, std::size_t bytes) {
  ThreadBlocks& blocks = t_blocks[shape];
  if (blocks.count > 0 && bytes == blocks.size) return blocks.free[--blocks.count];
  return ::operator new(bytes);
}

void give_back_block(std::size_t shape, void* block, std::size_t bytes) {
  ThreadBlocks& blocks = t_blocks[shape];
  if (blocks.closed || blocks.count == kBlocksPerThread ||
      (blocks.size != 0 && bytes != blocks.size)) {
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

CacheChangePool::CacheChangePool(std::shared_ptr<Idle> idle) : idle_(std::move(idle)) {}

void CacheChangePool::Idle::park(CacheChange&& change) {
  // A received payload is a share of its message or of a whole receive area: an idle change
  // holding it would keep that memory alive until it is taken again, which a reader's pool may
  // never do. Only an owned buffer is worth keeping.
  if (change.data_payload.is_shared()) change.data_payload.value = DataPayload::Owned{};
  std::unique_lock lock(mutex, std::defer_lock);
  if (parking_under_lock != this) lock.lock();
  if (changes.size() < cap) changes.push_back(std::move(change));
}

CacheChangePool::CacheChangePool(std::size_t count) : idle_(std::make_shared<Idle>()) {
  idle_->cap = count;
  idle_->changes.resize(std::min(count, kMaxPrefilled));
}

CacheChangePool CacheChangePool::with_cap(std::size_t cap) {
  auto idle = std::make_shared<Idle>();
  idle->cap = cap;
  return CacheChangePool(std::move(idle));
}

CacheChange CacheChangePool::take_change() {
  std::lock_guard lock(idle_->mutex);
  if (idle_->changes.empty()) return CacheChange{};
  // Assigned, not move-constructed: g++ 12 at -O2 sees an uninitialised payload otherwise.
  CacheChange change;
  change = std::move(idle_->changes.back());
  idle_->changes.pop_back();
  return change;
}

SharedCacheChange CacheChangePool::share_change(CacheChange&& change) {
  SharedCacheChange block(nullptr, ReturningDeleter(idle_), BlockAllocator<CacheChange, 0>());
  const CacheChange* held =
      &std::get_deleter<ReturningDeleter>(block)->change.emplace(std::move(change));
  return SharedCacheChange(std::move(block), held);
}

SharedCacheChange CacheChangePool::share_plain(CacheChange&& change) {
  return std::allocate_shared<CacheChange>(BlockAllocator<CacheChange, 1>(), std::move(change));
}

SharedCacheChange CacheChangePool::share_returned(CacheChange&& change) {
  SharedCacheChange shared = share_change(std::move(change));
  std::get_deleter<ReturningDeleter>(shared)->returned.store(true, std::memory_order_release);
  return shared;
}

void CacheChangePool::return_change(SharedCacheChange change) {
  if (!change) return;
  if (auto* deleter = std::get_deleter<ReturningDeleter>(change)) {
    deleter->returned.store(true, std::memory_order_release);
    return;  // dropping `change` here may be the last release, which parks it
  }
  if (change.use_count() == 1) {
    // Sole owner of a plain shared change: it is not const underneath (make_shared of a
    // CacheChange), so it can be moved out.
    idle_->park(std::move(const_cast<CacheChange&>(*change)));
  }
}

void CacheChangePool::return_changes(std::span<SharedCacheChange> changes) {
  std::lock_guard lock(idle_->mutex);
  struct Held {
    explicit Held(const void* pool) { parking_under_lock = pool; }
    ~Held() { parking_under_lock = nullptr; }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
  } held(idle_.get());
  for (auto& change : changes) {
    // Released in place, not handed on by value: the last reference, as a rule, goes here.
    if (auto* deleter = std::get_deleter<ReturningDeleter>(change)) {
      deleter->returned.store(true, std::memory_order_release);
      change.reset();
    } else {
      return_change(std::move(change));
    }
  }
}

std::size_t CacheChangePool::cap() const { return idle_->cap; }

std::size_t CacheChangePool::idle_count() const {
  std::lock_guard lock(idle_->mutex);
  return idle_->changes.size();
}

}  // namespace zorvane::rtps::entities::history
