/*
 * Supplies the process-wide clock through one atomic pointer, which a scoped override swaps and
 * later restores.
 */
#include "common/clock.hpp"

namespace zorvane::common {

namespace {

class SystemClock final : public Clock {
 public:
  std::chrono::nanoseconds monotonic() const override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
  }
  std::chrono::nanoseconds realtime() const override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
  }
};

const SystemClock kSystemClock{};

// Null means the system clock, so no static initialisation order matters.
std::atomic<const Clock*> g_override{nullptr};

}  // namespace

const Clock& system_clock() { return kSystemClock; }

const Clock& clock() {
  // The acquire pairs with the release of the installing thread, so a reader that sees the
  // replacement also sees it fully constructed.
  const Clock* c = g_override.load(std::memory_order_acquire);
  return c != nullptr ? *c : kSystemClock;
}

// The exchange remembers the clock it displaces, so overrides nest; they must end in reverse order
// of creation.
ScopedClockOverride::ScopedClockOverride(const Clock& replacement)
    : previous_(g_override.exchange(&replacement, std::memory_order_acq_rel)) {}

ScopedClockOverride::~ScopedClockOverride() {
  g_override.store(previous_, std::memory_order_release);
}

}  // namespace zorvane::common
