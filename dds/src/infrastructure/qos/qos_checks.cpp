/*
 * Tests a QoS record in two independent ways and turns a failure into one logged error. The value
 * checks pass a collector over the fields in a fixed order; it keeps the first fault and reports
 * it at the end. The limit checks hand their numbers to one shared rule, which refuses at the
 * first disagreement it meets. That rule takes -1 as unlimited and any other number at face value,
 * so a limit of -2 is caught by the value checks and not by it.
 */
#include "infrastructure/qos/qos_checks.hpp"

#include <fmt/format.h>

#include <optional>
#include <string>

#include "common/log.hpp"

namespace zorvane::infrastructure::qos {

namespace {

constexpr std::int32_t kLengthUnlimited = -1;

// Walks the fields of one record and keeps the text of the first invalid value.
class ValueCheck {
 public:
  // Only a view of the name is kept, so the text must outlive the check; the callers here pass
  // string literals.
  explicit ValueCheck(std::string_view record) : record_(record) {}

  // Nanoseconds at or above a second carry into the seconds first: (-1, 1500000000) is 0.5 s.
  void duration(std::string_view field, const Duration& d) {
    // An earlier fault ends the test, which is what keeps the first one. The infinite duration is
    // accepted before any normalising. After the carry the sign of the seconds decides: (-1,
    // 500000000) stays at -1 and is refused as -0.5 s.
    if (fault_ || d.is_infinite() || d.normalised().sec >= 0) return;
    // The text shows the duration as it was given, not its normalised form.
    fault_ = fmt::format("{} {} is negative: {}", record_, field, debug_string(d));
  }

  void depth(std::string_view field, const HistoryQosPolicyKind& kind) {
    // A depth counts only under KeepLast, so KeepAll passes whatever its depth holds. KeepLast
    // with depth 0 is refused.
    if (fault_ || !kind.is_keep_last() || kind.depth >= 1) return;
    fault_ = fmt::format("{} {} {} is below 1", record_, field, kind.depth);
  }

  void limit(std::string_view field, std::int32_t value) {
    // Both -1 and 0 pass; -2 is the first value refused.
    if (fault_ || value >= kLengthUnlimited) return;
    fault_ = fmt::format("{} {} {} is below -1 (unlimited)", record_, field, value);
  }

  DdsResult<void> result() const {
    // Logging happens here and not when a fault is found, so a record with three bad values gives
    // one log line. Call it once per check, since each call on a fault logs again.
    if (fault_) return refuse(kQosCheckTarget, DdsError::Kind::BadParameter, *fault_);
    return {};
  }

 private:
  std::string_view record_;
  std::optional<std::string> fault_;
};

// The policies topics, writers and readers hold alike.
template <class Qos>
void shared_values(ValueCheck& check, const Qos& qos) {
  // The order of these calls decides which fault is reported: with a negative deadline and a
  // history depth of 0, the caller hears only of the deadline.
  check.duration("deadline.period", qos.deadline.period);
  check.duration("latency_budget.duration", qos.latency_budget.duration);
  check.duration("liveliness.lease_duration", qos.liveliness.lease_duration);
  check.duration("reliability.max_blocking_time", qos.reliability.max_blocking_time);
  check.depth("history.depth", qos.history.kind);
  check.limit("resource_limits.max_samples", qos.resource_limits.max_samples);
  check.limit("resource_limits.max_instances", qos.resource_limits.max_instances);
  check.limit("resource_limits.max_samples_per_instance",
              qos.resource_limits.max_samples_per_instance);
}

// Used for topics and writers; the reader check does not call it.
void service_values(ValueCheck& check, const DurabilityServiceQosPolicy& service) {
  check.duration("durability_service.service_cleanup_delay", service.service_cleanup_delay);
  // The text says history_depth although the member is history_kind, because the value it reports
  // is the depth inside the kind.
  check.depth("durability_service.history_depth", service.history_kind);
  check.limit("durability_service.max_samples", service.max_samples);
  check.limit("durability_service.max_instances", service.max_instances);
  check.limit("durability_service.max_samples_per_instance", service.max_samples_per_instance);
}

// `prefix` names the limits ("resource_limits." or "durability_service."), `depth_field` the
// depth of the history they are held against.
DdsResult<void> limits_rule(std::string_view record, std::string_view prefix,
                            std::int32_t max_samples, std::int32_t per_instance,
                            std::string_view depth_field, const HistoryQosPolicyKind& history) {
  constexpr auto kInconsistent = DdsError::Kind::InconsistentPolicy;
  // 100 samples with an unlimited count per instance is refused here. The next test would let it
  // through, since 100 is not below -1.
  if (max_samples != kLengthUnlimited && per_instance == kLengthUnlimited) {
    return refuse(kQosCheckTarget, kInconsistent,
                  fmt::format("{} {}max_samples {} is limited but {}max_samples_per_instance is "
                              "unlimited",
                              record, prefix, max_samples, prefix));
  }
  // 10 samples with 20 per instance is refused, and equal values pass. An unlimited max_samples
  // has to be excluded first, because -1 would compare as below every real count.
  if (max_samples != kLengthUnlimited && max_samples < per_instance) {
    return refuse(kQosCheckTarget, kInconsistent,
                  fmt::format("{} {}max_samples {} is below {}max_samples_per_instance {}", record,
                              prefix, max_samples, prefix, per_instance));
  }
  // KeepLast 5 with 3 samples per instance is refused. KeepAll has no depth to compare, and an
  // unlimited count per instance holds any depth.
  if (per_instance != kLengthUnlimited && history.is_keep_last() && history.depth > per_instance) {
    return refuse(kQosCheckTarget, kInconsistent,
                  fmt::format("{} {} {} is above {}max_samples_per_instance {}", record,
                              depth_field, history.depth, prefix, per_instance));
  }
  return {};
}

}  // namespace

tl::unexpected<DdsError> refuse(std::string_view target, DdsError::Kind kind,
                                std::string_view text) {
  // The log line and the returned error share the same text, but only the log line carries the
  // ending with the kind.
  ZORVANE_LOG_ERROR(target, "{} - returning {}", text, kind_name(kind));
  return tl::unexpected(DdsError::with_text(kind, std::string(text)));
}

DdsResult<void> check_values(const TopicQos& qos) {
  ValueCheck check("TopicQos");
  shared_values(check, qos);
  check.duration("lifespan.duration", qos.lifespan.duration);
  service_values(check, qos.durability_service);
  return check.result();
}

DdsResult<void> check_values(const DataWriterQos& qos) {
  ValueCheck check("DataWriterQos");
  shared_values(check, qos);
  check.duration("lifespan.duration", qos.lifespan.duration);
  service_values(check, qos.durability_service);
  // Only the durations of the extension are tested; its other fields take no part.
  const auto& extension = qos.writer_reliability_extension;
  check.duration("writer_reliability_extension.heartbeat_period", extension.heartbeat_period);
  check.duration("writer_reliability_extension.initial_heartbeat_delay",
                 extension.initial_heartbeat_delay);
  check.duration("writer_reliability_extension.nack_suppression_duration",
                 extension.nack_suppression_duration);
  check.duration("writer_reliability_extension.nack_response_delay", extension.nack_response_delay);
  return check.result();
}

DdsResult<void> check_values(const DataReaderQos& qos) {
  ValueCheck check("DataReaderQos");
  shared_values(check, qos);
  // A reader has neither the lifespan nor the durability service test of the other two records,
  // but adds its filter separation and the two autopurge delays.
  check.duration("time_based_filter.minimum_separation", qos.time_based_filter.minimum_separation);
  check.duration("reader_data_lifecycle.autopurge_nowriter_samples_delay",
                 qos.reader_data_lifecycle.autopurge_nowriter_samples_delay);
  check.duration("reader_data_lifecycle.autopurge_disposed_samples_delay",
                 qos.reader_data_lifecycle.autopurge_disposed_samples_delay);
  const auto& extension = qos.reader_reliability_extension;
  check.duration("reader_reliability_extension.heartbeat_response_delay",
                 extension.heartbeat_response_delay);
  check.duration("reader_reliability_extension.heartbeat_suppression_duration",
                 extension.heartbeat_suppression_duration);
  check.duration("reader_reliability_extension.preemptive_acknack_delay",
                 extension.preemptive_acknack_delay);
  check.duration("reader_reliability_extension.nack_frag_response_delay",
                 extension.nack_frag_response_delay);
  check.duration("reader_reliability_extension.nack_frag_retry_delay",
                 extension.nack_frag_retry_delay);
  return check.result();
}

DdsResult<void> check_limits(std::string_view record, const ResourceLimitsQosPolicy& limits,
                             const HistoryQosPolicyKind& history) {
  // max_instances is not passed on, so it cannot cause a refusal here.
  return limits_rule(record, "resource_limits.", limits.max_samples,
                     limits.max_samples_per_instance, "history.depth", history);
}

DdsResult<void> check_limits(std::string_view record, const DurabilityServiceQosPolicy& service) {
  // The service brings its own history, so the limits are compared with that and not with the
  // history policy of the record.
  return limits_rule(record, "durability_service.", service.max_samples,
                     service.max_samples_per_instance, "durability_service.history_depth",
                     service.history_kind);
}

}  // namespace zorvane::infrastructure::qos
