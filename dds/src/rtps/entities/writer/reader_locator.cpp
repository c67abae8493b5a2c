/*
 * Builds a writer's record for one locator of a matched reader, and tells which locator kinds
 * count as sendable.
 */
#include "rtps/entities/writer/reader_locator.hpp"

namespace zorvane::rtps::entities::writer {

ReaderLocator ReaderLocator::for_user_reader(
    const zorvane::builtin::topic::SubscriptionBuiltinTopicData& subscription,
    const types::Locator& locator, types::SequenceNumber last_change_sn) {
  ReaderLocator record;
  record.subscription_data = subscription;
  record.locator = locator;
  record.remote_reader_guid = subscription.endpoint_guid;
  // A volatile reader is owed no earlier samples: with `last_change_sn` 7 its mark starts at 7,
  // not at the default the other kinds keep.
  if (subscription.durability.kind == infrastructure::qos::DurabilityQosPolicyKind::Volatile) {
    record.highest_sent_sn = last_change_sn;
  }
  return record;
}

bool is_sendable_locator_kind(std::int32_t kind) {
  switch (kind) {
    case types::LOCATOR_KIND_UDPv4:
    case types::LOCATOR_KIND_UDPv6:
    case types::LOCATOR_KIND_TCPv4:
    case types::LOCATOR_KIND_TCPv6:
    case types::LOCATOR_KIND_SHM:
      return true;
    // `kind` is a plain integer, so unlisted values also end here.
    default:
      return false;
  }
}

}  // namespace zorvane::rtps::entities::writer
