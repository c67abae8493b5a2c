#pragma once

#include <chrono>
#include <variant>

#include "types/entity_id.hpp"
#include "utils/timer/timer_callback.hpp"
#include "utils/timer/timer_key.hpp"

namespace zorvane::utils::timer {

// The span between firings. Negative spans count as zero.
using TimerPeriod = std::chrono::nanoseconds;

// One request to a participant's timer thread. Requests are applied in arrival order; a
// request naming a key without a timer is ignored. Dropping a request that was never applied
// releases its callback.
namespace timer_message {

// Starts a timer due `period` after it is applied; ignored (and `callback` released) when the
// key already has a timer.
struct Add {
  TimerKey key;
  TimerPeriod period;
  TimerCallback callback;
  bool repeat = false;
};
struct Remove {
  TimerKey key;
};
// Removes every timer of kinds 0 to 7 whose key carries `entity`.
struct RemoveEntity {
  types::EntityId entity;
};
// Stops a timer firing, keeping it; a paused timer does not count its pause.
struct Pause {
  TimerKey key;
};
// Restarts a paused timer, due `period` after the resume is applied.
struct Resume {
  TimerKey key;
};
// Changes the period; a running timer starts counting again from the request, a paused one
// keeps waiting for its resume.
struct Reschedule {
  TimerKey key;
  TimerPeriod period;
};
// Ends the timer thread after its current pass; later requests of the same batch are dropped.
struct Shutdown {};

}  // namespace timer_message

using TimerMessage =
    std::variant<timer_message::Add, timer_message::Remove, timer_message::RemoveEntity,
                 timer_message::Pause, timer_message::Resume, timer_message::Reschedule,
                 timer_message::Shutdown>;

}  // namespace zorvane::utils::timer
