// The SEDP builtin writers' side of the reliable exchange: ACKNACKs of remote SEDP readers
// acknowledge announcements and ask for lost ones, answered with DATA or GAP.

#include <chrono>
#include <utility>
#include <vector>

#include "common/clock.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "rtps/logic/sedp_logic.hpp"
#include "rtps/logic/spdp_logic.hpp"
#include "rtps/messages/creation/data.hpp"
#include "rtps/messages/creation/heartbeat.hpp"
#include "rtps/messages/submessages/ack_nack.hpp"

namespace zorvane::rtps::logic {

namespace {

namespace sub = messages::submessages;
using entities::history::SharedCacheChange;

// The numbers an ACKNACK asked for, split by whether the history still holds them.
struct RequestedChanges {
  std::vector<SharedCacheChange> present;
  std::vector<types::SequenceNumber> absent;
};

// One lock covers the whole split, so all numbers are judged against the same state of the
// history. With 3 and 4 held, a request for 2 and 3 puts 2 in `absent` and 3 in `present`.
RequestedChanges split_requested(const entities::writer::StatefulWriter& writer,
                                 const std::vector<types::SequenceNumber>& requested) {
  RequestedChanges split;
  const auto cache = writer.writer_cache()->lock();
  for (const types::SequenceNumber& sn : requested) {
    const auto found = cache->changes().find(sn);
    if (found != cache->changes().end()) {
      split.present.push_back(found->second);
    } else {
      split.absent.push_back(sn);
    }
  }
  return split;
}

}  // namespace

// The code becomes SerializationError whatever the cause was; the cause survives only in the text.
RtpsError data_messages_error(const RtpsError& error) {
  return RtpsError(RtpsErrorCode::SerializationError,
                   "Failed to create SEDP DATA messages: " + error.to_string());
}

// The caller must hold the cache's lock, as the changes are read here without taking it. They are
// ordered by sequence number, so the last key is the highest.
std::optional<types::SequenceNumber> cache_max_sequence_number_locked(
    const entities::writer::WriterHistoryCache& cache) {
  if (cache.changes().empty()) return std::nullopt;
  return cache.changes().rbegin()->first;
}

// Tells one remote reader which numbers the writer holds, so that it can ask for those it lacks.
RtpsResult<void> SedpLogic::send_builtin_heartbeat(entities::writer::StatefulWriter& writer,
                                                   const types::GuidPrefix& remote,
                                                   const types::EntityId& reader_id) {
  const types::SequenceNumber last = writer.last_change_sequence_number();
  // Stays one past `last` when the history is empty, which announces an empty range: after a last
  // change of 5, first is 6 and last is 5.
  types::SequenceNumber first = types::SequenceNumber::from_value(last.value() + 1);
  {
    // The block releases the cache before anything is sent.
    const auto cache = writer.writer_cache()->lock();
    if (!cache->changes().empty()) first = cache->changes().begin()->first;
  }
  // Raised before the message is built, since a reader skips a HEARTBEAT whose count it has
  // already seen.
  writer.increment_heartbeat_count();
  auto message = messages::creation::create_heartbeat_message(
      writer.guid().prefix, types::Guid{remote, reader_id},
      static_cast<std::int32_t>(writer.heartbeat_count()), reader_id, writer.guid().entity_id,
      first, last, false, false);
  if (!message) return tl::unexpected(std::move(message.error()));
  if (auto sent = send_to_participant(message->view(), remote, "heartbeat"); !sent) {
    return tl::unexpected(std::move(sent.error()));
  }
  return {};
}

SedpLogic::ParticipantAckedState SedpLogic::participant_acked_state(
    std::span<const entities::writer::ReaderProxy> proxies, const types::GuidPrefix& prefix,
    types::SequenceNumber sn) {
  ParticipantAckedState state;
  for (const entities::writer::ReaderProxy& proxy : proxies) {
    // Inactive proxies count neither as existing nor as lagging.
    if (proxy.remote_reader_guid.prefix != prefix || !proxy.is_active) continue;
    state.exists = true;
    // For `sn` 5, a reliable reader at 4 clears the flag and one at 5 does not; a reader that is
    // not reliable is never waited for.
    if (proxy.is_reliable() && proxy.acked_sn < sn) state.all_acked = false;
  }
  return state;
}

// Works in a fixed order: find the matched reader, record what it acknowledges, stop the resend if
// nothing is outstanding, then answer the request. A request is met with GAPs for numbers the
// history lost and DATA for the rest; an ACKNACK without one may get a HEARTBEAT.
RtpsResult<void> SedpLogic::handle_builtin_acknack(const MessageHeader& header,
                                                   const sub::SubmessageHeader& submessage,
                                                   const sub::AckNack& acknack) {
  if (acknack.writer_id == builtin::kSedpTopicsWriterId) return {};
  auto participant = this->participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));
  const auto pair = (*participant)->builtin_endpoint_pair(acknack.writer_id);
  if (!pair) {
    return rtps_fail(RtpsErrorCode::BuiltinEndpointNotFound,
                     "[acknack] No matching SEDP builtin reader found for reader entity ID: " +
                         types::to_string(acknack.reader_id));
  }
  entities::writer::StatefulWriter& writer = *pair->writer;
  const types::GuidPrefix& remote = header.guid_prefix;
  const types::Guid reader{remote, acknack.reader_id};
  // Comes before the remote is noted as answering, so an ACKNACK from an unmatched reader does not
  // count as an answer.
  if (!writer.has_matched_reader(reader)) {
    return rtps_fail(RtpsErrorCode::RtpsEntityNotFound,
                     "Failed to find matched SEDP reader for AckNack");
  }
  note_remote_answer(**participant, remote);

  const types::SequenceNumber base = acknack.reader_sn_state.bitmap_base;
  // Read once, so the recording and the filter on requested numbers below use the same limit even
  // if a change is written meanwhile.
  const types::SequenceNumber last_written = writer.last_change_sequence_number();
  // The return inside the lambda leaves only the lambda; this flag carries the decision out, so
  // that a repeated ACKNACK does not trigger the same DATA again.
  bool repeated = false;
  const bool found = writer.with_matched_reader(reader, [&](entities::writer::ReaderProxy& proxy) {
    const auto now = common::clock().monotonic();
    const auto count = static_cast<std::int32_t>(acknack.count);
    // A set based at zero (a first contact) is always heard.
    if (base > types::SequenceNumber{0, 0} && !proxy.accepts_acknack(count, now)) {
      repeated = true;
      return;
    }
    // The base acknowledges every number below it: base 4 covers 1 to 3.
    proxy.record_acknack(base, count, now, last_written);
  });
  // The reader can be unmatched between the check above and this access.
  if (!found) {
    return tl::unexpected(RtpsError::with_default_message(RtpsErrorCode::MatchedEntityNotFound));
  }
  if (repeated) return {};

  // An empty history falls back to the last number written. The cache lock lasts only for this
  // statement.
  const types::SequenceNumber highest =
      cache_max_sequence_number_locked(*writer.writer_cache()->lock()).value_or(last_written);
  // Taken after the recording, so this ACKNACK already counts in the decision to stop the resend.
  const auto proxies = writer.matched_readers_snapshot();
  const ParticipantAckedState acked = participant_acked_state(proxies, remote, highest);
  // A participant with no active reader left also ends the resend, as nobody there can
  // acknowledge.
  if (!acked.exists || acked.all_acked) cancel_builtin_resend_up_to(writer, remote, highest);

  std::vector<types::SequenceNumber> requested = acknack.reader_sn_state.to_vec();
  // A number not yet written is not gapped: the reader would drop it once it is.
  std::erase_if(requested, [&](types::SequenceNumber sn) { return sn > last_written; });
  if (requested.empty()) {
    // A reader that asks for nothing yet lacks announcements (a preemptive ACKNACK, or our DATA
    // came before it knew us): a HEARTBEAT tells it what to ask for.
    const bool lacking = base <= last_written && !submessage.has_flag(sub::kFinalFlag);
    // With 5 as the last number written, base 6 lacks nothing, while base 3 without the final flag
    // gets a HEARTBEAT.
    if (!lacking) return {};
    return send_builtin_heartbeat(writer, remote, acknack.reader_id);
  }
  RequestedChanges split = split_requested(writer, requested);
  // GAPs go first, and a failure here ends the call before any DATA. They tell the reader to stop
  // waiting for numbers that can no longer be sent.
  if (auto gaps = send_gaps_to_participant(remote, acknack.reader_id, acknack.writer_id,
                                           std::move(split.absent));
      !gaps) {
    return gaps;
  }
  if (split.present.empty()) return {};
  auto messages = messages::creation::create_data_messages(
      writer.guid().prefix, remote, acknack.reader_id, acknack.writer_id, split.present, true);
  if (!messages) return tl::unexpected(data_messages_error(messages.error()));
  // The first failed send ends the loop and leaves the remaining messages unsent.
  for (const auto& bytes : *messages) {
    if (auto sent = send_to_participant(bytes.view(), remote, "data"); !sent) {
      return tl::unexpected(std::move(sent.error()));
    }
  }
  return {};
}

}  // namespace zorvane::rtps::logic
