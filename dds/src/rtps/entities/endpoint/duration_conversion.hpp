#pragma once

#include <chrono>

#include "infrastructure/time.hpp"
#include "types/rtps_time.hpp"

namespace zorvane::rtps::entities::endpoint {

// A QoS duration as RTPS carries it: seconds unchanged, nanoseconds as a binary fraction
// rounded to nearest; a nanosecond count of 0xffffffff or the infinite duration gives the
// fraction 0xffffffff.
types::RtpsDuration to_rtps_duration(const infrastructure::Duration& duration);

// The span a timer waits for `duration`: negative seconds count as 0, the fraction is rounded
// to nearest nanosecond, and the fraction 0xffffffff counts as 0xffffffff ns.
std::chrono::nanoseconds to_timer_period(const types::RtpsDuration& duration);

}  // namespace zorvane::rtps::entities::endpoint
