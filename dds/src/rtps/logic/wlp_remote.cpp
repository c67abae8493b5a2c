// The remote side of writer liveliness: the remote writers local readers depend on, their
// LIVELINESS_CHANGED events and the participant messages that assert them.

#include <algorithm>
#include <any>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "common/clock.hpp"
#include "common/log.hpp"
#include "infrastructure/liveliness_monitor.hpp"
#include "infrastructure/status.hpp"
#include "infrastructure/status_kind.hpp"
#include "rtps/builtin/builtin_endpoints.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/logic/wlp_internal.hpp"
#include "rtps/logic/wlp_logic.hpp"
#include "rtps/messages/submessages/data.hpp"
#include "types/instance_handle.hpp"

namespace zorvane::rtps::logic {

namespace {

using entities::participant::RtpsParticipant;
using WlpChange = WlpLogic::Change;

// Signed steps for a reader's two counters, not totals. A writer that appears alive (+1, 0), is
// lost (-1, +1) and is then removed (0, -1) adds up to (0, 0), so no count is left behind.
struct LivelinessCountChange {
  std::int32_t alive;
  std::int32_t not_alive;
};

LivelinessCountChange counts_of(WlpChange change) {
  switch (change) {
    case WlpChange::NewAlive:
      return {1, 0};
    case WlpChange::NewNotAlive:
      return {0, 1};
    case WlpChange::Lost:
      return {-1, 1};
    case WlpChange::AliveAgain:
      return {1, -1};
    case WlpChange::AliveRemoved:
      return {-1, 0};
    case WlpChange::NotAliveRemoved:
      return {0, -1};
  }
  // Reached only by a value outside the enumeration; it changes neither counter.
  return {0, 0};
}

std::shared_ptr<entities::reader::RtpsReader> stored_reader(const RtpsParticipant& participant,
                                                            const types::Guid& guid) {
  // The endpoint lookup below knows only entity ids, so without this test a reader of another
  // participant could be taken for a local one with the same id.
  if (guid.prefix != participant.guid().prefix) return nullptr;
  auto reader = participant.local_endpoints().reader(guid.entity_id);
  // A reader stored anew under the same id is another reader.
  if (!reader || reader->guid() != guid) return nullptr;
  return reader;
}

// ThreadStamps::find compares GUIDs with memcmp, which is right only if the type has no padding;
// padding bytes could make equal GUIDs differ.
static_assert(std::has_unique_object_representations_v<types::Guid>);

// The stamps of the writers this thread saw last: a receive thread hears from a few writers,
// and finds each one's stamp here with no lock. An entry holds while the table of the logic
// that handed it out lost no record since.
struct HeldStamp {
  // Logic ids are handed out from 1, so an empty entry matches no logic.
  std::uint64_t owner = 0;  // none
  // The table's generation when the stamp was looked up. If it was 5 and any record is removed,
  // the table moves to 6 and this entry no longer matches, even when its own writer is still
  // there.
  std::uint64_t generation = 0;
  types::Guid writer;
  // Shared ownership keeps the stamp valid after its record is erased, until this slot is
  // overwritten.
  std::shared_ptr<infrastructure::LeaseStamp> stamp;
};
// A ring of four entries for each thread, which needs no lock because no other thread sees it. A
// thread that hears from more than four writers in turn falls back on the table lookup more often,
// with the same result.
struct ThreadStamps {
  std::array<HeldStamp, 4> held;
  std::size_t next = 0;

  // The pointer returned is borrowed from the entry and holds only until the next keep() on this
  // thread.
  infrastructure::LeaseStamp* find(std::uint64_t owner, std::uint64_t generation,
                                   const types::Guid& writer) {
    for (auto& entry : held) {
      // The sixteen bytes at once: member by member costs as much as the rest of the look.
      if (entry.owner == owner && entry.generation == generation &&
          std::memcmp(&entry.writer, &writer, sizeof writer) == 0) {
        return entry.stamp.get();
      }
    }
    return nullptr;
  }
  // Overwrites the oldest entry: after slot 3 comes slot 0. The same writer may fill two slots;
  // with equal owner and generation both hold the stamp of the same record, so it does not matter
  // which one find() meets first.
  void keep(HeldStamp entry) {
    held[next] = std::move(entry);
    next = (next + 1) % held.size();
  }
};
thread_local ThreadStamps thread_stamps;

RtpsError remote_monitor_error(const RtpsParticipant& participant) {
  return RtpsError(RtpsErrorCode::NotInitialized, "Liveliness Monitor for Participant: " +
                                                      types::debug_string(participant.guid()));
}

}  // namespace

// Reached from on_expiry, which hands this table to the participant. The record is kept with its
// reader list, because the writer's revival has to tell those same readers. An unknown writer is
// ignored.
void WlpLogic::MonitoredTable::mark_not_alive(const types::GuidPrefix& prefix,
                                              const types::Guid& writer) {
  auto table = writers.lock();
  const auto participant = table->find(prefix);
  if (participant == table->end()) return;
  if (const auto it = participant->second.find(writer); it != participant->second.end()) {
    it->second.not_alive = true;
    // Without this a thread holding the stamp would go on renewing it on the quick path, and the
    // not_alive mark would never be cleared.
    if (it->second.stamp) it->second.stamp->mark_expired();
  }
}

// Takes a list of readers rather than the table, so callers copy the list under the lock and call
// this after releasing it. The status carries only the changes in the counts, not the totals.
void WlpLogic::notify_readers_liveliness_changed(const RtpsParticipant& participant,
                                                 const types::Guid& writer,
                                                 const std::vector<types::Guid>& readers,
                                                 Change change) const {
  const LivelinessCountChange counts = counts_of(change);
  for (const auto& guid : readers) {
    const auto reader = stored_reader(participant, guid);
    // The reader may have been removed since the list was copied; the others are still told.
    if (!reader) continue;
    infrastructure::LivelinessChangedStatus status;
    status.alive_count_change = counts.alive;
    status.not_alive_count_change = counts.not_alive;
    status.last_publication_handle = types::InstanceHandle::from_guid(writer);
    reader->notify_status(infrastructure::StatusKind::LIVELINESS_CHANGED.to_bits(),
                          std::make_shared<const std::any>(status));
  }
}

// No value means that the writer is not monitored, which differs from false, monitored and alive.
// on_expiry asks only whether there is a value.
std::optional<bool> WlpLogic::monitored_not_alive(const types::Guid& writer) const {
  auto table = monitored_writers_.writers.lock();
  const auto participant = table->find(writer.prefix);
  if (participant == table->end()) return std::nullopt;
  const auto it = participant->second.find(writer);
  if (it == participant->second.end()) return std::nullopt;
  return it->second.not_alive;
}

// Adds the reader to the writer's record, tells that reader alone how the writer stands, then puts
// the lease on the monitor. Registering the same pair again refreshes the lease and kind but
// raises no second event. The lease belongs to the record, so the latest registration sets it for
// all its readers.
RtpsResult<void> WlpLogic::register_monitored_writer(const types::Guid& writer_guid,
                                                     const types::Guid& reader_guid,
                                                     const Lease& lease_duration, Kind kind) {
  auto participant = this->participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));
  // Only the participant's own readers follow a writer, which bounds each record.
  if (!stored_reader(**participant, reader_guid)) {
    return rtps_fail(RtpsErrorCode::RtpsEntityNotFound, "RTPS entity not found");
  }
  bool added = false;
  bool not_alive = false;
  std::shared_ptr<infrastructure::LeaseStamp> stamp;
  {
    auto table = monitored_writers_.writers.lock();
    MonitoredWriter& record = (*table)[writer_guid.prefix][writer_guid];
    record.lease = lease_duration;
    record.kind = kind;
    // A record made just now starts as alive, so its first reader is told NewAlive.
    not_alive = record.not_alive;
    // The stamp is made once and then kept, so that the monitor and the threads that already hold
    // it go on sharing one sighting time.
    if (!record.stamp) {
      record.stamp = std::make_shared<infrastructure::LeaseStamp>(common::clock().monotonic());
    }
    stamp = record.stamp;
    if (std::find(record.readers.begin(), record.readers.end(), reader_guid) ==
        record.readers.end()) {
      record.readers.push_back(reader_guid);
      added = true;
    }
  }
  // A first reader hears NewAlive before the monitor begins to watch the writer, and so before its
  // expiry can be reported.
  if (added) {
    notify_readers_liveliness_changed(**participant, writer_guid, {reader_guid},
                                      not_alive ? WlpChange::NewNotAlive : WlpChange::NewAlive);
  }
  // The monitor no longer watches an expired writer; its next assertion puts it back under
  // watch, and watching it now would count its loss twice.
  if (not_alive) return {};
  // Null once stop() has run; the record and the event above remain in that case.
  const auto monitor = monitor_for_registration();
  if (!monitor) {
    ZORVANE_LOG_ERROR(wlp::kWlpLogTarget, "Liveliness Monitor not initialized for Participant: {}",
                      types::debug_string((*participant)->guid()));
    return tl::unexpected(remote_monitor_error(**participant));
  }
  monitor->register_(writer_guid, lease_duration, std::move(stamp));
  return {};
}

// Takes one reader off the writer, and the record with it when that was the last. With readers A
// and B, removing A tells A and leaves the lease watched; removing B then erases the record and
// ends the monitoring.
RtpsResult<void> WlpLogic::unregister_monitored_writer(const types::Guid& writer_guid,
                                                       const types::Guid& reader_guid) {
  // Set when the reader followed the writer: whether the writer was not alive.
  std::optional<bool> was_not_alive;
  bool still_followed = false;
  {
    auto table = monitored_writers_.writers.lock();
    if (const auto participant = table->find(writer_guid.prefix); participant != table->end()) {
      if (const auto it = participant->second.find(writer_guid); it != participant->second.end()) {
        auto& readers = it->second.readers;
        if (const auto reader = std::find(readers.begin(), readers.end(), reader_guid);
            reader != readers.end()) {
          readers.erase(reader);
          was_not_alive = it->second.not_alive;
        }
        // Worked out even if this reader was not in the list, since other readers may still need
        // the writer. With no record at all it stays false and the monitor is asked to drop the
        // writer anyway.
        still_followed = !readers.empty();
        if (!still_followed) {
          participant->second.erase(it);
          // Raised under the table's lock, together with the erase, so that a lookup under the
          // same lock sees a record and a generation that belong together.
          monitored_writers_.generation.fetch_add(1, std::memory_order_release);
        }
      }
      // Participants without monitored writers are not kept in the outer map.
      if (participant->second.empty()) table->erase(participant);
    }
  }
  auto participant = this->participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));
  // A reader unregistered again is counted off once.
  if (was_not_alive) {
    notify_readers_liveliness_changed(
        **participant, writer_guid, {reader_guid},
        *was_not_alive ? WlpChange::NotAliveRemoved : WlpChange::AliveRemoved);
  }
  if (still_followed) return {};
  return stop_monitoring(**participant, writer_guid);
}

// Drops the writer for all its readers at once, where unregister_monitored_writer takes off one.
// Each reader that followed it gets the removal event matching its last state; an unknown writer
// raises none.
RtpsResult<void> WlpLogic::forget_monitored_writer(const types::Guid& writer_guid) {
  std::optional<MonitoredWriter> removed;
  {
    auto table = monitored_writers_.writers.lock();
    if (const auto participant = table->find(writer_guid.prefix); participant != table->end()) {
      if (const auto it = participant->second.find(writer_guid); it != participant->second.end()) {
        // Moved out before the erase, as the reader list and the mark are needed after the lock is
        // released.
        removed = std::move(it->second);
        participant->second.erase(it);
        monitored_writers_.generation.fetch_add(1, std::memory_order_release);
      }
      if (participant->second.empty()) table->erase(participant);
    }
  }
  auto participant = this->participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));
  if (removed) {
    notify_readers_liveliness_changed(
        **participant, writer_guid, removed->readers,
        removed->not_alive ? WlpChange::NotAliveRemoved : WlpChange::AliveRemoved);
  }
  return stop_monitoring(**participant, writer_guid);
}

RtpsResult<void> WlpLogic::stop_monitoring(const RtpsParticipant& participant,
                                           const types::Guid& writer) {
  // Only an existing monitor is used, as making one just to remove a writer would serve nothing.
  const auto monitor = existing_monitor();
  if (!monitor) return tl::unexpected(remote_monitor_error(participant));
  monitor->unregister(writer);
  return {};
}

// Tries the stamp held by this thread first and takes the table's lock only if that fails. It
// fails when the writer is not among the held entries, when a record has been removed since, or
// when the stamp is marked expired and refuses the touch.
RtpsResult<void> WlpLogic::assert_remote_writer_alive(const types::Guid& writer_guid) {
  // The common case: a writer alive since this thread last found its stamp.
  const auto generation = monitored_writers_.generation.load(std::memory_order_acquire);
  if (auto* stamp = thread_stamps.find(id_, generation, writer_guid);
      stamp && stamp->touch(common::clock().monotonic())) {
    return {};
  }
  return assert_remote_writer_slow(writer_guid);
}

RtpsResult<void> WlpLogic::assert_remote_writer_slow(const types::Guid& writer_guid) {
  HeldStamp found{id_, 0, writer_guid, nullptr};
  Lease lease;
  bool was_not_alive = false;
  std::vector<types::Guid> readers;
  {
    auto table = monitored_writers_.writers.lock();
    const auto participant = table->find(writer_guid.prefix);
    // A writer that no local reader follows is ignored with success, and no stamp is kept for it.
    if (participant == table->end()) return {};
    const auto it = participant->second.find(writer_guid);
    if (it == participant->second.end()) return {};
    MonitoredWriter& monitored = it->second;
    // The stamp is marked expired with `not_alive`, both under this lock, and cleared here.
    (void)monitored.stamp->touch(common::clock().monotonic());
    // Read and cleared in one step under the lock: if two threads see a lost writer at once, only
    // one finds the mark set, so AliveAgain is raised once.
    was_not_alive = std::exchange(monitored.not_alive, false);
    lease = monitored.lease;
    // The list is copied only for a revival, the one case that notifies anybody.
    if (was_not_alive) readers = monitored.readers;
    // Relaxed order is enough here because removals raise the generation under this same lock.
    found.generation = monitored_writers_.generation.load(std::memory_order_relaxed);
    found.stamp = monitored.stamp;
  }
  // Copied because the next line moves `found` away, while the monitor may still need the stamp.
  const auto stamp = found.stamp;
  thread_stamps.keep(std::move(found));
  if (!was_not_alive) return {};
  auto participant = this->participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));
  notify_readers_liveliness_changed(**participant, writer_guid, readers, WlpChange::AliveAgain);
  // Not watched since it was declared lost: it is watched again.
  if (const auto monitor = existing_monitor()) monitor->register_(writer_guid, lease, stamp);
  return {};
}

// One message asserts every monitored writer of the sending participant that has the message's
// kind. If local readers follow two Automatic writers and one ManualByParticipant writer of it, an
// automatic update renews the two and leaves the third to its own message.
RtpsResult<void> WlpLogic::handle_participant_message(const types::GuidPrefix& source,
                                                      const messages::submessages::Data& data) {
  (void)source;
  // Data from any other writer is not a participant message and is passed over before decoding.
  if (data.writer_id != builtin::kParticipantMessageWriterId) return {};
  auto decoded =
      zorvane::builtin::topic::ParticipantMessageData::from_bytes(data.serialized_payload.view());
  if (!decoded) {
    return rtps_fail(RtpsErrorCode::DeserializationError,
                     "WLP Logic: failed to deserialize data: " + decoded.error().to_string());
  }
  auto participant = this->participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));
  Kind asserted;
  if (decoded->kind == zorvane::builtin::topic::kAutomaticLivelinessUpdate) {
    asserted = Kind::Automatic;
  } else if (decoded->kind == zorvane::builtin::topic::kManualLivelinessUpdate) {
    asserted = Kind::ManualByParticipant;
  } else {
    // Other kinds, such as the zeros that message_kind gives for MANUAL_BY_TOPIC, assert nothing
    // and are no error.
    return {};
  }
  // The GUIDs are gathered first because asserting a writer may take the table's lock again. One
  // removed in the meantime is then skipped as unknown.
  std::vector<types::Guid> writers;
  {
    auto table = monitored_writers_.writers.lock();
    const auto sender = table->find(decoded->participant_guid_prefix);
    if (sender == table->end()) return {};
    for (const auto& [guid, writer] : sender->second) {
      if (writer.kind == asserted) writers.push_back(guid);
    }
  }
  for (const auto& writer : writers) {
    // The first failure ends the pass, leaving the writers after it unasserted by this message.
    if (auto alive = assert_remote_writer_alive(writer); !alive) return alive;
  }
  return {};
}

}  // namespace zorvane::rtps::logic
