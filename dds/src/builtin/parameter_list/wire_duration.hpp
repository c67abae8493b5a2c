#pragma once

#include "infrastructure/time.hpp"
#include "types/rtps_time.hpp"

namespace zorvane::builtin::parameter_list {

// A `Duration` as parameter values carry it. Seconds are kept and the nanoseconds become a
// rounded binary fraction; the infinite duration, and a nanosecond field of 0xffffffff, give the
// fraction 0xffffffff. A duration whose nanoseconds hold whole seconds is normalised first; one
// whose seconds then leave the 32-bit range saturates to the wire's infinity.
types::RtpsDuration duration_to_wire(const infrastructure::Duration& d);

// The wire form back: seconds kept, the fraction rounded to the nearest nanosecond; the fraction
// 0xffffffff gives nanoseconds 0x7fffffff with seconds 0x7fffffff (the infinite duration) and
// 0xffffffff with any other seconds.
infrastructure::Duration duration_from_wire(const types::RtpsDuration& d);

}  // namespace zorvane::builtin::parameter_list
