/*
 * Computes when stamped changes expire and keeps one repeating timer per writer aimed at the next
 * expiry. Installing adds the timer to the service and records its key in the shared table;
 * re-aiming and removal find the timer through that key. At the end of a firing, the scan's result
 * becomes a delay, which passes through the rescheduling function and its minimum period.
 */
#include "dcps/publication/lifespan_timer.hpp"

#include <algorithm>
#include <limits>

#include "utils/timer/timer_handler.hpp"

namespace zorvane::dcps::publication {

namespace types = zorvane::types;
using utils::timer::TimerHandler;
using utils::timer::TimerKey;

namespace {

constexpr std::uint64_t kNanosPerSec = 1'000'000'000;

// Not `types::fraction_to_nanos`, which keeps 0xffffffff (the invalid marker) as 4294967295 ns:
// here it is an ordinary fraction of 10^9 ns, so an expiry stays within a second of its stamp.
std::uint64_t fraction_to_nanos(std::uint32_t fraction) {
  // Adding 2^31 before the shift rounds to nearest: 0x80000000 gives 500000000, and 0xffffffff
  // gives a full 1000000000, so callers must let the result carry into the seconds.
  return ((std::uint64_t{fraction} * kNanosPerSec) + (std::uint64_t{1} << 31)) >> 32;
}

// The lifespan in nanoseconds, negative totals as zero.
std::uint64_t lifespan_nanos(const Duration& lifespan) {
  // Summed signed, so that -1 s plus 500000000 ns is seen as -500000000 and becomes zero instead
  // of wrapping.
  const std::int64_t total =
      std::int64_t{lifespan.sec} * static_cast<std::int64_t>(kNanosPerSec) + lifespan.nanosec;
  return total < 0 ? 0 : static_cast<std::uint64_t>(total);
}

}  // namespace

types::RtpsTime lifespan_expiry(const types::RtpsTime& timestamp, const Duration& lifespan) {
  if (timestamp == types::TIME_INVALID || timestamp == types::TIME_INFINITE) return timestamp;
  // Both terms stay below 2^63: at most 2^32 s and 2^31 s in nanoseconds.
  const std::uint64_t sum = std::uint64_t{timestamp.seconds} * kNanosPerSec +
                            fraction_to_nanos(timestamp.fraction) + lifespan_nanos(lifespan);
  // Dividing the whole sum carries nanoseconds over: 10.5 s plus a 0.7 s lifespan gives 11 s and
  // 200000000 ns.
  const std::uint64_t seconds = sum / kNanosPerSec;
  // 0xffffffff seconds is where the special values live.
  if (seconds >= 0xffffffff) return types::TIME_INFINITE;
  return {static_cast<std::uint32_t>(seconds),
          types::nanos_to_fraction(static_cast<std::uint32_t>(sum % kNanosPerSec))};
}

std::uint64_t rtps_time_nanos(const types::RtpsTime& t) {
  if (t == types::TIME_INFINITE) return std::numeric_limits<std::uint64_t>::max();
  return std::uint64_t{t.seconds} * kNanosPerSec + fraction_to_nanos(t.fraction);
}

TimerKey lifespan_timer_key(const types::Guid& writer) {
  return TimerKey::guid(TimerKey::kWriterLifespan, writer);
}

TimerKey LifespanTimers::key(const types::Guid& writer) const {
  return key_of_ ? key_of_(owner_, writer) : lifespan_timer_key(writer);
}

bool install_lifespan_timer(LifespanTimers& timers, const types::Guid& writer,
                            const Duration& lifespan, utils::timer::TimerCallback callback) {
  const auto period = Duration::to_std(lifespan);
  if (!period) return false;
  const std::shared_ptr<TimerHandler> handler = timers.service.lock();
  if (!handler) return false;
  // Held through the add and the emplace, so two concurrent installs for one writer cannot both
  // start a timer.
  auto table = timers.lock();
  if (table->contains(writer)) return false;
  const TimerKey key = timers.key(writer);
  handler->add(key, std::max(*period, kMinLifespanPeriod), std::move(callback), true);
  table->emplace(writer, key);
  return true;
}

DdsResult<void> reschedule_lifespan_timer(LifespanTimers& timers, const types::Guid& writer,
                                          std::chrono::nanoseconds delay) {
  const std::shared_ptr<TimerHandler> handler = timers.service.lock();
  auto table = timers.lock();
  const auto entry = table->find(writer);
  if (entry == table->end()) return {};
  // Copied while locked: after the unlock another thread may erase the entry.
  const TimerKey key = entry->second;
  table.unlock();
  if (handler) handler->reschedule(key, std::max(delay, kMinLifespanPeriod));
  return {};
}

void remove_lifespan_timer(LifespanTimers& timers, const types::Guid& writer) {
  auto table = timers.lock();
  const auto entry = table->find(writer);
  if (entry == table->end()) return;
  const TimerKey key = entry->second;
  // The entry goes even when the service has expired, so the writer never keeps a stale key.
  table->erase(entry);
  table.unlock();
  if (const std::shared_ptr<TimerHandler> handler = timers.service.lock()) handler->remove(key);
}

void reaim_lifespan_timer(LifespanTimers& timers, const types::Guid& writer,
                          const Duration& lifespan, const LifespanScan& scan,
                          const types::RtpsTime& now) {
  std::chrono::nanoseconds delay;
  if (scan.next_expiry) {
    const std::uint64_t expiry = rtps_time_nanos(*scan.next_expiry);
    const std::uint64_t current = rtps_time_nanos(now);
    // An expiry already past gives zero, where the unsigned subtraction would wrap; rescheduling
    // then raises it to the minimum period.
    const std::uint64_t span = expiry > current ? expiry - current : 0;
    constexpr auto kLongest =
        static_cast<std::uint64_t>(std::numeric_limits<std::chrono::nanoseconds::rep>::max());
    // An infinite expiry counts as the largest unsigned number, so it is capped before the signed
    // conversion, which would otherwise turn it negative.
    delay = std::chrono::nanoseconds(static_cast<std::int64_t>(std::min(span, kLongest)));
  } else {
    const auto full = Duration::to_std(lifespan);
    // Without a finite lifespan there is no delay to aim at, and the timer keeps its current
    // period.
    if (!full) return;
    delay = *full;
  }
  (void)reschedule_lifespan_timer(timers, writer, delay);
}

}  // namespace zorvane::dcps::publication
