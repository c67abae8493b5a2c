#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "rtps/entities/endpoint/rtps_endpoint.hpp"
#include "rtps/entities/history/cache_change.hpp"
#include "rtps/entities/reader/fragment_set.hpp"
#include "types/guid.hpp"
#include "types/locator.hpp"
#include "types/number_set.hpp"
#include "types/sequence_number.hpp"

namespace zorvane::rtps::entities::reader {

// What is known of one of the writer's numbers (names of RTPS 2.5).
enum class ChangeFromWriterStatus : std::uint8_t { Unknown, Missing, Received, Lost };

// How a change arrived: whole (no completion flag) or from DATA_FRAG fragments.
struct FragmentBookkeeping {
  FragmentSet fragments;
  std::uint32_t total_fragments = 0;
  // Absent for a change that arrived whole; false while fragments are missing.
  std::optional<bool> complete;
  // The last fragment number a HEARTBEAT_FRAG announced; 0 before any.
  std::uint32_t last_announced = 0;

  friend bool operator==(const FragmentBookkeeping&, const FragmentBookkeeping&) = default;
};

struct ChangeFromWriter {
  types::SequenceNumber sequence_number;
  FragmentBookkeeping fragments;
  ChangeFromWriterStatus status = ChangeFromWriterStatus::Unknown;

  // Received whole or completely reassembled, or given up.
  bool counts_as_received() const;
};

// What an accepted HEARTBEAT gives the ACKNACK that answers it.
struct HeartbeatOutcome {
  // The lowest number not yet received: the base of the ACKNACK's set.
  types::SequenceNumber base;
  // Missing numbers in the HEARTBEAT's range, increasing, all within 256 of `base`.
  std::vector<types::SequenceNumber> missing;
  // Numbers that were missing and that the writer no longer has: each is one lost sample,
  // reported by the caller once its locks are released.
  std::size_t lost = 0;
};

// A reliable reader's record of one matched remote writer: its addresses and discovery data,
// which of its numbers were received or are missing, and the changes that arrived ahead of
// their turn. Releases changes strictly in sequence-number order.
//
// Memory is bounded whatever the writer announces: numbers below the lowest unreceived one
// are folded into a floor, missing numbers are tracked only within `kMissingWindow` above it
// (an ACKNACK cannot name more), and at most `held_limit` changes wait ahead of their turn;
// beyond that they are dropped and asked for again by the next ACKNACK.
//
// No lock of its own: its reader calls it with the reader's matched-writers lock held. It calls
// nothing outside itself.
class WriterProxy {
 public:
  static constexpr std::int64_t kMissingWindow = 256;
  // Changes held ahead of their turn when the reader's resource limits set no sample limit.
  static constexpr std::size_t kDefaultHeldLimit = 1024;

  WriterProxy(types::Guid remote_writer_guid, std::vector<types::Locator> unicast_locator_list,
              std::vector<types::Locator> multicast_locator_list,
              zorvane::builtin::topic::PublicationBuiltinTopicData publication_data,
              endpoint::StatusListenerCell status_listener);

  // Marks `sn` received; a new record takes `fragments`, an existing one keeps its own. Each
  // call may add a record: `receive_change` makes it only for changes it keeps.
  void received_change_set(types::SequenceNumber sn, FragmentBookkeeping fragments = {});
  // A change taken in by the caller, not kept here (a builtin announcement): `sn` is marked
  // received and `expected_sn` moves on to the first number not received or irrelevant, never
  // back. False, and nothing recorded, when `sn` lies `kMissingWindow` or more beyond that
  // number: the writer sends it again.
  bool record_receipt(types::SequenceNumber sn);
  // A received DATA (or reassembled DATA_FRAG): answers the changes now due, in order. A
  // number already released, already held or declared irrelevant is dropped as a duplicate.
  std::vector<history::CacheChange> receive_change(history::CacheChange change,
                                                   FragmentBookkeeping fragments = {});
  // The usual case of `receive_change`, without a list: when `sn` is the number expected and
  // no change is held, records it as that would (taking `fragments`) and answers true, the
  // change being the only one due; otherwise false, nothing recorded.
  bool receive_in_order(types::SequenceNumber sn, FragmentBookkeeping& fragments);
  // The changes now due, in order; none while `expected_sn` is unknown (no HEARTBEAT or GAP
  // yet). Held changes below `expected_sn` are discarded; after each released change
  // `expected_sn` is that change's number + 1.
  std::vector<history::CacheChange> take_deliverable_changes();
  // The changes released from `sn` on were not taken (the reader's history had no room): they
  // count as not received again, so that the ACKNACK does not acknowledge them and the writer
  // sends them again; `expected_sn` goes back to `sn`. Changes held beyond them stay held.
  void unreceive_from(types::SequenceNumber sn);
  // A change refused for want of room is still the next one expected: asking for it again at
  // once would only have it refused again.
  bool held_for_room() const { return refused_sn_ && expected_sn_ == *refused_sn_; }
  // An accepted HEARTBEAT announcing [first, last]. Raises `expected_sn` to `first`; the caller
  // then takes the changes now due.
  HeartbeatOutcome update_from_heartbeat(types::SequenceNumber first, types::SequenceNumber last);
  // A GAP: its numbers are irrelevant. Held changes with those numbers are discarded; answers
  // the changes now due. Before any HEARTBEAT, a GAP whose numbers join those received from 1
  // sets `expected_sn`, as if the writer had announced 1 first.
  std::vector<history::CacheChange> apply_gap(types::SequenceNumber gap_start,
                                              const types::SequenceNumberSet& gap_list);
  // Missing numbers in [first, last], at most `kMissingWindow` of them from `first`.
  std::vector<types::SequenceNumber> missing_changes(types::SequenceNumber first,
                                                     types::SequenceNumber last) const;
  // The lowest number not yet received; {0, 1} when nothing is known.
  types::SequenceNumber lowest_unreceived() const;
  // The highest number with a record; SEQUENCENUMBER_UNKNOWN when there is none.
  types::SequenceNumber highest_recorded() const {
    return changes_from_writer_.empty() ? types::SEQUENCENUMBER_UNKNOWN
                                        : changes_from_writer_.rbegin()->first;
  }

  // Fragments of a sample arriving as DATA_FRAG. `record_received_fragments` adds the
  // accepted numbers (increasing) of a `total`-fragment sample to the record of `sn`, making
  // it when needed; a number already settled, or beyond `kMissingWindow` of the lowest
  // unreceived one, records nothing.
  void record_received_fragments(types::SequenceNumber sn, std::uint32_t total,
                                 std::span<const std::uint32_t> fragments);
  void record_last_fragment(types::SequenceNumber sn, std::uint32_t last_fragment);
  // The sample was reassembled: its record counts as received once the change is taken in.
  void complete_fragments(types::SequenceNumber sn);
  // The reassembly was given up: every fragment is asked for again. A complete record stays.
  void reset_fragments(types::SequenceNumber sn);
  // Fragments 1 .. total of `sn` not received, none above `up_to`; empty without an
  // incomplete fragment record.
  std::vector<std::uint32_t> missing_fragments(types::SequenceNumber sn,
                                               std::uint32_t up_to = UINT32_MAX) const;
  // Whether `sn` needs nothing more: delivered, held, irrelevant or below the mark.
  bool is_settled(types::SequenceNumber sn) const;
  // The numbers in [first, last] whose fragments are only partly here, lowest first (at most
  // the records the proxy keeps).
  std::vector<types::SequenceNumber> incomplete_fragmented(types::SequenceNumber first,
                                                           types::SequenceNumber last) const;

  // The reader's sample limit, when it sets one, bounds the changes held ahead.
  void set_held_limit(std::size_t limit) { held_limit_ = limit == 0 ? kDefaultHeldLimit : limit; }

  const types::Guid& remote_writer_guid() const { return remote_writer_guid_; }
  types::SequenceNumber expected_sn() const { return expected_sn_; }
  const std::map<types::SequenceNumber, ChangeFromWriter>& changes_from_writer() const {
    return changes_from_writer_;
  }
  const std::map<types::SequenceNumber, history::CacheChange>& received_changes() const {
    return received_changes_;
  }

  // Where the writer is reached, and its discovery data.
  const std::vector<types::Locator>& unicast_locator_list() const { return unicast_locator_list_; }
  const std::vector<types::Locator>& multicast_locator_list() const {
    return multicast_locator_list_;
  }
  const zorvane::builtin::topic::PublicationBuiltinTopicData& publication_data() const {
    return publication_data_;
  }
  // A writer whose participant moved is reached at its new locators; what was received and
  // acknowledged stays.
  void set_locators(std::vector<types::Locator> unicast, std::vector<types::Locator> multicast) {
    unicast_locator_list_ = std::move(unicast);
    multicast_locator_list_ = std::move(multicast);
  }
  // A re-announcement of the matched writer replaces its discovery data.
  void set_publication_data(zorvane::builtin::topic::PublicationBuiltinTopicData data) {
    publication_data_ = std::move(data);
  }

  // Where lost samples are reported: the owning reader's cell. `adopt_status_listener` sets it
  // when the proxy has none yet.
  const endpoint::StatusListenerCell& status_listener() const { return status_listener_; }
  void adopt_status_listener(endpoint::StatusListenerCell cell);

  // The HEARTBEAT bookkeeping. A HEARTBEAT is new when its count is ahead of the last one's
  // (counts wrap: ahead by less than half the range), or when `kHeartbeatRecount` has passed
  // on the monotonic clock since the last one (a writer that started again). Recording one
  // keeps its count and time.
  static constexpr std::chrono::milliseconds kHeartbeatRecount{200};
  bool is_new_heartbeat(std::uint32_t count, std::chrono::nanoseconds now) const;
  void record_heartbeat(std::uint32_t count, std::chrono::nanoseconds now);
  std::optional<std::int32_t> last_heartbeat_count() const { return last_heartbeat_count_; }
  std::optional<std::int32_t> last_heartbeat_frag_count() const {
    return last_heartbeat_frag_count_;
  }
  void record_heartbeat_frag(std::int32_t count) { last_heartbeat_frag_count_ = count; }

  // The counts of the ACKNACKs and NACK_FRAGs sent to the writer: each `next_` advances its
  // count and answers it (the first is 1).
  std::uint32_t next_acknack_count() { return ++acknack_count_; }
  std::uint32_t acknack_count() const { return acknack_count_; }
  std::uint32_t next_nack_frag_count() { return ++nack_frag_count_; }
  std::uint32_t nack_frag_count() const { return nack_frag_count_; }
  // A request went out as `n` NACK_FRAG submessages, each with a count of its own.
  void add_nack_frag_count(std::uint32_t n) { nack_frag_count_ += n; }

 private:
  // The first number at or above the floor (1 when there is none) that is not received.
  types::SequenceNumber contiguous_end() const;
  // Folds the received prefix into the floor.
  void compact();
  // Marks `sn`, the expected number, received and moves past it.
  void advance_past(types::SequenceNumber sn, FragmentBookkeeping fragments);
  // Marks `sn` irrelevant, as a GAP says.
  void mark_irrelevant(types::SequenceNumber sn);
  // Keeps `change` until its turn; answers false when it was dropped for want of room.
  bool hold(history::CacheChange change);

  types::Guid remote_writer_guid_;
  std::vector<types::Locator> unicast_locator_list_;
  std::vector<types::Locator> multicast_locator_list_;
  zorvane::builtin::topic::PublicationBuiltinTopicData publication_data_;
  endpoint::StatusListenerCell status_listener_;
  std::optional<std::int32_t> last_heartbeat_count_;
  std::optional<std::int32_t> last_heartbeat_frag_count_;
  std::optional<std::chrono::nanoseconds> last_heartbeat_time_;  // monotonic
  std::uint32_t acknack_count_ = 0;
  std::uint32_t nack_frag_count_ = 0;
  std::map<types::SequenceNumber, ChangeFromWriter> changes_from_writer_;
  // Every number below it is received, irrelevant or gone from the writer; no record is kept
  // for them. Absent until the first HEARTBEAT, GAP or received prefix from 1.
  std::optional<types::SequenceNumber> floor_;
  types::SequenceNumber expected_sn_ = types::SEQUENCENUMBER_UNKNOWN;
  // The last change `unreceive_from` was given.
  std::optional<types::SequenceNumber> refused_sn_;
  std::map<types::SequenceNumber, history::CacheChange> received_changes_;
  std::size_t held_limit_ = kDefaultHeldLimit;
};

}  // namespace zorvane::rtps::entities::reader
