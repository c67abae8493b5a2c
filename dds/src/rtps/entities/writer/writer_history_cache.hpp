#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "rtps/entities/history/cache_change.hpp"
#include "rtps/entities/writer/rtps_writer.hpp"
#include "rtps/entities/writer/writer_history_cache_changes.hpp"
#include "rtps/entities/writer/writer_history_owner.hpp"
#include "rtps/rtps_error.hpp"
#include "types/entity_id.hpp"
#include "types/instance_handle.hpp"
#include "types/sequence_number.hpp"

namespace zorvane::rtps::entities::writer {

// An RTPS writer's store of the changes it can still send or repair, one per sequence number.
// Adding a change starts its first transmission through the participant's user logic, on the
// caller's thread; removing one posts a removed-change command to the participant's sending
// task and does not wait for it.
//
// Not locked itself: the writer keeps it behind its own mutex and every operation is called
// with that mutex held. The user logic runs inside `add_change` with the mutex still held (the
// first transmission of a change is part of the write) and reads the cache through the
// reference it is given.
class WriterHistoryCache {
 public:
  // Past this many changes a built-in history drops its oldest disposal or keyless change
  // before it stores a new one. Live announcements of an instance are never dropped by it.
  static constexpr std::size_t kMaxBuiltinChanges = 2000;

  // An empty cache of the writer `entity_id`. `owner` may be empty.
  WriterHistoryCache(std::weak_ptr<WriterHistoryOwner> owner, types::EntityId entity_id);

  // Stores a user change (replacing one with the same number) and hands it to the user logic
  // when the participant and its logic are there; the logic's error is returned and the change
  // stays stored. Code 200 on a built-in history.
  RtpsResult<void> add_change(history::SharedCacheChange change, RtpsWriter& writer);
  // `add_change` for a stateful user writer that may be written in bursts. A change written
  // soon after the writer's previous one (`joins_burst`) is stored and waits for more:
  // the pass runs once `burst_batch` changes wait or the waiting ones fill a datagram of the
  // writer's maximum message size (what one reader lacks then shares few datagrams), or, for the
  // tail of a burst, `kBurstFlush` after its latest write from the sending task (`SendPending`).
  // Any other change is sent at once, as `add_change` does; so is every change without a timer
  // service and a sending task, and the change that fills a stateful writer's `history_limit`
  // (the next write waits for room). The write after that one starts a burst however long it
  // waited: a writer that filled its history is streaming, and the room an acknowledgement made is
  // written in one pass.
  RtpsResult<void> add_change_coalescing(history::SharedCacheChange change, RtpsWriter& writer);
  // The same at `now`, a steady-clock instant (tests give their own).
  RtpsResult<void> add_change_coalescing(history::SharedCacheChange change, RtpsWriter& writer,
                                         std::chrono::steady_clock::time_point now);
  // The pass for the changes that wait since the last one (none: nothing is sent).
  RtpsResult<void> send_scheduled(RtpsWriter& writer);
  // Writes further apart than this (from the start of one write to the next, or from the end
  // of a pass a burst ran to the next write) are each sent at once: a reply in a request-reply
  // exchange (a round trip apart at the least) never waits. A lone write's pass is not timed
  // from its end: on loopback the peer often runs its whole answer on this core between the
  // pass's datagram and the pass's end, so its reply comes a few microseconds after that end.
  static constexpr std::chrono::microseconds kBurstGap{20};
  // A write this soon after the end of a lone write's pass follows it directly (a writer
  // writing back to back whose passes are slow): a reply first has a datagram to receive and
  // read, which takes longer.
  static constexpr std::chrono::microseconds kFollowGap{5};
  // Enough that small changes fill a datagram: at 64 bytes a datagram of 65000 holds several
  // hundred, and their reader answers once per pass (the piggy-backed HEARTBEAT's watermark).
  static constexpr std::size_t kBurstBatch = 256;
  // The flush waits this long after the burst's latest write, so that a writer still writing
  // its batch is not cut short; but no longer than kBurstFlushBound after the oldest waiting
  // change came. A lone change waits kBurstFlush.
  static constexpr std::chrono::microseconds kBurstFlush{50};
  static constexpr std::chrono::microseconds kBurstFlushBound{4 * kBurstFlush};
  // A flush timer this cache armed this long ago and still pending (lost with its timer or
  // command) is armed again.
  static constexpr std::chrono::milliseconds kFlushStale{100};
  // How many changes a burst gathers for one pass under a writer's `history_limit` (0: none):
  // `kBurstBatch`, or a quarter of the limit when that is less, so that the reader works on the
  // first changes of a small window while the writer writes the rest, rather than idling until
  // the window is written whole; but no fewer than `kSmallWindowBatch`, or half the limit when
  // that is less (rounded up): at a window of 7, an answer per 4 changes and one per the 3 the
  // answer to the first 4 leaves room for, instead of one per change.
  static constexpr std::size_t kSmallWindowBatch = 4;
  static std::size_t burst_batch(std::size_t history_limit);
  // Whether a change written `since_write` after the writer's previous write and `since_pass`
  // after the end of the last pass (negative: before them, on a test's own instants), a pass a
  // burst ran if `after_burst`, with `waiting` changes stored since that pass, waits for more
  // instead of starting a pass that gathers `batch` changes.
  static bool joins_burst(std::size_t waiting, std::chrono::steady_clock::duration since_write,
                          std::chrono::steady_clock::duration since_pass, bool after_burst,
                          std::size_t batch = kBurstBatch);
  // The bytes `change` adds to a packed DATA message: its DATA and an INFO_TS; 0 for a
  // fragmented change, which is never packed.
  static std::size_t packed_size(const history::CacheChange& change);
  // Whether `waiting_bytes` of packed changes leave no room for one more of `change_bytes` in
  // one message of `max_message_size`.
  static bool fills_datagram(std::size_t waiting_bytes, std::size_t change_bytes,
                             std::uint32_t max_message_size);

  // The same for a built-in history, which keeps only the latest change of each instance (a
  // change with a defined instance handle replaces the older change of that instance, a
  // disposal included) and bounds the rest by `kMaxBuiltinChanges`. A change older than the
  // one stored for its instance is not stored and not sent. Code 200 on a user history.
  RtpsResult<void> add_change_builtin(history::SharedCacheChange change, RtpsWriter& writer);
  // Forgets the change stored under `change`'s number (none is no error) and, with
  // `withdraw`, posts the removed-change command whenever the participant and its sending task
  // are there. A caller that knows no matched reader asks for the change passes false.
  void remove_change(history::SharedCacheChange change, bool withdraw = true);
  // `remove_change` of each change, `withdraw[i]` for `changes[i]`, in one walk of the store
  // while the numbers ascend (an acknowledged range does): a number out of order is looked up.
  void remove_changes(std::span<const history::SharedCacheChange> changes,
                      const std::vector<bool>& withdraw);

  // Built-in when the entity kind's upper four bits are 0xC.
  bool is_builtin() const;
  const types::EntityId& entity_id() const { return entity_id_; }
  // A change is stored and one let go per write: a ring in number order, read as a map.
  using Changes = WriterHistoryChanges;
  // In sequence-number order: the first and last keys are the lowest and highest stored.
  const Changes& changes() const { return changes_; }
  // The highest number ever added; {0, 0} at first; removal never lowers it.
  types::SequenceNumber max_sequence_number() const { return max_sequence_number_; }

 private:
  void store(history::SharedCacheChange change);
  // Both removals: `withdraw(i)` says whether `changes[i]`'s removal is posted.
  template <class Withdraw>
  void remove_each(std::span<const history::SharedCacheChange> changes, Withdraw withdraw);
  // Drops the entry and, in a built-in history, its place in the indexes below; the next entry.
  Changes::iterator erase(Changes::iterator it);
  // Removes the older change of `change`'s instance; false when `change` is the older one.
  bool replace_instance(const history::CacheChange& change);
  void evict_for_bound();
  RtpsResult<void> send_new_change(RtpsWriter& writer);
  // Both `add_change_coalescing`: `on_clock` when `now` was read from the steady clock just now.
  RtpsResult<void> coalesce(history::SharedCacheChange change, RtpsWriter& writer,
                            std::chrono::steady_clock::time_point now, bool on_clock);

  std::weak_ptr<WriterHistoryOwner> owner_;
  Changes changes_;
  types::SequenceNumber max_sequence_number_{0, 0};
  // Built-in histories only: the stored change of each instance, and the changes the bound may
  // drop (disposals and keyless changes), oldest first.
  std::unordered_map<types::InstanceHandle, types::SequenceNumber> latest_by_instance_;
  std::set<types::SequenceNumber> evictable_;
  types::EntityId entity_id_;
  // Read on every store and erase: decided once from the entity kind.
  bool builtin_;
  // The coalescing of bursts (steady-clock instants): when the previous write came, when the
  // last pass ended and whether a burst ran it, the changes stored since the last pass, and
  // when this cache last armed the flush timer itself.
  std::chrono::steady_clock::time_point last_write_{};
  std::chrono::steady_clock::time_point last_pass_end_{};
  bool last_pass_of_burst_ = false;
  // The last pass ran because the change it sent filled the history.
  bool last_pass_full_ = false;
  std::size_t waiting_ = 0;
  // What the waiting changes weigh packed (`packed_size`).
  std::size_t waiting_bytes_ = 0;
  std::optional<std::chrono::steady_clock::time_point> flush_armed_since_;

 public:
  // What the flush timer reads of the waiting changes, shared with its callback: whether it is
  // pending, and when the oldest waiting change and the latest write came (steady-clock ticks;
  // `oldest` 0: none waits).
  struct BurstFlush {
    std::atomic<bool> armed{false};
    std::atomic<std::int64_t> oldest{0};
    std::atomic<std::int64_t> latest{0};
  };

 private:
  std::shared_ptr<BurstFlush> flush_ = std::make_shared<BurstFlush>();
};

}  // namespace zorvane::rtps::entities::writer
