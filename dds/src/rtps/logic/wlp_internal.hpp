#pragma once

// Helpers of the writer-liveliness logic's files: lease forms, the periodic interval, the
// message kinds and the log target.

#include <string_view>

#include "builtin/topic/participant_message_data.hpp"
#include "infrastructure/qos/liveliness.hpp"
#include "infrastructure/time.hpp"
#include "rtps/entities/ports/send_command.hpp"
#include "types/rtps_time.hpp"

namespace zorvane::rtps::logic::wlp {

inline constexpr std::string_view kWlpLogTarget = "zorvane::rtps::logic::wlp_logic";

// A lease as RTPS carries it: seconds unchanged, nanoseconds as a rounded binary fraction; the
// infinite lease (and a nanosecond count of 0xffffffff) is the infinite RTPS duration.
types::RtpsDuration to_rtps_lease(const infrastructure::Duration& lease);
// (0, 0) and infinite stand for "no period".
bool is_unset(const types::RtpsDuration& period);
// Seconds (signed) first, then the fraction.
bool shorter(const types::RtpsDuration& a, const types::RtpsDuration& b);
// 2/3 of `period`, which is taken back from its RTPS form first.
entities::ports::Duration periodic_interval(const types::RtpsDuration& period);
// The message kind of a liveliness kind: 00 00 00 01 automatic, 00 00 00 02 manual by
// participant, zeros for any other.
zorvane::builtin::topic::ParticipantMessageDataKind message_kind(
    infrastructure::qos::LivelinessQosPolicyKind kind);

}  // namespace zorvane::rtps::logic::wlp
