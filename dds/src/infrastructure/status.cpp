/*
 * Builds the diagnostic text of the status records, in the form "Name { field: value, ... }".
 * Records with the same fields share a template helper that receives the record's name as text;
 * the two with a layout of their own are formatted in place. Policy ids and rejection reasons
 * appear by name, not by number. The field names are written out in the format strings, so
 * renaming a member does not change the text.
 */
#include "infrastructure/status.hpp"

#include <fmt/format.h>

namespace zorvane::infrastructure {

namespace {

using types::debug_string;

// The separator goes before each entry but the first, so an empty list gives "[]" and two entries
// are parted by one ", ".
std::string policies_text(const std::vector<QosPolicyCount>& policies) {
  std::string out = "[";
  for (std::size_t i = 0; i < policies.size(); ++i) {
    if (i > 0) out += ", ";
    out += debug_string(policies[i]);
  }
  out += "]";
  return out;
}

// The records whose fields are only the two totals.
template <class Status>
std::string totals_text(std::string_view name, const Status& status) {
  // Doubled braces print as single ones: a total of 3 with a change of 1 reads "SampleLostStatus {
  // total_count: 3, total_count_change: 1 }".
  return fmt::format("{} {{ total_count: {}, total_count_change: {} }}", name, status.total_count,
                     status.total_count_change);
}

template <class Status>
std::string deadline_text(std::string_view name, const Status& status) {
  return fmt::format("{} {{ total_count: {}, total_count_change: {}, last_instance_handle: {} }}",
                     name, status.total_count, status.total_count_change,
                     debug_string(status.last_instance_handle));
}

// `last_policy_id` is a single name, while `policies` lists a count for each entry of the vector.
template <class Status>
std::string incompatible_qos_text(std::string_view name, const Status& status) {
  return fmt::format(
      "{} {{ total_count: {}, total_count_change: {}, last_policy_id: {}, policies: {} }}", name,
      status.total_count, status.total_count_change, qos_policy_name(status.last_policy_id),
      policies_text(status.policies));
}

// The handle and its label are passed separately because the two matched records call that member
// by different names, so the template cannot reach it through `status`.
template <class Status>
std::string matched_text(std::string_view name, std::string_view handle_name, const Status& status,
                         const InstanceHandle& handle) {
  return fmt::format(
      "{} {{ total_count: {}, total_count_change: {}, current_count: {}, current_count_change: "
      "{}, {}: {} }}",
      name, status.total_count, status.total_count_change, status.current_count,
      status.current_count_change, handle_name, debug_string(handle));
}

}  // namespace

// There is no default case, so a compiler that warns about unhandled enumerators can point out a
// new one. The return after the switch serves values that match no enumerator, which only a cast
// can make.
std::string_view sample_rejected_kind_name(SampleRejectedStatusKind kind) {
  switch (kind) {
    case SampleRejectedStatusKind::NotRejected:
      return "NotRejected";
    case SampleRejectedStatusKind::RejectedByInstancesLimit:
      return "RejectedByInstancesLimit";
    case SampleRejectedStatusKind::RejectedBySamplesLimit:
      return "RejectedBySamplesLimit";
    case SampleRejectedStatusKind::RejectedBySamplesPerInstanceLimit:
      return "RejectedBySamplesPerInstanceLimit";
  }
  return "Unknown";
}

std::string debug_string(SampleRejectedStatusKind kind) {
  return std::string(sample_rejected_kind_name(kind));
}

// Also the form of each element in the `policies` list of the incompatible QoS records.
std::string debug_string(const QosPolicyCount& count) {
  return fmt::format("QosPolicyCount {{ policy_id: {}, count: {} }}",
                     qos_policy_name(count.policy_id), count.count);
}

std::string debug_string(const InconsistentTopicStatus& status) {
  return totals_text("InconsistentTopicStatus", status);
}

std::string debug_string(const LivelinessLostStatus& status) {
  return totals_text("LivelinessLostStatus", status);
}

// Formatted in place because it has no totals: it carries separate counts and changes for alive
// and not alive, which no helper covers.
std::string debug_string(const LivelinessChangedStatus& status) {
  return fmt::format(
      "LivelinessChangedStatus {{ alive_count: {}, not_alive_count: {}, alive_count_change: {}, "
      "not_alive_count_change: {}, last_publication_handle: {} }}",
      status.alive_count, status.not_alive_count, status.alive_count_change,
      status.not_alive_count_change, debug_string(status.last_publication_handle));
}

std::string debug_string(const SampleLostStatus& status) {
  return totals_text("SampleLostStatus", status);
}

// Has the fields of the deadline records plus `last_reason` between the totals and the handle, so
// `deadline_text` does not fit.
std::string debug_string(const SampleRejectedStatus& status) {
  return fmt::format(
      "SampleRejectedStatus {{ total_count: {}, total_count_change: {}, last_reason: {}, "
      "last_instance_handle: {} }}",
      status.total_count, status.total_count_change, sample_rejected_kind_name(status.last_reason),
      debug_string(status.last_instance_handle));
}

std::string debug_string(const OfferedDeadlineMissedStatus& status) {
  return deadline_text("OfferedDeadlineMissedStatus", status);
}

std::string debug_string(const RequestedDeadlineMissedStatus& status) {
  return deadline_text("RequestedDeadlineMissedStatus", status);
}

std::string debug_string(const OfferedIncompatibleQosStatus& status) {
  return incompatible_qos_text("OfferedIncompatibleQosStatus", status);
}

std::string debug_string(const RequestedIncompatibleQosStatus& status) {
  return incompatible_qos_text("RequestedIncompatibleQosStatus", status);
}

// Unlike the incompatible QoS records, this one prints no policy list, so the totals helper is
// enough.
std::string debug_string(const OfferedIncompatibleTypeStatus& status) {
  return totals_text("OfferedIncompatibleTypeStatus", status);
}

std::string debug_string(const RequestedIncompatibleTypeStatus& status) {
  return totals_text("RequestedIncompatibleTypeStatus", status);
}

// Each side reports the handle of its counterpart: a publication names the last subscription, and
// a subscription the last publication. The label must be changed together with the member passed
// beside it.
std::string debug_string(const PublicationMatchedStatus& status) {
  return matched_text("PublicationMatchedStatus", "last_subscription_handle", status,
                      status.last_subscription_handle);
}

std::string debug_string(const SubscriptionMatchedStatus& status) {
  return matched_text("SubscriptionMatchedStatus", "last_publication_handle", status,
                      status.last_publication_handle);
}

}  // namespace zorvane::infrastructure
