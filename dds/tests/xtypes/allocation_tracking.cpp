/*
 * Replaces global new and delete with malloc and free, and notes the largest size requested while
 * tracking is on. The throwing forms go through the non-throwing one, which updates the shared
 * maximum. That maximum is process-wide, so requests from other threads during a run count too.
 */
#include "xtypes/allocation_tracking.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_tracking{false};
std::atomic<std::size_t> g_largest{0};

void* allocate_nothrow(std::size_t n) noexcept {
  if (g_tracking.load(std::memory_order_relaxed)) {
    std::size_t seen = g_largest.load(std::memory_order_relaxed);
    // A failed exchange reloads seen: with n 64 and seen 16, another thread storing 100 ends the
    // loop.
    while (n > seen && !g_largest.compare_exchange_weak(seen, n)) {
    }
  }
  // malloc(0) may return null, which allocate would report as bad_alloc.
  return std::malloc(n ? n : 1);
}

void* allocate(std::size_t n) {
  void* p = allocate_nothrow(n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

// The non-throwing forms too (the standard library's temporary buffers use them), so that
// every block the replaced deletes free came from `malloc`.
void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate_nothrow(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate_nothrow(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace zorvane::xtypes::test {

std::size_t largest_allocation(const std::function<void()>& run) {
  g_largest = 0;
  g_tracking = true;
  run();
  g_tracking = false;
  return g_largest;
}

}  // namespace zorvane::xtypes::test
