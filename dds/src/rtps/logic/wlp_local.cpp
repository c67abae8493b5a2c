// The local side of writer liveliness: registered local writers, the periodic participant
// message of each liveliness kind, and explicit assertions.

#include <utility>

#include "infrastructure/liveliness_monitor.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/logic/wlp_internal.hpp"
#include "rtps/logic/wlp_logic.hpp"

namespace zorvane::rtps::logic {

namespace {

using entities::participant::RtpsParticipant;

RtpsError no_monitor_error(const RtpsParticipant& participant) {
  return RtpsError(RtpsErrorCode::NotInitialized, "Liveliness Monitor for Participant: " +
                                                      types::debug_string(participant.guid()));
}

// Queues one periodic message for the kind, carrying an interval of 2/3 of the period so that it
// repeats before the lease runs out: a period of 3 s is doubled to 6 s and divided by 3, which
// gives 2 s.
void post_periodic_liveliness(const RtpsParticipant& participant, WlpLogic::Kind kind,
                              const types::RtpsDuration& period) {
  const auto queue = participant.services()->sending_handler();
  // Without a sending handler nothing is queued, and the caller is not told.
  if (!queue) return;
  auto message = std::make_shared<zorvane::builtin::topic::ParticipantMessageData>();
  message->participant_guid_prefix = participant.guid_prefix();
  message->kind = wlp::message_kind(kind);
  queue->send_command({entities::ports::LivelinessMessage{std::move(message), std::nullopt,
                                                          wlp::periodic_interval(period)}});
}

// A writer is watched once it has a matched reader, whatever its reliability: a best-effort
// writer that misses its MANUAL assertions loses its liveliness like a reliable one. A GUID
// with no local writer under its id is watched as well.
bool wlp_watches_writer(const RtpsParticipant& participant, const types::Guid& writer) {
  // The lookup goes by entity id alone, so the prefix of the GUID plays no part in the answer.
  const auto local = participant.local_endpoints().writer(writer.entity_id);
  if (!local) return true;
  return !local->matched_reader_guids().empty();
}

}  // namespace

// Returns whether the writer is registered, also when it was marked before. The mark stays until
// assert_writer_liveliness or a new registration of the same GUID clears it.
bool WlpLogic::LocalTable::mark_lost(const types::Guid& writer) {
  auto table = writers.lock();
  const auto it = table->find(writer);
  if (it == table->end()) return false;
  it->second.lost = true;
  return true;
}

// The slots are mutable members, so that the const readers of a period can lock them too. Callers
// take null to mean that the kind has nothing to schedule.
common::Mutexed<types::RtpsDuration>* WlpLogic::period_slot(Kind kind) const {
  if (kind == Kind::Automatic) return &automatic_period_;
  if (kind == Kind::ManualByParticipant) return &manual_by_participant_period_;
  return nullptr;
}

types::RtpsDuration WlpLogic::period_of(Kind kind) const {
  auto* slot = period_slot(kind);
  return slot ? *slot->lock() : types::RtpsDuration{};
}

// Tells whether a periodic message with this interval still matches the period now in force. With
// a shortest lease of 3 s the interval 2 s is current; once a writer with a lease of 1.5 s
// registers, the interval becomes 1 s and a message carrying 2 s is stale.
bool WlpLogic::periodic_liveliness_current(
    const zorvane::builtin::topic::ParticipantMessageDataKind& kind,
    const entities::ports::Duration& interval) const {
  // ManualByTopic stands here for "neither periodic kind", and such a message is reported as
  // current.
  Kind liveliness = Kind::ManualByTopic;
  if (kind == zorvane::builtin::topic::kAutomaticLivelinessUpdate) liveliness = Kind::Automatic;
  if (kind == zorvane::builtin::topic::kManualLivelinessUpdate) {
    liveliness = Kind::ManualByParticipant;
  }
  if (liveliness == Kind::ManualByTopic) return true;
  const types::RtpsDuration period = period_of(liveliness);
  // The comparison is exact, so the interval must come from periodic_interval, as it does in
  // post_periodic_liveliness.
  return !wlp::is_unset(period) && wlp::periodic_interval(period) == interval;
}

RtpsResult<void> WlpLogic::schedule_liveliness(const RtpsParticipant& participant, Kind kind,
                                               const types::RtpsDuration& period) {
  const auto queue = participant.services()->sending_handler();
  if (!queue) return {};
  // Cancelling goes by the message kind alone, so it has to come before the new message of that
  // kind is queued.
  queue->cancel_periodic_liveliness(wlp::message_kind(kind));
  if (period == types::kRtpsDurationInfinite) return {};
  post_periodic_liveliness(participant, kind, period);
  return {};
}

// The slot holds the shortest lease of the kind, so a registration matters only when it lowers
// that value. Leases of 3 s, 5 s and 1.5 s in turn start the message at 2 s, leave it alone, then
// restart it at 1 s.
RtpsResult<void> WlpLogic::update_period_on_register(const RtpsParticipant& participant, Kind kind,
                                                     const types::RtpsDuration& lease) {
  auto* slot = period_slot(kind);
  if (slot == nullptr) return {};
  auto period = slot->lock();
  if (wlp::is_unset(*period)) {
    // A zero or infinite lease asks for no periodic message, and the slot keeps its unset value.
    if (wlp::is_unset(lease)) return {};
    *period = lease;
    // The period is stored before the message is queued, so periodic_liveliness_current already
    // accepts the new interval; the slot is released because that check takes the same lock.
    period.unlock();
    // A chain left from an earlier writer of the kind ends before the new one starts.
    if (const auto queue = participant.services()->sending_handler()) {
      queue->cancel_periodic_liveliness(wlp::message_kind(kind));
    }
    post_periodic_liveliness(participant, kind, lease);
    return {};
  }
  // An equal or longer lease is covered by the message already running.
  if (!wlp::shorter(lease, *period)) return {};
  *period = lease;
  period.unlock();
  return schedule_liveliness(participant, kind, lease);
}

// The slot keeps only the minimum, so the remaining writers are scanned again; the caller must
// have erased the departing writer first. With leases of 2 s and 5 s, removing the first raises
// the period to 5 s and the interval to 3.333333333 s.
RtpsResult<void> WlpLogic::update_period_on_unregister(const RtpsParticipant& participant,
                                                       Kind kind) {
  auto* slot = period_slot(kind);
  if (slot == nullptr) return {};
  // Infinite is the starting value, so it also comes out when no writer of the kind is left or all
  // of them have infinite leases.
  types::RtpsDuration shortest = types::kRtpsDurationInfinite;
  {
    // A guard made in the loop's head would be released before the loop runs.
    auto writers = local_writers_.writers.lock();
    for (const auto& [guid, writer] : *writers) {
      if (writer.kind != kind) continue;
      const types::RtpsDuration lease = wlp::to_rtps_lease(writer.lease);
      if (wlp::shorter(lease, shortest)) shortest = lease;
    }
  }
  auto period = slot->lock();
  const bool changed = !(*period == shortest);
  *period = shortest;
  period.unlock();
  if (shortest == types::kRtpsDurationInfinite) {
    if (const auto queue = participant.services()->sending_handler()) {
      queue->cancel_periodic_liveliness(wlp::message_kind(kind));
    }
    return {};
  }
  // Another writer has the same shortest lease, so the running message is left undisturbed.
  if (!changed) return {};
  return schedule_liveliness(participant, kind, shortest);
}

// The table entry is written before the steps that can fail, so an error return still leaves the
// writer registered. Registering a GUID again replaces its entry and clears the lost mark.
RtpsResult<void> WlpLogic::register_local_writer(const types::Guid& writer_guid, Kind kind,
                                                 const Lease& lease_duration) {
  (*local_writers_.writers.lock())[writer_guid] = LocalWriter{lease_duration, kind, false};
  auto participant = this->participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));
  if (auto period =
          update_period_on_register(**participant, kind, wlp::to_rtps_lease(lease_duration));
      !period) {
    return period;
  }
  // A local writer without matched readers keeps its entry and its share in the periodic message,
  // but gets no lease on the monitor.
  if (!wlp_watches_writer(**participant, writer_guid)) return {};
  const auto monitor = monitor_for_registration();
  if (!monitor) return tl::unexpected(no_monitor_error(**participant));
  monitor->register_(writer_guid, lease_duration);
  return {};
}

RtpsResult<void> WlpLogic::unregister_local_writer(const types::Guid& writer_guid) {
  // The entry is copied out because its kind is needed after the erase, when the table's lock must
  // be free again for update_period_on_unregister.
  std::optional<LocalWriter> removed;
  {
    auto table = local_writers_.writers.lock();
    if (const auto it = table->find(writer_guid); it != table->end()) {
      removed = it->second;
      table->erase(it);
    }
  }
  auto participant = this->participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));
  // The periodic message follows the remaining writers even when no monitor was ever needed.
  if (removed) {
    if (auto period = update_period_on_unregister(**participant, removed->kind); !period) {
      return period;
    }
  }
  const auto monitor = existing_monitor();
  if (!monitor) return tl::unexpected(no_monitor_error(**participant));
  monitor->unregister(writer_guid);
  return {};
}

RtpsResult<void> WlpLogic::assert_writer_liveliness(const types::Guid& writer_guid) {
  {
    auto table = local_writers_.writers.lock();
    const auto it = table->find(writer_guid);
    // An unknown GUID counts as success and never reaches the monitor.
    if (it == table->end()) return {};
    it->second.lost = false;
  }
  if (const auto monitor = existing_monitor()) monitor->assert_alive(writer_guid);
  return {};
}

RtpsResult<void> WlpLogic::assert_all_writers_liveliness() {
  // The GUIDs are copied first because assert_writer_liveliness locks the same table. A writer
  // unregistered in between is simply not found there.
  std::vector<types::Guid> guids;
  {
    auto writers = local_writers_.writers.lock();
    for (const auto& [guid, writer] : *writers) guids.push_back(guid);
  }
  for (const auto& guid : guids) {
    if (auto asserted = assert_writer_liveliness(guid); !asserted) return asserted;
  }
  return {};
}

RtpsResult<void> WlpLogic::assert_participant_liveliness() {
  if (auto asserted = assert_all_writers_liveliness(); !asserted) return asserted;
  auto participant = this->participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));
  // Counted before sending, so an assertion whose message fails to go out is counted as well.
  ++*manual_assertions_.lock();
  zorvane::builtin::topic::ParticipantMessageData message;
  message.participant_guid_prefix = (*participant)->guid_prefix();
  message.kind = zorvane::builtin::topic::kManualLivelinessUpdate;
  return send_liveliness_once(message);
}

// The result is a copy in GUID order, which later changes to the table do not touch.
std::vector<entities::ports::LocalWriterLiveliness> WlpLogic::local_writers() const {
  std::vector<entities::ports::LocalWriterLiveliness> snapshot;
  auto writers = local_writers_.writers.lock();
  for (const auto& [guid, writer] : *writers) snapshot.push_back({guid, writer.kind, writer.lost});
  return snapshot;
}

}  // namespace zorvane::rtps::logic
