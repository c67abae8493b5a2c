#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "builtin/topic/subscription_builtin_topic_data.hpp"
#include "types/entity_id.hpp"
#include "types/guid.hpp"
#include "types/locator.hpp"
#include "types/sequence_number.hpp"

namespace zorvane::rtps::entities::writer {

using FilterSignature = std::array<std::uint8_t, 16>;

// A reliable writer's record of one matched remote reader: where to send, what the reader is,
// what it acknowledged and asked for, and how far the writer has gone in sending to it.
//
// Has no lock of its own: it lives in the writer's matched-reader list and is read and changed
// only under that list's lock; copies handed out are detached snapshots. Monotonic instants
// are the readings of the project clock.
struct ReaderProxy {
  types::Guid remote_reader_guid;
  std::vector<types::Locator> unicast_locator_list;
  std::vector<types::Locator> multicast_locator_list;
  zorvane::builtin::topic::SubscriptionBuiltinTopicData subscription_data;
  // The signatures of the filters the reader announced. The writer evaluates none of them, so
  // its DATA claim no filter result: a claim of "passed" would make the reader deliver what
  // its filter refuses.
  std::optional<std::vector<FilterSignature>> filter_signatures;
  // What the reader's last ACKNACK asked for; replaced, never merged.
  std::vector<types::SequenceNumber> requested_changes;
  // Fragments asked for by NACK_FRAG, per change, until the sending task takes the whole map.
  std::map<types::SequenceNumber, std::set<std::uint32_t>> requested_fragments;
  std::optional<std::int32_t> last_acknack_count;
  std::optional<std::chrono::nanoseconds> last_acknack_time;
  std::optional<std::int32_t> last_nack_frag_count;
  std::optional<std::chrono::nanoseconds> last_nack_frag_time;
  // Highest number handed to the reader as DATA or in a GAP; unknown when none yet.
  types::SequenceNumber highest_sent_sn = types::SEQUENCENUMBER_UNKNOWN;
  // Highest number the reader acknowledged; never decreases.
  types::SequenceNumber acked_sn = types::SEQUENCENUMBER_UNKNOWN;
  // Highest number a piggy-backed HEARTBEAT that asked for an answer covered: the next one
  // asks again only a watermark later, not on every datagram of a burst.
  types::SequenceNumber answer_asked_sn = types::SEQUENCENUMBER_UNKNOWN;
  // Every change up to and including this number is irrelevant to the reader: never sent as
  // DATA, answered with a GAP.
  types::SequenceNumber irrelevant_up_to_sn{0, 0};
  types::EntityId reader_entity_id;
  bool is_active = true;
  // Set once the reader was sent a HEARTBEAT, alone or behind a change.
  bool heartbeat_sent = false;
  // Carried and copied only.
  bool spare_flag = false;

  // An ACKNACK or NACK_FRAG repeating a count is heard again after this long, so a reader
  // that restarted its count is not shut out.
  static constexpr std::chrono::milliseconds kRepeatedCountInterval{200};

  // The record of a user reader found by endpoint discovery, with the starting marks its
  // durability asks for: a volatile reader skips every change up to `last_change_sn` (the
  // writer's last number at matching); a durable one starts from the beginning of the cache.
  static ReaderProxy for_user_reader(
      const zorvane::builtin::topic::SubscriptionBuiltinTopicData& subscription,
      std::vector<types::Locator> unicast, std::vector<types::Locator> multicast,
      types::SequenceNumber last_change_sn);
  // The record of a remote participant's builtin reader: reliable, acknowledged up to {0, 0}.
  static ReaderProxy for_builtin_reader(const types::Guid& reader,
                                        std::vector<types::Locator> unicast,
                                        std::vector<types::Locator> multicast,
                                        types::SequenceNumber last_change_sn);

  // Reliable readers take part in acknowledgement and receive HEARTBEATs and GAPs.
  bool is_reliable() const;

  void set_requested_changes(std::vector<types::SequenceNumber> changes);
  // Forgets every request for change `sn` (whole or in fragments): it left the history.
  void withdraw_request(types::SequenceNumber sn);

  // Whether an ACKNACK with `count`, processed at `now`, is heard: a newer count (32-bit
  // wrapping difference above 0), or a repeated one once the interval has passed.
  bool accepts_acknack(std::int32_t count, std::chrono::nanoseconds now) const;
  // Records a heard ACKNACK whose set starts at `base`: everything below it is acknowledged,
  // but never beyond `last_written` (a reader cannot acknowledge what was not written), and
  // the mark never moves back; a base below 1 acknowledges nothing. Stores the count and the
  // time.
  void record_acknack(types::SequenceNumber base, std::int32_t count, std::chrono::nanoseconds now,
                      types::SequenceNumber last_written);
  // The same pair for NACK_FRAG counts.
  bool accepts_nack_frag(std::int32_t count, std::chrono::nanoseconds now) const;
  void record_nack_frag_count(std::int32_t count, std::chrono::nanoseconds now);

  // Replaces what an earlier NACK_FRAG said about the window [window_start, window_start +
  // window_length) of change `sn` (the end saturating at 0xffffffff) with `missing`; numbers
  // of `missing` outside the window are not part of the request and are ignored.
  void record_fragment_request(types::SequenceNumber sn, std::uint32_t window_start,
                               std::uint32_t window_length, std::span<const std::uint32_t> missing);

  friend bool operator==(const ReaderProxy&, const ReaderProxy&) = default;
};

}  // namespace zorvane::rtps::entities::writer
