/*
 * Supplies the default reliability timings of writers and readers and answers field lookups on the
 * reader's by name. The constructors take some defaults from environment variables and fall back
 * to constants where a variable yields no value. A single table ties names to the reader's
 * duration members; both the value lookup and the existence check search it, while each treats the
 * integer retry count as a case of its own.
 */
#include "dcps/infrastructure/qos/reliability_extension.hpp"

#include <array>
#include <optional>

#include <fmt/format.h>

#include "common/env.hpp"
#include "dcps/topic/sql/sql_value.hpp"

namespace zorvane::dcps::infrastructure::qos {

namespace {

namespace sql = topic::sql;

// An empty result is kept apart from an explicit false, so the fallback is chosen by the
// constructor that reads it.
std::optional<bool> env_disable_piggyback_heartbeat_default() {
  return common::env_bool("ZORVANE_DISABLE_PIGGYBACK_HEARTBEAT_DEFAULT");
}
using common::env_nack_frag_max_retries;
using common::env_nack_frag_response_delay_ms;
using common::env_nack_frag_retry_ms;
using common::env_nack_response_delay_ms;

using DurationField = Duration ReaderReliabilityExtensionQosPolicy::*;

struct NamedDurationField {
  std::string_view name;
  DurationField field;
};

// A duration missing here is unknown to both lookups. The size is written out, so raising it
// without adding an entry would leave an element with an empty name and a null member pointer.
constexpr std::array<NamedDurationField, 5> kReaderDurationFields = {{
    {"heartbeat_response_delay", &ReaderReliabilityExtensionQosPolicy::heartbeat_response_delay},
    {"heartbeat_suppression_duration",
     &ReaderReliabilityExtensionQosPolicy::heartbeat_suppression_duration},
    {"preemptive_acknack_delay", &ReaderReliabilityExtensionQosPolicy::preemptive_acknack_delay},
    {"nack_frag_response_delay", &ReaderReliabilityExtensionQosPolicy::nack_frag_response_delay},
    {"nack_frag_retry_delay", &ReaderReliabilityExtensionQosPolicy::nack_frag_retry_delay},
}};

// The duration field of that name, or null.
DurationField reader_duration_field(std::string_view name) {
  for (const NamedDurationField& f : kReaderDurationFields) {
    if (f.name == name) return f.field;
  }
  // A null member pointer tests false, which the callers read as "not a duration".
  return nullptr;
}

}  // namespace

// 1500 ms gives 1 s and 500'000'000 ns. The remainder is at most 999, so the nanoseconds stay
// below one second and the product fits 32 bits.
Duration duration_from_millis(std::uint32_t millis) {
  return {static_cast<std::int32_t>(millis / 1000), (millis % 1000) * 1'000'000};
}

// Without the variables, piggybacking stays on and nacks are answered with no delay. The constants
// are a 2 s heartbeat period and a 10 ms initial delay.
WriterReliabilityExtensionQosPolicy::WriterReliabilityExtensionQosPolicy()
    : disable_piggyback_heartbeat(env_disable_piggyback_heartbeat_default().value_or(false)),
      heartbeat_period{2, 0},
      initial_heartbeat_delay{0, 10'000'000},
      push_mode(true),
      nack_suppression_duration(kDurationZero),
      nack_response_delay(duration_from_millis(env_nack_response_delay_ms().value_or(0))) {}

// The first and third delays are 80 ms. Without the variables, the fragment delays are 5 ms and
// 200 ms, with 10 retries.
ReaderReliabilityExtensionQosPolicy::ReaderReliabilityExtensionQosPolicy()
    : heartbeat_response_delay{0, 80'000'000},
      heartbeat_suppression_duration(kDurationZero),
      preemptive_acknack_delay{0, 80'000'000},
      nack_frag_response_delay(duration_from_millis(env_nack_frag_response_delay_ms().value_or(5))),
      nack_frag_retry_delay(duration_from_millis(env_nack_frag_retry_ms().value_or(200))),
      nack_frag_max_retries(env_nack_frag_max_retries().value_or(10)) {}

DdsResult<sql::SqlValue> ReaderReliabilityExtensionQosPolicy::sql_field_value(
    sql::AnyValueRef value, std::string_view path) {
  const auto* p = value.get<ReaderReliabilityExtensionQosPolicy>();
  if (p == nullptr) return sql::sql_type_mismatch_error();
  const sql::FieldPath f = sql::split_field_path(path);
  if (f.nested) {
    // The head selects the member and the rest of the path is left to Duration to resolve.
    if (DurationField field = reader_duration_field(f.head)) {
      return Duration::sql_field_value(sql::AnyValueRef(p->*field), f.rest);
    }
    // The count is a known scalar, so the error names the part asked of it; other heads are
    // reported as not nested.
    if (f.head == "nack_frag_max_retries") return sql::sql_no_nested_field_error(f.rest);
    return sql::sql_not_nested_type_error(f.head);
  }
  if (path == "nack_frag_max_retries") {
    return sql::SqlValue(static_cast<__int128>(p->nack_frag_max_retries));
  }
  // A whole duration has no single SQL value: the field exists, but only its parts can be read.
  if (reader_duration_field(path) != nullptr) return sql::sql_unsupported_field_type_error();
  return sql::sql_field_not_found_error(path);
}

// Works on the path alone, without a policy object. A bare duration name counts as present even
// though reading it answers an unsupported-type error.
bool ReaderReliabilityExtensionQosPolicy::sql_has_field(std::string_view path) {
  const sql::FieldPath f = sql::split_field_path(path);
  if (f.nested) {
    return reader_duration_field(f.head) != nullptr && (f.rest == "sec" || f.rest == "nanosec");
  }
  return path == "nack_frag_max_retries" || reader_duration_field(path) != nullptr;
}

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

}  // namespace zorvane::dcps::infrastructure::qos
