#include "infrastructure/qos/reliability_extension.hpp"

#include <optional>

#include <fmt/format.h>

#include "common/env.hpp"

namespace zorvane::infrastructure::qos {

namespace {

std::optional<bool> env_disable_piggyback_heartbeat_default() {
  return common::env_bool("ZORVANE_DISABLE_PIGGYBACK_HEARTBEAT_DEFAULT");
}
using common::env_nack_frag_max_retries;
using common::env_nack_frag_response_delay_ms;
using common::env_nack_frag_retry_ms;
using common::env_nack_response_delay_ms;

}  // namespace

Duration duration_from_millis(std::uint32_t millis) {
  return {static_cast<std::int32_t>(millis / 1000), (millis % 1000) * 1'000'000};
}

WriterReliabilityExtensionQosPolicy::WriterReliabilityExtensionQosPolicy()
    : disable_piggyback_heartbeat(env_disable_piggyback_heartbeat_default().value_or(false)),
      heartbeat_period{2, 0},
      initial_heartbeat_delay{0, 10'000'000},
      push_mode(true),
      nack_suppression_duration(kDurationZero),
      nack_response_delay(duration_from_millis(env_nack_response_delay_ms().value_or(0))) {}

ReaderReliabilityExtensionQosPolicy::ReaderReliabilityExtensionQosPolicy()
    : heartbeat_response_delay{0, 80'000'000},
      heartbeat_suppression_duration(kDurationZero),
      preemptive_acknack_delay{0, 80'000'000},
      nack_frag_response_delay(duration_from_millis(env_nack_frag_response_delay_ms().value_or(5))),
      nack_frag_retry_delay(duration_from_millis(env_nack_frag_retry_ms().value_or(200))),
      nack_frag_max_retries(env_nack_frag_max_retries().value_or(10)) {}

std::string debug_string(const WriterReliabilityExtensionQosPolicy& p) {
  return fmt::format(
      "WriterReliabilityExtensionQosPolicy {{ disable_piggyback_heartbeat: {}, heartbeat_period: "
      "{}, initial_heartbeat_delay: {}, push_mode: {}, nack_suppression_duration: {}, "
      "nack_response_delay: {} }}",
      p.disable_piggyback_heartbeat, debug_string(p.heartbeat_period),
      debug_string(p.initial_heartbeat_delay), p.push_mode,
      debug_string(p.nack_suppression_duration), debug_string(p.nack_response_delay));
}

std::string debug_string(const ReaderReliabilityExtensionQosPolicy& p) {
  return fmt::format(
      "ReaderReliabilityExtensionQosPolicy {{ heartbeat_response_delay: {}, "
      "heartbeat_suppression_duration: {}, preemptive_acknack_delay: {}, "
      "nack_frag_response_delay: {}, nack_frag_retry_delay: {}, nack_frag_max_retries: {} }}",
      debug_string(p.heartbeat_response_delay), debug_string(p.heartbeat_suppression_duration),
      debug_string(p.preemptive_acknack_delay), debug_string(p.nack_frag_response_delay),
      debug_string(p.nack_frag_retry_delay), p.nack_frag_max_retries);
}

}  // namespace zorvane::infrastructure::qos
