#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "common/ip_address.hpp"
#include "common/mutexed.hpp"
#include "infrastructure/time.hpp"
#include "rtps/builtin/data/spdp_discovered_participant_data.hpp"
#include "rtps/entities/ports/protocol_logics.hpp"
#include "rtps/entities/ports/send_command.hpp"
#include "rtps/logic/remote_participant_tracker.hpp"
#include "rtps/messages/rtps_message.hpp"
#include "rtps/rtps_error.hpp"
#include "types/guid.hpp"
#include "types/guid_prefix.hpp"
#include "types/sequence_number.hpp"

namespace zorvane::infrastructure {
class LivelinessMonitor;
}
namespace zorvane::utils::timer {
class TimerHandler;
}
namespace zorvane::rtps::entities::participant {
class RtpsParticipant;
}

namespace zorvane::rtps::logic {

using SharedRtpsMessage = std::shared_ptr<const messages::RtpsMessage>;

// The participant-discovery logic of one participant: it builds the participant's SPDP
// announcement and farewell, numbers them, sends the farewell, and keeps the state of the
// remote participants it hears from (their leases in a liveliness monitor of its own, made on
// the first announcement, and what it knows of their hosts; see `RemoteParticipantTracker`).
// The reception of announcements is in participant_message_processor.hpp.
//
// Made by `LogicFactory` and always held shared; it holds the participant weakly, and every
// operation that needs it fails with ArcUpgradeError (302) "Participant already dropped" once
// it is gone. Thread-safe: the announced record, the monitor slot and the tracker each have
// their own lock, never held while another is taken or while the monitor is called.
class SpdpLogic final : public entities::ports::SpdpLogic,
                        public std::enable_shared_from_this<SpdpLogic> {
 public:
  // `participant` is only held weakly; its own SPDP record is the first announced one, and its
  // remote-participant cap bounds the tracker.
  SpdpLogic(const std::shared_ptr<entities::participant::RtpsParticipant>& participant,
            std::shared_ptr<transport::TransportPlugin> transport,
            std::vector<common::SocketAddress> initial_peers,
            std::shared_ptr<utils::timer::TimerHandler> timer_handler);
  // Stops the liveliness monitor.
  ~SpdpLogic() override;
  SpdpLogic(const SpdpLogic&) = delete;
  SpdpLogic& operator=(const SpdpLogic&) = delete;

  // ports::SpdpLogic
  std::vector<common::SocketAddress> initial_peers() const override { return initial_peers_; }
  std::shared_ptr<transport::TransportPlugin> transport() const override { return transport_; }
  // Drops the remote's lease and tracker entry.
  void forget_participant(const types::GuidPrefix& participant) override;

  const std::shared_ptr<utils::timer::TimerHandler>& timer_handler() const {
    return timer_handler_;
  }
  // The participant, or 302 "Participant already dropped".
  RtpsResult<std::shared_ptr<entities::participant::RtpsParticipant>> participant() const;

  // Announcing.
  // The record announced now: the participant's own, with the user data last set.
  std::shared_ptr<const builtin::data::SpdpDiscoveredParticipantData> announced_data() const;
  // Replaces the announced user data; the next announcement built carries it under a new
  // writer sequence number. The periodic announcement already posted is not rebuilt.
  void set_user_data(std::vector<std::uint8_t> user_data);
  // The SPDP announcement of `participant` (this logic's participant): the announced record,
  // no inline QoS. Its writerSN is the last one given when the record did not change since,
  // else one more. The error of `create_spdp_message` otherwise.
  RtpsResult<SharedRtpsMessage> create_spdp_announcement(
      const entities::participant::RtpsParticipant& participant);
  // The same as bytes to send, or null when it cannot be built ("Failed to create SPDP
  // message: ") or written ("Failed to write SPDP message: "), logged at error level under
  // `log_target`.
  entities::ports::SharedMessageBytes serialized_announcement(
      const entities::participant::RtpsParticipant& participant, std::string_view log_target);
  // The farewell: the announcement with PID_KEY_HASH (the participant GUID) and
  // PID_STATUS_INFO 00 00 00 03, under the writerSN after the last announcement's; every copy
  // of the farewell carries the same number.
  RtpsResult<SharedRtpsMessage> create_spdp_termination_message(
      const entities::participant::RtpsParticipant& participant);
  // Sends the farewell to the discovery multicast group and every initial peer. Only a gone
  // participant is an error (302); a farewell that cannot be built is dropped, one that cannot
  // be written is logged ("Failed to serialize SPDP message with inline qos"), send failures
  // are dropped.
  RtpsResult<void> send_termination();

  // For the listening tasks.
  // The participant's stop flag, or 302.
  RtpsResult<bool> stop_requested() const;
  // A farewell of remote participant `remote` in a message whose RTPS header names `sender`:
  // its lease goes and the participant removes it (its result answered). A farewell whose
  // GUID prefix is not the sender's is ignored (success): one participant cannot say another
  // left. 302 when the local participant is gone.
  RtpsResult<void> handle_participant_termination(const types::Guid& remote,
                                                  const types::GuidPrefix& sender);

  // Remote participants' state.
  RemoteParticipantTracker& tracker() { return tracker_; }
  const RemoteParticipantTracker& tracker() const { return tracker_; }
  // Watches the lease of an admitted remote participant `remote` (inserting or replacing its
  // entry, seen now), making the monitor on first use; its expiry removes the remote
  // (`remove_expired_participant`). False, and nothing watched, for a prefix the tracker did
  // not admit, or once the monitor is stopped.
  bool renew_lease(const types::Guid& remote, infrastructure::Duration lease);
  // Stops the monitor and waits for its thread (on the monitor thread it lets it end by
  // itself); later announcements register no lease. For the bridge's shut-down.
  void stop_liveliness_monitor();

 private:
  struct Announced {
    std::shared_ptr<const builtin::data::SpdpDiscoveredParticipantData> data;
    // The record the last number was given to, and that number (0: none given yet).
    std::shared_ptr<const builtin::data::SpdpDiscoveredParticipantData> numbered;
    types::SequenceNumber last_sn{0, 0};
    std::optional<types::SequenceNumber> farewell_sn;
  };
  struct MonitorSlot {
    std::shared_ptr<infrastructure::LivelinessMonitor> monitor;
    bool stopped = false;
  };

  std::shared_ptr<infrastructure::LivelinessMonitor> monitor_for_registration();

  const std::vector<common::SocketAddress> initial_peers_;
  const std::weak_ptr<entities::participant::RtpsParticipant> participant_;
  const std::shared_ptr<transport::TransportPlugin> transport_;
  const std::shared_ptr<utils::timer::TimerHandler> timer_handler_;
  mutable common::Mutexed<Announced> announced_;
  common::Mutexed<MonitorSlot> monitor_;
  RemoteParticipantTracker tracker_;
};

// The participant's SPDP logic when it is this folder's; null while the slot is empty or
// holds another implementation.
std::shared_ptr<SpdpLogic> spdp_logic_of(const entities::participant::RtpsParticipant& participant);

// Remote participant `remote` answered the participant's builtin traffic (see
// `RemoteParticipantTracker::note_answer`); nothing without an SPDP logic of this folder.
void note_remote_answer(const entities::participant::RtpsParticipant& participant,
                        const types::GuidPrefix& remote);

}  // namespace zorvane::rtps::logic
