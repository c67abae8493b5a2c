/*
 * Keeps a writer's matched and incompatible statuses and reports each update. An update changes
 * the counters under that status's lock, copies them into a snapshot, clears the change counters
 * and, once the lock is released, passes the snapshot to `notify_status`. Since reporting happens
 * outside the lock, reports of concurrent updates may reach the listener in a different order from
 * the updates.
 */
#include <algorithm>
#include <any>
#include <memory>

#include "infrastructure/status_kind.hpp"
#include "rtps/entities/writer/writer_base.hpp"

namespace zorvane::rtps::entities::writer {

namespace {

using infrastructure::StatusKind;

// Copies the status into a type-erased value, so later updates don't alter a report already made.
// A receiver must cast it back to the exact status type, which the reported kind tells it.
template <class Status>
endpoint::StatusSnapshot snapshot(const Status& status) {
  return std::make_shared<const std::any>(status);
}

}  // namespace

void WriterBase::update_publication_matched(std::int32_t change,
                                            const types::InstanceHandle& subscription_handle) {
  endpoint::StatusSnapshot reported;
  {
    auto status = publication_matched_status_.lock();
    // Only new matches raise the totals. After +1, +1 and -1 the total has risen by 2 and the
    // current count by 1, and the last report carries a total change of 0 and a current change of
    // -1.
    if (change > 0) {
      status->total_count += change;
      status->total_count_change += change;
    }
    status->current_count += change;
    status->current_count_change = change;
    status->last_subscription_handle = subscription_handle;
    reported = snapshot(*status);
    status->total_count_change = 0;
    status->current_count_change = 0;
  }
  // After the status lock is released: the listener may read this writer's statuses.
  notify_status(StatusKind::PUBLICATION_MATCHED.to_bits(), std::move(reported));
}

void WriterBase::update_offered_incompatible_qos(infrastructure::QosPolicyId policy_id) {
  endpoint::StatusSnapshot reported;
  {
    auto status = offered_incompatible_qos_status_.lock();
    status->last_policy_id = policy_id;
    status->total_count += 1;
    status->total_count_change += 1;
    // One entry per policy: policy A twice and then B adds 3 to the total and leaves A with 2 and
    // B with 1, if neither was listed before.
    auto it = std::ranges::find_if(
        status->policies, [policy_id](const auto& entry) { return entry.policy_id == policy_id; });
    if (it != status->policies.end()) {
      it->count += 1;
    } else {
      status->policies.push_back({policy_id, 1});
    }
    // The snapshot must come before the reset, or the listener would see a change of 0.
    reported = snapshot(*status);
    status->total_count_change = 0;
  }
  notify_status(StatusKind::OFFERED_INCOMPATIBLE_QOS.to_bits(), std::move(reported));
}

void WriterBase::update_offered_incompatible_type() {
  endpoint::StatusSnapshot reported;
  {
    auto status = offered_incompatible_type_status_.lock();
    status->total_count += 1;
    status->total_count_change += 1;
    reported = snapshot(*status);
    status->total_count_change = 0;
  }
  notify_status(StatusKind::OFFERED_INCOMPATIBLE_TYPE.to_bits(), std::move(reported));
}

// Change counters read through this getter are already cleared by the latest update; the
// listener's snapshot is where they show.
infrastructure::PublicationMatchedStatus WriterBase::publication_matched_status() const {
  return *publication_matched_status_.lock();
}

infrastructure::OfferedIncompatibleQosStatus WriterBase::offered_incompatible_qos_status() const {
  return *offered_incompatible_qos_status_.lock();
}

infrastructure::OfferedIncompatibleTypeStatus WriterBase::offered_incompatible_type_status() const {
  return *offered_incompatible_type_status_.lock();
}

}  // namespace zorvane::rtps::entities::writer
