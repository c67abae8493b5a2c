#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/mutexed.hpp"
#include "infrastructure/error.hpp"
#include "infrastructure/time.hpp"
#include "types/guid.hpp"
#include "types/rtps_time.hpp"
#include "utils/timer/timer_callback.hpp"
#include "utils/timer/timer_key.hpp"

namespace zorvane::utils::timer {
class TimerHandler;
}

namespace zorvane::dcps::publication {

using infrastructure::DdsResult;
using infrastructure::Duration;

// The writer histories' table of lifespan timers: the key of each writer's one timer, by the
// writer's GUID, and the participant's timer service they run on, handed in when the history is
// made (before its DCPS writer exists). The service is held weakly, as the timers' callbacks
// hold the table: once it is gone the timers are only taken out of the table. Shared between a
// history and its timers' callbacks. A reader history keeps a table of its own, whose keys name
// the reader too, so that no two histories of one participant share a key.
struct LifespanTimers : common::Mutexed<std::unordered_map<types::Guid, utils::timer::TimerKey>> {
  using KeyOf = utils::timer::TimerKey (*)(const types::EntityId& owner, const types::Guid& writer);
  // `key_of` names the timer of a writer for the history's `owner` entity; by default the
  // writer history's key, which needs no owner.
  explicit LifespanTimers(std::weak_ptr<utils::timer::TimerHandler> timer_service = {},
                          KeyOf key_of = nullptr, types::EntityId owner = {})
      : service(std::move(timer_service)), key_of_(key_of), owner_(owner) {}
  const std::weak_ptr<utils::timer::TimerHandler> service;

  utils::timer::TimerKey key(const types::Guid& writer) const;

 private:
  const KeyOf key_of_;
  const types::EntityId owner_;
};

// No lifespan timer is aimed closer than this, so an expiry that is already due (or a
// lifespan of a few nanoseconds) cannot make the timer thread spin.
inline constexpr std::chrono::nanoseconds kMinLifespanPeriod = std::chrono::milliseconds(1);

// When a change stamped `timestamp` expires under `lifespan`; a negative lifespan counts as
// zero, the infinite and invalid timestamps keep their special values, and a sum past the
// last representable second is infinite.
types::RtpsTime lifespan_expiry(const types::RtpsTime& timestamp, const Duration& lifespan);

// Nanoseconds since the epoch, rounded to nearest; the infinite time is the largest number.
std::uint64_t rtps_time_nanos(const types::RtpsTime& t);

// What one scan of a history found: the positions of the expired changes in scan order, and
// the expiry of the first change that has not expired yet.
struct LifespanScan {
  std::vector<std::size_t> expired;
  std::optional<types::RtpsTime> next_expiry;
};

// Scans `changes` (shared references to records with `writer_guid`, an optional
// `source_timestamp` and possibly an optional `lifespan_duration`, which replaces `lifespan`
// when present) in order for those of `writer` that have expired at `now`. Changes of
// other writers and changes without a timestamp are passed over; the scan stops at the first
// change that has not expired.
template <class Changes>
LifespanScan scan_lifespan(const Changes& changes, const types::Guid& writer,
                           const Duration& lifespan, const types::RtpsTime& now) {
  LifespanScan scan;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const auto& change = *changes[i];
    if (change.writer_guid != writer || !change.source_timestamp) continue;
    // A change that carries its own lifespan (the writer's when it was written) keeps it.
    Duration own = lifespan;
    if constexpr (requires { change.lifespan_duration; }) {
      if (change.lifespan_duration) own = *change.lifespan_duration;
    }
    const types::RtpsTime expiry = lifespan_expiry(*change.source_timestamp, own);
    if (now < expiry) {
      scan.next_expiry = expiry;
      break;
    }
    scan.expired.push_back(i);
  }
  return scan;
}

// The key of the lifespan timer of `writer` in a writer history.
utils::timer::TimerKey lifespan_timer_key(const types::Guid& writer);

// Starts the lifespan timer of `writer` on the timer service of `timers` and records it there,
// under a key of the table's kind:
// a repeating timer with period `lifespan` running `callback`. Does nothing when the lifespan is
// infinite (or negative), the writer has a timer already or the service is gone. Answers
// whether a timer was started.
bool install_lifespan_timer(LifespanTimers& timers, const types::Guid& writer,
                            const Duration& lifespan, utils::timer::TimerCallback callback);

// Re-aims the lifespan timer of `writer`: it fires `delay` after the request is applied and
// then every `delay`, never more often than every `kMinLifespanPeriod`. Nothing happens when
// the writer has no timer.
DdsResult<void> reschedule_lifespan_timer(LifespanTimers& timers, const types::Guid& writer,
                                          std::chrono::nanoseconds delay);

// Takes the lifespan timer of `writer` out of `timers` and off its timer service (when that is
// still there); for the deletion of a writer. Nothing happens when the writer has no timer.
// Only finds the service, never makes one: no thread is started.
void remove_lifespan_timer(LifespanTimers& timers, const types::Guid& writer);

// The re-aim at the end of a firing: at the next expiry when the scan found one (at once when
// it is already due), otherwise one lifespan later.
void reaim_lifespan_timer(LifespanTimers& timers, const types::Guid& writer,
                          const Duration& lifespan, const LifespanScan& scan,
                          const types::RtpsTime& now);

// The callback of a writer's lifespan timer. `Writer` reaches its history through
// `history()`, a shared `common::Mutexed<H>`; H answers `changes()` (shared references to its
// changes in the order they were added) and `remove_change(change)` (a `DdsResult<void>`).
// Each firing removes the writer's expired changes and re-aims the timer at the next expiry.
// Once the writer is gone, the firing takes the timer and its table entry away instead.
template <class Writer>
utils::timer::TimerCallback make_lifespan_callback(std::weak_ptr<Writer> writer,
                                                   std::shared_ptr<LifespanTimers> timers,
                                                   types::Guid writer_guid, Duration lifespan) {
  return utils::timer::make_timer_callback(
      [writer = std::move(writer), timers = std::move(timers), writer_guid, lifespan] {
        const std::shared_ptr<Writer> strong = writer.lock();
        if (!strong) {
          remove_lifespan_timer(*timers, writer_guid);
          return;
        }
        auto history = strong->history()->lock();
        const types::RtpsTime now = types::RtpsTime::now();
        LifespanScan scan;
        std::vector<std::remove_cvref_t<decltype(history->changes()[0])>> expired;
        {
          // A view or a copy: the removals come after the scan.
          const auto& snapshot = history->changes();
          scan = scan_lifespan(snapshot, writer_guid, lifespan, now);
          expired.reserve(scan.expired.size());
          for (const std::size_t i : scan.expired) expired.push_back(snapshot[i]);
        }
        // A failed removal leaves the change for the next firing.
        for (auto& change : expired) (void)history->remove_change(change);
        reaim_lifespan_timer(*timers, writer_guid, lifespan, scan, now);
      });
}

}  // namespace zorvane::dcps::publication
