/*
 * Keeps the reader locators of a stateless writer, at most one record per reader and locator pair.
 * Matching adds records and unmatching erases all those of a reader, while the matched status
 * counts readers, not records. Both therefore work out under the list's lock whether the status
 * changes, and report it once the lock is released.
 */
#include <algorithm>
#include <utility>

#include "rtps/entities/writer/matched_records_internal.hpp"
#include "rtps/entities/writer/stateless_writer.hpp"

namespace zorvane::rtps::entities::writer {

namespace {

// Appends `record` unless the same reader and locator is listed.
bool add_unique(std::vector<ReaderLocator>& records, ReaderLocator record) {
  if (std::ranges::any_of(records, [&](const auto& listed) { return listed.same_target(record); }))
    return false;
  records.push_back(std::move(record));
  return true;
}

}  // namespace

bool StatelessWriter::reader_locator_add(ReaderLocator record) {
  return add_unique(*reader_locators_->lock(), std::move(record));
}

std::optional<ReaderLocator> StatelessWriter::reader_locator_lookup(
    const types::Guid& reader) const {
  return first_record_of(*reader_locators_->lock(), reader);
}

bool StatelessWriter::has_matched_reader(const types::Guid& reader) const {
  return has_record_of(*reader_locators_->lock(), reader);
}

std::vector<types::Guid> StatelessWriter::matched_reader_guids() const {
  return record_guids(*reader_locators_->lock());
}

RtpsResult<zorvane::builtin::topic::SubscriptionBuiltinTopicData>
StatelessWriter::matched_subscription_data(const types::Guid& reader) const {
  return subscription_of(*reader_locators_->lock(), reader);
}

RtpsResult<bool> StatelessWriter::matched_reader_remove(const types::Guid& reader) {
  // The lock is a temporary of this condition, so it is already released when the status is
  // reported below.
  if (std::erase_if(*reader_locators_->lock(), of_reader(reader)) == 0) return false;
  // Reported with the list unlocked, so the listener may query this writer.
  update_publication_matched(-1, types::InstanceHandle::from_guid(reader));
  return true;
}

std::size_t StatelessWriter::match_reader(
    const zorvane::builtin::topic::SubscriptionBuiltinTopicData& subscription,
    const std::vector<types::Locator>& unicast, const std::vector<types::Locator>& multicast) {
  const types::Guid& reader = subscription.endpoint_guid;
  // Read once, before the list is locked, so all records added by this call start from the same
  // number.
  const types::SequenceNumber last_change_sn = last_change_sequence_number();
  std::size_t added = 0;
  bool newly_matched = false;
  {
    auto records = reader_locators_->lock();
    // Taken under the same lock as the additions: two threads matching the same reader cannot both
    // see it as new and count it twice.
    const bool was_matched = has_record_of(*records, reader);
    const auto add_each = [&](const std::vector<types::Locator>& locators) {
      for (const auto& locator : locators) {
        if (!is_sendable_locator_kind(locator.kind)) continue;
        if (add_unique(*records,
                       ReaderLocator::for_user_reader(subscription, locator, last_change_sn)))
          ++added;
      }
    };
    // With sendable locators, unicast A and B and multicast A give two records, the repeated A
    // being refused, and the count rises by 1. A later call bringing only a new C answers 1 but
    // leaves the count alone.
    add_each(unicast);
    add_each(multicast);
    // The count follows the records: a reader is counted once it has one, and only then can
    // `matched_reader_remove` take it off again.
    newly_matched = !was_matched && added > 0;
  }
  if (newly_matched) update_publication_matched(1, types::InstanceHandle::from_guid(reader));
  return added;
}

}  // namespace zorvane::rtps::entities::writer
