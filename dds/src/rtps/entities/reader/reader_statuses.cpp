// The reader-side statuses. Each is changed under its own lock; the snapshot it reports is
// taken there and handed to the listener once the lock is released, so a listener may call
// back into the reader.

#include <algorithm>
#include <any>
#include <memory>

#include "infrastructure/status_kind.hpp"
#include "rtps/entities/reader/reader_core.hpp"

namespace zorvane::rtps::entities::reader {
namespace {

using infrastructure::StatusKind;

// The std::any holds a copy of exactly the type `Status`, which a listener must name in its
// any_cast. Later updates do not show in it.
template <class Status>
endpoint::StatusSnapshot snapshot_of(const Status& status) {
  return std::make_shared<const std::any>(status);
}

}  // namespace

void ReaderCore::update_subscription_matched(std::int32_t delta,
                                             const types::InstanceHandle& handle) {
  endpoint::StatusSnapshot snapshot;
  {
    auto status = subscription_matched_status_->lock();
    // `total_count` counts the matches ever made, so an unmatch leaves it alone. From zero, +1, +1
    // and -1 give a total of 2 and a current count of 1, and the last snapshot carries changes of
    // 0 and -1.
    if (delta > 0) {
      status->total_count += delta;
      status->total_count_change += delta;
    }
    status->current_count += delta;
    status->current_count_change = delta;
    status->last_publication_handle = handle;
    snapshot = snapshot_of(*status);
    // Cleared only after the snapshot has them, so that the next one reports its own change and
    // not this one again.
    status->total_count_change = 0;
    status->current_count_change = 0;
  }
  notify_status(StatusKind::SUBSCRIPTION_MATCHED.to_bits(), std::move(snapshot));
}

void ReaderCore::update_requested_incompatible_qos(infrastructure::QosPolicyId policy_id) {
  endpoint::StatusSnapshot snapshot;
  {
    auto status = requested_incompatible_qos_status_->lock();
    status->last_policy_id = policy_id;
    status->total_count += 1;
    status->total_count_change += 1;
    // One entry for each policy, added at its first mismatch: policies A, B, A leave counts of 2
    // and 1 and a total of 3, with A as the last policy.
    auto entry = std::find_if(status->policies.begin(), status->policies.end(),
                              [&](const auto& count) { return count.policy_id == policy_id; });
    if (entry != status->policies.end()) {
      entry->count += 1;
    } else {
      status->policies.push_back({policy_id, 1});
    }
    snapshot = snapshot_of(*status);
    status->total_count_change = 0;
  }
  notify_status(StatusKind::REQUESTED_INCOMPATIBLE_QOS.to_bits(), std::move(snapshot));
}

void ReaderCore::update_requested_incompatible_type() {
  endpoint::StatusSnapshot snapshot;
  {
    auto status = requested_incompatible_type_status_->lock();
    status->total_count += 1;
    // The previous update set this back to zero, so each snapshot reports a change of 1.
    status->total_count_change += 1;
    snapshot = snapshot_of(*status);
    status->total_count_change = 0;
  }
  notify_status(StatusKind::REQUESTED_INCOMPATIBLE_TYPE.to_bits(), std::move(snapshot));
}

// The lock lasts until the copy is made, so the counts and the handle belong to the same update.
infrastructure::SubscriptionMatchedStatus ReaderCore::subscription_matched_status() const {
  return *subscription_matched_status_->lock();
}

infrastructure::RequestedIncompatibleQosStatus ReaderCore::requested_incompatible_qos_status()
    const {
  return *requested_incompatible_qos_status_->lock();
}

infrastructure::RequestedIncompatibleTypeStatus ReaderCore::requested_incompatible_type_status()
    const {
  return *requested_incompatible_type_status_->lock();
}

}  // namespace zorvane::rtps::entities::reader
