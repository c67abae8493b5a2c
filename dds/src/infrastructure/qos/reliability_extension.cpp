/*
 * Fills in the default protocol timing of reliable writers and readers, with fixed values for some
 * fields and environment settings for others. Each constructor asks the environment helpers for an
 * optional value and falls back through value_or when there is none. Settings in milliseconds then
 * pass through duration_from_millis.
 */
#include "infrastructure/qos/reliability_extension.hpp"

#include <optional>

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
  // The remainder is at most 999, so the nanoseconds stay below one second and fit 32 bits: 200
  // gives 0 s and 200,000,000 ns.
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

}  // namespace zorvane::infrastructure::qos
