/*
 * Builds a participant's SPDP announcements and farewell and manages the leases of the remote
 * participants it hears from. Announcing reads one locked record: the data, the last sequence
 * number given and the farewell's number are copied out together, and the message is built after
 * the lock is released. Lease handling goes through the tracker first and then a liveliness
 * monitor created on first use, whose expiry callback leads back into this logic. Stopping the
 * monitor is final, so a lease arriving afterwards is not watched.
 */
#include "rtps/logic/spdp_logic.hpp"

#include <string_view>
#include <utility>

#include "common/log.hpp"
#include "infrastructure/liveliness_monitor.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/logic/participant_message_processor.hpp"
#include "rtps/messages/spdp_message.hpp"
#include "rtps/transport/transport_plugin.hpp"

namespace zorvane::rtps::logic {

namespace {

using builtin::data::SpdpDiscoveredParticipantData;
using entities::participant::RtpsParticipant;

constexpr std::string_view kSpdpLogicTarget = "zorvane::rtps::logic::spdp_logic";

// Moves the built message into a shared const object, so its holders can share it without copying;
// a build error is passed on unchanged.
RtpsResult<SharedRtpsMessage> shared_spdp_message(
    const RtpsParticipant& participant, std::shared_ptr<const SpdpDiscoveredParticipantData> data,
    types::SequenceNumber writer_sn,
    const std::optional<zorvane::builtin::parameter_list::InlineQos>& inline_qos) {
  auto message = messages::create_spdp_message(
      {participant.guid(), participant.domain_id(), std::move(data), writer_sn}, inline_qos);
  if (!message) return tl::unexpected(std::move(message.error()));
  return std::make_shared<const messages::RtpsMessage>(std::move(*message));
}

}  // namespace

// The participant must not be null, since its data and its capacity are read here. `numbered`
// starts null and so differs from `data`, which makes the first announcement take number 1 instead
// of repeating 0.
SpdpLogic::SpdpLogic(const std::shared_ptr<RtpsParticipant>& participant,
                     std::shared_ptr<transport::TransportPlugin> transport,
                     std::vector<common::SocketAddress> initial_peers,
                     std::shared_ptr<utils::timer::TimerHandler> timer_handler)
    : initial_peers_(std::move(initial_peers)),
      participant_(participant),
      transport_(std::move(transport)),
      timer_handler_(std::move(timer_handler)),
      announced_(Announced{
          .data = std::make_shared<const SpdpDiscoveredParticipantData>(
              participant->participant_data()),
          .numbered = nullptr,
          .last_sn = {0, 0},
          .farewell_sn = std::nullopt,
      }),
      tracker_(participant->remote_participants().capacity()) {}

SpdpLogic::~SpdpLogic() { stop_liveliness_monitor(); }

RtpsResult<std::shared_ptr<RtpsParticipant>> SpdpLogic::participant() const {
  if (auto strong = participant_.lock()) return strong;
  return rtps_fail(RtpsErrorCode::ArcUpgradeError, "Participant already dropped");
}

// The returned record stays valid and unchanged after the lock is gone, because `set_user_data`
// swaps in a new record and never edits the old one.
std::shared_ptr<const SpdpDiscoveredParticipantData> SpdpLogic::announced_data() const {
  return announced_.lock()->data;
}

void SpdpLogic::set_user_data(std::vector<std::uint8_t> user_data) {
  auto announced = announced_.lock();
  // Equal bytes keep the same record pointer, and with it the same sequence number on the next
  // announcement.
  if (announced->data->user_data == user_data) return;
  // Copied before the change, since messages and callers may still hold the old record.
  auto changed = std::make_shared<SpdpDiscoveredParticipantData>(*announced->data);
  changed->user_data = std::move(user_data);
  announced->data = std::move(changed);
}

RtpsResult<SharedRtpsMessage> SpdpLogic::create_spdp_announcement(
    const RtpsParticipant& participant) {
  auto announced = announced_.lock();
  // A periodic repeat of unchanged data keeps its number; a change gets the next one.
  if (announced->numbered != announced->data) {
    // The comparison above is by pointer, not by content. First announcement: 1; a repeat: 1
    // again; after `set_user_data` with new bytes: 2. Two changes between announcements use up
    // only one number.
    ++announced->last_sn;
    announced->numbered = announced->data;
  }
  auto data = announced->data;
  const types::SequenceNumber writer_sn = announced->last_sn;
  announced.unlock();
  return shared_spdp_message(participant, std::move(data), writer_sn, std::nullopt);
}

RtpsResult<SharedRtpsMessage> SpdpLogic::create_spdp_termination_message(
    const RtpsParticipant& participant) {
  auto announced = announced_.lock();
  // The number is taken once and kept. After announcements up to 5 the farewell is 6, and a second
  // call gives 6 again; `last_sn` moves to 6 too, so a record changed later is announced as 7.
  if (!announced->farewell_sn) {
    announced->farewell_sn = announced->last_sn + 1;
    announced->last_sn = *announced->farewell_sn;
  }
  auto data = announced->data;
  const types::SequenceNumber writer_sn = *announced->farewell_sn;
  announced.unlock();
  return shared_spdp_message(participant, std::move(data), writer_sn,
                             messages::spdp_farewell_inline_qos(participant.guid()));
}

RtpsResult<void> SpdpLogic::send_termination() {
  auto participant = this->participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));
  auto message = create_spdp_termination_message(**participant);
  if (!message) return {};
  auto bytes = (*message)->write_to_vec();
  if (!bytes) {
    ZORVANE_LOG_ERROR(kSpdpLogicTarget, "Failed to serialize SPDP message with inline qos");
    return {};
  }
  // Without a transport nothing is sent and the call still succeeds.
  if (transport_) {
    (void)transport_->send(*bytes, transport::SendDestination::multicast(initial_peers_));
  }
  return {};
}

RtpsResult<bool> SpdpLogic::stop_requested() const {
  auto participant = this->participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));
  return (*participant)->stop_requested();
}

RtpsResult<void> SpdpLogic::handle_participant_termination(const types::Guid& remote,
                                                           const types::GuidPrefix& sender) {
  auto participant = this->participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));
  if (remote.prefix != sender) return {};
  forget_participant(remote.prefix);
  return (*participant)->remove_remote_participant(remote.prefix);
}

void SpdpLogic::forget_participant(const types::GuidPrefix& participant) {
  tracker_.forget(participant);
  // The lock lasts only for this statement; the copied pointer keeps the monitor alive while
  // `unregister` runs unlocked.
  auto monitor = monitor_.lock()->monitor;
  // The key is rebuilt from the prefix, so it matches a lease only if `renew_lease` was given a
  // GUID with this same entity id.
  if (monitor) monitor->unregister(types::Guid{participant, builtin::data::kParticipantEntityId});
}

// Checking `stopped` and creating the monitor happen under one lock, so concurrent callers get the
// same monitor and none is created after a stop.
std::shared_ptr<infrastructure::LivelinessMonitor> SpdpLogic::monitor_for_registration() {
  auto slot = monitor_.lock();
  if (slot->stopped) return nullptr;
  if (!slot->monitor) {
    // Weak: the monitor's thread must not keep the logic, which owns the monitor, alive.
    slot->monitor = std::make_shared<infrastructure::LivelinessMonitor>(
        [weak = weak_from_this()](const types::Guid& expired) {
          const auto spdp = weak.lock();
          return spdp ? remove_expired_participant(*spdp, expired) : true;
        });
  }
  return slot->monitor;
}

bool SpdpLogic::renew_lease(const types::Guid& remote, infrastructure::Duration lease) {
  // The tracker decides first, so a remote it refuses does not cause a monitor to be created.
  if (!tracker_.set_lease(remote.prefix, lease)) return false;
  const auto monitor = monitor_for_registration();
  if (!monitor) return false;
  monitor->register_(remote, lease);
  return true;
}

void SpdpLogic::stop_liveliness_monitor() {
  auto slot = monitor_.lock();
  // Set under the same lock that empties the slot, so no `renew_lease` can create a second monitor
  // in between. A repeated call, such as the destructor's after an explicit stop, finds the slot
  // empty and does nothing.
  slot->stopped = true;
  auto monitor = std::move(slot->monitor);
  slot.unlock();
  // Outside the lock: the monitor's thread may be in a callback that takes it.
  if (monitor) monitor->stop();
}

std::shared_ptr<SpdpLogic> spdp_logic_of(const RtpsParticipant& participant) {
  return std::dynamic_pointer_cast<SpdpLogic>(participant.spdp_logic());
}

void note_remote_answer(const RtpsParticipant& participant, const types::GuidPrefix& remote) {
  if (const auto spdp = spdp_logic_of(participant)) spdp->tracker().note_answer(remote);
}

entities::ports::SharedMessageBytes SpdpLogic::serialized_announcement(
    const entities::participant::RtpsParticipant& participant, std::string_view log_target) {
  // Takes a number just as a direct call does; if writing the bytes then fails, that number stays
  // with the record and the next attempt reuses it.
  auto message = create_spdp_announcement(participant);
  if (!message) {
    ZORVANE_LOG_ERROR(log_target, "Failed to create SPDP message: {}", message.error().to_string());
    return nullptr;
  }
  auto bytes = (*message)->write_to_vec();
  if (!bytes) {
    ZORVANE_LOG_ERROR(log_target, "Failed to write SPDP message: {}", bytes.error().to_string());
    return nullptr;
  }
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
}

}  // namespace zorvane::rtps::logic
