#include "handles.hpp"

#include <array>
#include <cstddef>

namespace zorvane::ffi {

namespace {
// Enough to recognise a handle deleted a few hundred deletions ago; the storage held is a few
// dozen bytes per cell.
constexpr std::size_t kQuarantined = 256;
std::array<std::atomic<void*>, kQuarantined> g_quarantine{};
std::atomic<std::size_t> g_next{0};
}  // namespace

void quarantine(void* storage) {
  const std::size_t slot = g_next.fetch_add(1, std::memory_order_relaxed) % kQuarantined;
  void* oldest = g_quarantine[slot].exchange(storage, std::memory_order_acq_rel);
  ::operator delete(oldest);
}

}  // namespace zorvane::ffi
