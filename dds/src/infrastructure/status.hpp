/*
 * Defines the counter records that entities keep for their communication statuses, with equality
 * for each and the declarations of their diagnostic text. A record of this kind can serve as the
 * Status of dispatch_status: an event updates the owner's record, a copy is taken in the same
 * locked step, and the listeners receive that copy. dispatch_status default-constructs the copy
 * before assigning to it, so a record must stay default-constructible and copyable. Once a
 * listener was called, the caller resets the change counts, while the totals keep running.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "infrastructure/qos_policy_id.hpp"
#include "types/instance_handle.hpp"

namespace zorvane::infrastructure {

// The counters of each communication status. Plain values: owners keep them behind a lock and
// hand out copies; each is reported under the status kind of the same name. Initial values are
// the owner's choice; the defaults here are zero counts, nil handles and `Invalid` ids.

using InstanceHandle = types::InstanceHandle;

// Why the last sample was rejected; one byte.
enum class SampleRejectedStatusKind : std::uint8_t {
  NotRejected = 0,
  RejectedByInstancesLimit = 1,
  RejectedBySamplesLimit = 2,
  // The highest named value. The one-byte type can still hold 4 to 255, which is why the name
  // lookup needs its "Unknown" answer.
  RejectedBySamplesPerInstanceLimit = 3,
};

// How often one policy was found incompatible.
struct QosPolicyCount {
  QosPolicyId policy_id = QosPolicyId::Invalid;
  std::int32_t count = 0;

  // The two incompatible-QoS records depend on this operator, because comparing their lists
  // compares the entries.
  friend bool operator==(const QosPolicyCount&, const QosPolicyCount&) = default;
};

struct InconsistentTopicStatus {
  std::int32_t total_count = 0;
  // The part of total_count added since the last reset: three events after a reset at total 4 give
  // total 7 and change 3.
  std::int32_t total_count_change = 0;

  friend bool operator==(const InconsistentTopicStatus&, const InconsistentTopicStatus&) = default;
};

struct LivelinessLostStatus {
  std::int32_t total_count = 0;
  std::int32_t total_count_change = 0;

  friend bool operator==(const LivelinessLostStatus&, const LivelinessLostStatus&) = default;
};

// Both counts follow the present state, so they can fall as well as rise. When one of two alive
// writers loses its liveliness, the counts go from 2 and 0 to 1 and 1, with changes of -1 and +1,
// so the change fields have to be signed.
struct LivelinessChangedStatus {
  std::int32_t alive_count = 0;
  std::int32_t not_alive_count = 0;
  std::int32_t alive_count_change = 0;
  std::int32_t not_alive_count_change = 0;
  InstanceHandle last_publication_handle{};

  friend bool operator==(const LivelinessChangedStatus&, const LivelinessChangedStatus&) = default;
};

struct SampleLostStatus {
  std::int32_t total_count = 0;
  std::int32_t total_count_change = 0;

  friend bool operator==(const SampleLostStatus&, const SampleLostStatus&) = default;
};

struct SampleRejectedStatus {
  std::int32_t total_count = 0;
  std::int32_t total_count_change = 0;
  SampleRejectedStatusKind last_reason = SampleRejectedStatusKind::NotRejected;
  InstanceHandle last_instance_handle{};

  // Covers the reason and the handle too: records with equal counts still differ when their last
  // rejections hit different instances.
  friend bool operator==(const SampleRejectedStatus&, const SampleRejectedStatus&) = default;
};

struct OfferedDeadlineMissedStatus {
  std::int32_t total_count = 0;
  std::int32_t total_count_change = 0;
  // Holds a single handle, so after misses on several instances only the count tells that there
  // was more than one.
  InstanceHandle last_instance_handle{};

  friend bool operator==(const OfferedDeadlineMissedStatus&,
                         const OfferedDeadlineMissedStatus&) = default;
};

struct RequestedDeadlineMissedStatus {
  std::int32_t total_count = 0;
  std::int32_t total_count_change = 0;
  InstanceHandle last_instance_handle{};

  friend bool operator==(const RequestedDeadlineMissedStatus&,
                         const RequestedDeadlineMissedStatus&) = default;
};

struct OfferedIncompatibleQosStatus {
  std::int32_t total_count = 0;
  std::int32_t total_count_change = 0;
  QosPolicyId last_policy_id = QosPolicyId::Invalid;
  // Counts per policy, where last_policy_id names just one. The record owns the list, so copying
  // the record copies the entries, and dispatch_status does that while the record is locked.
  std::vector<QosPolicyCount> policies;

  // Lists compare entry by entry in order, so the same policy counts stored in another order make
  // two records unequal.
  friend bool operator==(const OfferedIncompatibleQosStatus&,
                         const OfferedIncompatibleQosStatus&) = default;
};

struct RequestedIncompatibleQosStatus {
  std::int32_t total_count = 0;
  std::int32_t total_count_change = 0;
  QosPolicyId last_policy_id = QosPolicyId::Invalid;
  std::vector<QosPolicyCount> policies;

  friend bool operator==(const RequestedIncompatibleQosStatus&,
                         const RequestedIncompatibleQosStatus&) = default;
};

// Carries counts only: unlike the QoS counterpart, it has no field for the cause.
struct OfferedIncompatibleTypeStatus {
  std::int32_t total_count = 0;
  std::int32_t total_count_change = 0;

  friend bool operator==(const OfferedIncompatibleTypeStatus&,
                         const OfferedIncompatibleTypeStatus&) = default;
};

struct RequestedIncompatibleTypeStatus {
  std::int32_t total_count = 0;
  std::int32_t total_count_change = 0;

  friend bool operator==(const RequestedIncompatibleTypeStatus&,
                         const RequestedIncompatibleTypeStatus&) = default;
};

struct PublicationMatchedStatus {
  std::int32_t total_count = 0;
  std::int32_t total_count_change = 0;
  // Matches that exist now, whereas total_count also keeps those that ended: two matches and one
  // loss leave total 2 and current 1.
  std::int32_t current_count = 0;
  // Negative when more matches ended than began since the last reset.
  std::int32_t current_count_change = 0;
  InstanceHandle last_subscription_handle{};

  friend bool operator==(const PublicationMatchedStatus&,
                         const PublicationMatchedStatus&) = default;
};

struct SubscriptionMatchedStatus {
  std::int32_t total_count = 0;
  std::int32_t total_count_change = 0;
  std::int32_t current_count = 0;
  std::int32_t current_count_change = 0;
  InstanceHandle last_publication_handle{};

  friend bool operator==(const SubscriptionMatchedStatus&,
                         const SubscriptionMatchedStatus&) = default;
};

// The variant name ("RejectedBySamplesLimit"); "Unknown" for a value outside 0 to 3.
std::string_view sample_rejected_kind_name(SampleRejectedStatusKind kind);

// Diagnostic forms: the record name and its fields in declared order as "name: value",
// separated by ", " inside " { " and " }"; policy ids and kinds print their names, handles
// their own diagnostic form, lists as "[a, b]".
std::string debug_string(SampleRejectedStatusKind kind);
std::string debug_string(const QosPolicyCount& count);
std::string debug_string(const InconsistentTopicStatus& status);
std::string debug_string(const LivelinessLostStatus& status);
std::string debug_string(const LivelinessChangedStatus& status);
std::string debug_string(const SampleLostStatus& status);
// The reason appears by name, as in "last_reason: RejectedBySamplesLimit".
std::string debug_string(const SampleRejectedStatus& status);
std::string debug_string(const OfferedDeadlineMissedStatus& status);
std::string debug_string(const RequestedDeadlineMissedStatus& status);
std::string debug_string(const OfferedIncompatibleQosStatus& status);
std::string debug_string(const RequestedIncompatibleQosStatus& status);
std::string debug_string(const OfferedIncompatibleTypeStatus& status);
std::string debug_string(const RequestedIncompatibleTypeStatus& status);
std::string debug_string(const PublicationMatchedStatus& status);
std::string debug_string(const SubscriptionMatchedStatus& status);

}  // namespace zorvane::infrastructure
