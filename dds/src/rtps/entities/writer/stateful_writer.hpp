#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "common/mutexed.hpp"
#include "infrastructure/qos_policy_id.hpp"
#include "infrastructure/status.hpp"
#include "rtps/entities/writer/reader_proxy.hpp"
#include "rtps/entities/writer/rtps_writer.hpp"
#include "rtps/entities/writer/writer_base.hpp"
#include "rtps/entities/writer/writer_history_owner.hpp"
#include "types/number_set.hpp"
#include "utils/timer/timer_key.hpp"

namespace zorvane::rtps::entities::writer {

using MatchedReaders = std::shared_ptr<common::Mutexed<std::vector<ReaderProxy>>>;
// Told the lowest number every reliable reader acknowledged; false when it could not act on it
// now (it is told again at the next notification, even without progress).
using AllAckedCallback = std::function<bool(types::SequenceNumber)>;
// A writer's weak link to its participant's services, as its timer callbacks carry it.
using ServicesLink = std::weak_ptr<ports::ParticipantServices>;

// What became of a received ACKNACK.
enum class AckNackOutcome : std::uint8_t {
  UnknownReader,  // no matched reader has that GUID
  Ignored,        // a repeated count within the repeat interval
  Accepted,
};

// The reliable RTPS writer: on top of the history, numbering and statuses of `WriterBase`, it
// keeps one `ReaderProxy` per matched remote reader and runs the periodic HEARTBEAT through
// the participant's timer service and sending task (its services, held weakly) until every
// change is acknowledged. The traffic itself is the protocol logic's, which acts on one matched
// reader at a time (`with_matched_reader`), on a snapshot of them, and on `writer_cache`.
//
// Thread-safe. Every shared field has a lock of its own and no two are held at once, except
// the writer cache, which may be held (by the first sending of a change) while the matched
// readers are locked (`with_matched_reader` from the user logic), never the other way round. Status
// listeners and the all-acknowledged callback are called with none of the writer's locks held.
class StatefulWriter : public WriterBase {
 public:
  // Timer kinds of a writer's periodic heartbeat and of its delayed start.
  static constexpr std::uint8_t kPeriodicHeartbeatTimer = 0;
  static constexpr std::uint8_t kDelayedHeartbeatTimer = utils::timer::TimerKey::kWriterHeartbeat;
  static constexpr std::uint8_t kHeartbeatRetryTimer = 21;

  // The timings come from the reliability extension of the publication data.
  explicit StatefulWriter(WriterAttributes attributes);

  // RtpsWriter
  std::string debug_string() const override;
  StatefulWriter* as_stateful() override { return this; }
  // Its timers of kinds 0 to 7 go and the periodic heartbeat is disarmed.
  void remove_timers(utils::timer::TimerHandler& timers) override;
  bool push_mode() const override { return push_mode_; }
  types::RtpsDuration heartbeat_period() const override;
  types::RtpsDuration nack_response_delay() const override;
  types::RtpsDuration nack_suppression_duration() const override;
  bool wait_for_acknowledgments(const infrastructure::Duration& timeout) override;
  bool has_matched_reader(const types::Guid& reader) const override;
  std::vector<types::Guid> matched_reader_guids() const override;
  bool assert_liveliness() override;
  RtpsResult<zorvane::builtin::topic::SubscriptionBuiltinTopicData> matched_subscription_data(
      const types::Guid& reader) const override;
  // Afterwards reports PUBLICATION_MATCHED (-1) and the all-acknowledged notification.
  RtpsResult<bool> matched_reader_remove(const types::Guid& reader) override;

  // Matched readers. A proxy whose GUID is already matched is dropped (false).
  bool matched_reader_add(ReaderProxy proxy);
  std::optional<ReaderProxy> matched_reader_lookup(const types::Guid& reader) const;
  // Drops the proxies of every reader of participant `prefix`, the others keeping their order,
  // without touching the statuses; answers how many went.
  std::size_t drop_readers_of(const types::GuidPrefix& prefix);
  // Runs `act` on the proxy of `reader` under the matched readers' lock; false (and `act` not
  // run) when the reader is not matched. `act` must be brief and must not lock the writer cache
  // nor call back into the writer. Both are templates: a send pass runs them per written
  // sample, where a std::function would cost its own call.
  template <class Act>
  bool with_matched_reader(const types::Guid& reader, Act&& act) {
    auto readers = matched_readers_->lock();
    for (ReaderProxy& proxy : *readers) {
      if (proxy.remote_reader_guid != reader) continue;
      const types::SequenceNumber acked = proxy.acked_sn;
      const bool reliable = proxy.is_reliable();
      act(proxy);
      // A new announcement may change what the reader is, and a test sets marks itself.
      if (proxy.acked_sn != acked || proxy.is_reliable() != reliable) {
        refresh_acked_floor(*readers);
        write_may_ack_.store(true);
      }
      return true;
    }
    return false;
  }
  // Runs `act` on every proxy, in matched order, under the matched readers' lock; the same
  // rules as `with_matched_reader`, and `act` changes neither a proxy's acknowledged mark nor
  // its reliability.
  template <class Act>
  void with_matched_readers(Act&& act) {
    auto readers = matched_readers_->lock();
    act(*readers);
  }
  // Every matched reader stops asking for change `sn`, which left the history; nothing is sent.
  void withdraw_requested_change(types::SequenceNumber sn);
  // Sets `requested[i]` to whether a matched reader asks for `changes[i]` or fragments of it
  // now; one look under the matched-reader lock for the whole batch, into the caller's room.
  void requested_among(std::span<const history::SharedCacheChange> changes,
                       std::vector<bool>& requested) const;
  // Copies of every matched reader's proxy, in matched order.
  std::vector<ReaderProxy> matched_readers_snapshot() const;

  // Acknowledgement.
  // Every reliable matched reader acknowledged `sn`; true with none. Reads the kept lowest
  // mark: no lock.
  bool is_acked_by_all(types::SequenceNumber sn) const;
  // The highest change in the cache is acknowledged by all; true for an empty cache. Locks
  // the writer cache only when the last written change is not acknowledged by all.
  bool all_changes_acked() const;
  // Applies a reader's ACKNACK: the duplicate filter, the acknowledged mark and the requested
  // numbers (those not yet written are left out). When accepted, the all-acknowledged
  // notification and the heartbeat cancellation follow, with no lock held.
  AckNackOutcome process_acknack(const types::Guid& reader,
                                 const types::SequenceNumberSet& reader_sn_state,
                                 std::uint32_t count);
  // Replaces the callback (the old one is dropped).
  void set_all_acked_callback(AllAckedCallback callback);
  // Calls the callback with the lowest number acknowledged by every reliable reader when it
  // went up since the last call the callback acted on. Locks the writer cache: not for a caller
  // that holds it.
  void notify_all_acked();
  // The same after a write, which can raise that number only while no reader is matched or a
  // best-effort one is, or while an earlier call found the callback busy: otherwise it only
  // reads two flags.
  void notify_all_acked_after_write();

  // Heartbeat.
  // A one-shot timer after `delay` that, unless all is acknowledged by then, asks for one
  // HEARTBEAT at once (Final clear) and starts the periodic heartbeat. While one is pending a
  // second request adds nothing. With `again` (shorter than the heartbeat period), the
  // HEARTBEAT is asked for again every `again` while something stays unacknowledged, on a
  // timer of its own, so that a lost HEARTBEAT or a lost answer costs that delay, not a
  // heartbeat period.
  void schedule_heartbeat(const types::RtpsDuration& delay,
                          std::optional<types::RtpsDuration> again = std::nullopt);
  // Sends what a burst of writes left waiting, sends one HEARTBEAT (Final clear) now through the
  // participant's user logic (without one, asks the sending task for it), and starts the periodic
  // heartbeat: for a write that is about to wait for an acknowledgement. Takes the writer cache's
  // lock.
  void ask_for_acknowledgement();
  // How many changes the writer's history may hold before a write has to wait for an
  // acknowledgement (a reliable keep-all history with limits); 0 without such a limit. The
  // data writer sets it once it made the writer.
  void set_history_limit(std::size_t limit) { history_limit_.store(limit); }
  std::size_t history_limit() const { return history_limit_.load(); }
  // Starts the repeating timer under `key` on the timer service of `services` unless `active`
  // already says it runs; nothing once the participant's services are gone. With `armed`, a
  // timer that `armed` says is still in the service (idle since the beat stopped) is taken up
  // again instead of added: the timer thread is not woken on every start and stop.
  static void start_periodic_heartbeat(const ServicesLink& services, const types::Guid& writer,
                                       const types::RtpsDuration& period,
                                       const utils::timer::TimerKey& key,
                                       const std::shared_ptr<std::atomic<bool>>& active,
                                       const std::shared_ptr<std::atomic<bool>>& armed = nullptr);
  // Starts this writer's periodic heartbeat with its own period unless it runs already.
  void start_heartbeat_timer();
  // Asks the participant's sending task for the writer's HEARTBEAT; nothing without one.
  static void post_heartbeat_command(const ServicesLink& services, const types::Guid& writer);
  void increment_heartbeat_count();
  // 1 before the first HEARTBEAT.
  std::uint32_t heartbeat_count() const;
  // Stops the periodic heartbeat when it runs and all changes are acknowledged; true when it
  // did. Its timer stays in the timer service, idle: a reliable stream stops and starts the beat
  // on nearly every acknowledgement and write.
  bool cancel_heartbeat_if_all_acked();
  bool is_heartbeat_active() const { return heartbeat_active_->load(); }
  // Clears the running and armed marks of the periodic heartbeat, for a writer whose timers are
  // removed.
  void disarm_heartbeat() {
    heartbeat_active_->store(false);
    heartbeat_armed_->store(false);
  }

  // Carried for the protocol logic.
  infrastructure::Duration initial_heartbeat_delay() const { return initial_heartbeat_delay_; }
  bool disable_piggyback_heartbeat() const { return disable_piggyback_heartbeat_; }
  const utils::timer::TimerKey& heartbeat_timer_key() const { return heartbeat_timer_key_; }

 private:
  using ReliabilityExtension = infrastructure::qos::WriterReliabilityExtensionQosPolicy;
  StatefulWriter(ReliabilityExtension timings, WriterAttributes&& attributes);

  const utils::timer::TimerKey heartbeat_timer_key_;
  const MatchedReaders matched_readers_;
  // Read and raised once per sent HEARTBEAT, piggy-backed ones included: no lock for it.
  std::atomic<std::uint32_t> heartbeat_count_{1u};
  // Read on every acknowledgement that moves the lowest mark: no lock for it.
  std::atomic<std::shared_ptr<const AllAckedCallback>> all_acked_callback_;
  std::atomic<bool> all_acked_callback_set_{false};
  // The value of the highest number the all-acked callback acted on: checked on every write
  // and ACKNACK, so no lock for it.
  std::atomic<std::int64_t> last_acked_notify_sn_{0};
  // The highest number offered to the callback, acted on or not: above the last one acted on,
  // a refusal waits for the next call.
  std::atomic<std::int64_t> offered_acked_sn_{0};
  // Set when the matched readers change, cleared by a look at them that finds only reliable
  // ones; written under their lock.
  std::atomic<bool> write_may_ack_{true};
  // The lowest acknowledged mark over the reliable proxies (the value of a sequence number;
  // the highest value when there are none) and how many reliable proxies hold it: kept under
  // the matched readers' lock, so that an ACKNACK moves the mark without a walk while other
  // proxies sit at it too, and the questions of acknowledgement are answered without the lock.
  std::atomic<std::int64_t> acked_floor_{kNoReliableReader};
  std::size_t at_acked_floor_ = 0;
  static constexpr std::int64_t kNoReliableReader = INT64_MAX;
  // The lowest number every reliable reader acknowledged, lowered to what a best-effort one was
  // not sent yet; with no reliable reader, the cache's highest number.
  std::optional<types::SequenceNumber> lowest_acknowledged();
  // Computes the two afresh from `readers` (their lock held).
  void refresh_acked_floor(const std::vector<ReaderProxy>& readers);
  // The proxy whose mark was `before` acknowledged more (the lock held).
  void advance_acked_floor(const std::vector<ReaderProxy>& readers, types::SequenceNumber before);
  const std::shared_ptr<std::atomic<bool>> heartbeat_active_;
  // Whether the periodic heartbeat's timer is in the timer service, beating or idle.
  const std::shared_ptr<std::atomic<bool>> heartbeat_armed_;
  std::atomic<std::size_t> history_limit_{0};
  const infrastructure::Duration heartbeat_period_;
  const infrastructure::Duration initial_heartbeat_delay_;
  const infrastructure::Duration nack_suppression_duration_;
  const infrastructure::Duration nack_response_delay_;
  const bool disable_piggyback_heartbeat_;
  const bool push_mode_;
};

}  // namespace zorvane::rtps::entities::writer
