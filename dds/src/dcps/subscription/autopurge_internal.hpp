#pragma once

// The names and delays of a data reader's autopurge timers.

#include <chrono>
#include <optional>

#include "dcps/subscription/instance_info.hpp"
#include "infrastructure/time.hpp"
#include "utils/timer/timer_key.hpp"

namespace zorvane::dcps::subscription {

// The timer of one instance and kind: kind 10 (disposed) or 11 (no writers), the reader's
// entity id, then the instance handle's bytes and defined flag.
utils::timer::TimerKey autopurge_timer_key(const AutopurgeKey& key);

// The QoS delay as a timer period: seconds and nanoseconds added up (nanoseconds of a second
// or more carry into the seconds); none for the infinite delay, zero for a negative one.
std::optional<std::chrono::nanoseconds> autopurge_delay(const infrastructure::Duration& delay);

}  // namespace zorvane::dcps::subscription
