#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "infrastructure/error.hpp"
#include "infrastructure/time.hpp"

namespace zorvane::infrastructure {
struct SqlValue;
class AnyValueRef;
}  // namespace zorvane::infrastructure

namespace zorvane::infrastructure::qos {

// The reliable writer's protocol timing beyond the standard policies. It has no policy id.
struct WriterReliabilityExtensionQosPolicy {
  bool disable_piggyback_heartbeat;
  Duration heartbeat_period;
  Duration initial_heartbeat_delay;
  bool push_mode;
  Duration nack_suppression_duration;
  Duration nack_response_delay;

  static constexpr std::string_view type_name() { return "WriterReliabilityExtensionQosPolicy"; }

  // Filter field access: the two switches as 0 or 1 and `<duration field>.sec` and `.nanosec`; a
  // duration field alone is refused.
  static DdsResult<infrastructure::SqlValue> sql_field_value(infrastructure::AnyValueRef value,
                                                             std::string_view path);
  // True for each field name, and for the dotted paths that a field's own type knows.
  static bool sql_has_field(std::string_view path);

  // The default: 2 s heartbeat period, 10 ms initial heartbeat delay, push mode on, no NACK
  // suppression; the piggyback switch from ZORVANE_DISABLE_PIGGYBACK_HEARTBEAT_DEFAULT (false
  // when unset or not a boolean) and the NACK response delay from
  // ZORVANE_NACK_RESPONSE_DELAY_MS (0 when unset or unreadable). Reads the environment at
  // every call.
  WriterReliabilityExtensionQosPolicy();

  friend bool operator==(const WriterReliabilityExtensionQosPolicy&,
                         const WriterReliabilityExtensionQosPolicy&) = default;
};

// The reliable reader's protocol timing beyond the standard policies. It has no policy id.
struct ReaderReliabilityExtensionQosPolicy {
  Duration heartbeat_response_delay;
  Duration heartbeat_suppression_duration;
  Duration preemptive_acknack_delay;
  Duration nack_frag_response_delay;
  Duration nack_frag_retry_delay;
  std::uint32_t nack_frag_max_retries;

  static constexpr std::string_view type_name() { return "ReaderReliabilityExtensionQosPolicy"; }

  // The default: 80 ms heartbeat response delay, no heartbeat suppression, 80 ms preemptive
  // ACKNACK delay; ZORVANE_NACK_FRAG_RESPONSE_DELAY_MS (else 5 ms), ZORVANE_NACK_FRAG_RETRY_MS
  // (else 200 ms) and ZORVANE_NACK_FRAG_MAX_RETRIES (else 10). Reads the environment at every
  // call.
  ReaderReliabilityExtensionQosPolicy();

  // Filter field access: `nack_frag_max_retries` as an integer, `<duration field>.sec` and
  // `.nanosec` through the duration's own access; a duration field alone is unsupported.
  static DdsResult<infrastructure::SqlValue> sql_field_value(infrastructure::AnyValueRef value,
                                                             std::string_view path);
  // True for the six field names and for `sec` and `nanosec` below a duration field.
  static bool sql_has_field(std::string_view path);

  friend bool operator==(const ReaderReliabilityExtensionQosPolicy&,
                         const ReaderReliabilityExtensionQosPolicy&) = default;
};

// A count of milliseconds as a duration: 1500 is 1 s and 500,000,000 ns.
Duration duration_from_millis(std::uint32_t millis);

// Diagnostic forms: the type name and the fields in declared order.
std::string debug_string(const WriterReliabilityExtensionQosPolicy& p);
std::string debug_string(const ReaderReliabilityExtensionQosPolicy& p);

}  // namespace zorvane::infrastructure::qos
