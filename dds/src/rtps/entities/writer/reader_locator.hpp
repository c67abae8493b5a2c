#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "builtin/topic/subscription_builtin_topic_data.hpp"
#include "types/guid.hpp"
#include "types/locator.hpp"
#include "types/sequence_number.hpp"

namespace zorvane::rtps::entities::writer {

// A best-effort writer's record of one (matched remote reader, locator) pair: a reader with
// several locators has one record per locator. No acknowledgement state.
//
// No lock of its own: it lives in the writer's list and is changed only under that list's
// lock; copies handed out are detached snapshots.
struct ReaderLocator {
  std::vector<types::SequenceNumber> requested_changes;
  zorvane::builtin::topic::SubscriptionBuiltinTopicData subscription_data;
  types::Locator locator;
  // Highest number sent to this locator; unknown when none yet.
  types::SequenceNumber highest_sent_sn = types::SEQUENCENUMBER_UNKNOWN;
  types::Guid remote_reader_guid;
  // Carried and copied only.
  std::array<bool, 2> spare_flags{};

  // The record of a discovered user reader at `locator`: a volatile reader skips every change
  // up to `last_change_sn` (the writer's last number at matching), a durable one starts from
  // the beginning.
  static ReaderLocator for_user_reader(
      const zorvane::builtin::topic::SubscriptionBuiltinTopicData& subscription,
      const types::Locator& locator, types::SequenceNumber last_change_sn);

  // Same reader and same locator (kind, port and address).
  bool same_target(const ReaderLocator& other) const {
    return remote_reader_guid == other.remote_reader_guid && locator == other.locator;
  }

  friend bool operator==(const ReaderLocator&, const ReaderLocator&) = default;
};

// The locator kinds a writer can send to: UDPv4, UDPv6, TCPv4, TCPv6 and shared memory.
bool is_sendable_locator_kind(std::int32_t kind);

}  // namespace zorvane::rtps::entities::writer
