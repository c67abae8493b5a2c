// The SEDP builtin readers' side of the reliable exchange with remote SEDP writers: receipts,
// HEARTBEATs answered with ACKNACKs, and GAPs.

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/clock.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/ports/wlp_logic.hpp"
#include "rtps/logic/sedp_logic.hpp"
#include "rtps/logic/spdp_logic.hpp"
#include "rtps/messages/submessages/gap.hpp"
#include "rtps/messages/submessages/heartbeat.hpp"
#include "rtps/messages/submessages/submessage_header.hpp"

namespace zorvane::rtps::logic {

namespace {

namespace sub = messages::submessages;

// The high half of the kind byte marks a builtin entity: 0xc2 masks to 0xc0 and passes, 0x02 masks
// to 0x00 and does not.
constexpr std::uint8_t kBuiltinKindMask = 0xf0;
constexpr std::uint8_t kBuiltinKindBits = 0xc0;

bool is_builtin_writer(const types::EntityId& id) {
  return (id.entity_kind.value & kBuiltinKindMask) == kBuiltinKindBits;
}

// What an accepted HEARTBEAT is answered with.
struct BuiltinAckNack {
  // May be empty: the ACKNACK then only acknowledges what lies below `base`.
  std::vector<types::SequenceNumber> missing;
  std::uint32_t count = 0;
  types::SequenceNumber base;
};

}  // namespace

RtpsResult<void> SedpLogic::record_builtin_receipt(entities::reader::StatefulReader& reader,
                                                   const types::Guid& writer,
                                                   types::SequenceNumber sn) {
  // The proxy's own answer is dropped, so the caller learns only whether the writer is matched.
  const bool matched = reader.with_matched_writer(
      writer, [sn](entities::reader::WriterProxy& proxy) { (void)proxy.record_receipt(sn); });
  if (matched) return {};
  return rtps_fail(RtpsErrorCode::BuiltinEndpointNotFound,
                   "[data] SPDP Message may have not been received, cause builtin reader not "
                   "matched with remote guid: " +
                       types::debug_string(writer));
}

// Sorts by writer id first: liveliness of non-builtin writers goes to the WLP logic, the SEDP
// topics writer is ignored, and the rest need a builtin pair. The writer's proxy then decides
// whether an ACKNACK is due and what it asks for.
RtpsResult<void> SedpLogic::handle_builtin_heartbeat(const MessageHeader& header,
                                                     const sub::SubmessageHeader& submessage,
                                                     const sub::Heartbeat& heartbeat) {
  // The submessage names only the writer's entity id; the prefix from the message header completes
  // the GUID.
  const types::Guid writer{header.guid_prefix, heartbeat.writer_id};
  const bool final_flag = submessage.has_flag(sub::kFinalFlag);
  // A builtin writer's HEARTBEAT with the liveliness flag passes this branch and is handled like
  // one without it.
  if (submessage.has_flag(sub::kLivelinessFlag) && !is_builtin_writer(heartbeat.writer_id)) {
    auto participant = this->participant();
    if (!participant) return tl::unexpected(std::move(participant.error()));
    // Without a WLP logic the HEARTBEAT is dropped without error.
    if (const auto wlp = (*participant)->wlp_logic()) {
      (void)wlp->handle_heartbeat(heartbeat, writer, final_flag);
    }
    return {};
  }
  // Tested ahead of the pair lookup, so this writer id cannot end in the lookup's error.
  if (heartbeat.writer_id == builtin::kSedpTopicsWriterId) return {};
  auto participant = this->participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));
  const auto pair = (*participant)->builtin_endpoint_pair(heartbeat.writer_id);
  if (!pair) {
    return rtps_fail(RtpsErrorCode::BuiltinEndpointNotFound,
                     "[heartbeat] No matching SEDP builtin reader found for writer entity ID: " +
                         types::to_string(heartbeat.writer_id));
  }
  entities::reader::StatefulReader& reader = *pair->reader;
  // An unmatched writer is no error, but it must not reach the next step, where the remote is
  // noted as having answered.
  if (!reader.has_matched_writer(writer)) return {};
  // Noted before the count is checked, so even a repeated HEARTBEAT shows that the remote answers.
  note_remote_answer(**participant, header.guid_prefix);

  std::optional<BuiltinAckNack> answer;
  const bool found = reader.with_matched_writer(writer, [&](entities::reader::WriterProxy& proxy) {
    const auto now = common::clock().monotonic();
    // A HEARTBEAT the proxy does not take as new leaves `answer` empty, so no ACKNACK follows.
    if (!proxy.is_new_heartbeat(heartbeat.count, now)) return;
    proxy.record_heartbeat(heartbeat.count, now);
    auto outcome = proxy.update_from_heartbeat(heartbeat.first_sn, heartbeat.last_sn);
    // The final flag means the writer needs no reply, so one is sent only to ask for missing
    // numbers. Returning here also leaves the ACKNACK count unused. Without the flag, a reader
    // that lacks nothing still answers.
    if (final_flag && outcome.missing.empty()) return;
    answer = BuiltinAckNack{std::move(outcome.missing), proxy.next_acknack_count(), outcome.base};
  });
  // The writer can be unmatched between the check above and this access.
  if (!found)
    return tl::unexpected(RtpsError::with_default_message(RtpsErrorCode::RtpsEntityNotFound));
  if (!answer) return {};
  // Sent once the proxy is released: nothing goes to the network under a reader lock.
  return send_acknack_to_participant(header.guid_prefix, reader.guid().entity_id,
                                     heartbeat.writer_id, answer->missing,
                                     static_cast<std::int32_t>(answer->count), answer->base);
}

RtpsResult<void> SedpLogic::handle_builtin_gap(const MessageHeader& header,
                                               const sub::SubmessageHeader&, const sub::Gap& gap) {
  auto participant = this->participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));
  // The pair is found by the entity id alone; which remote sent the GAP matters only to the
  // reader, which gets the full GUID.
  const auto pair = (*participant)->builtin_endpoint_pair(gap.writer_id);
  if (!pair) {
    return tl::unexpected(RtpsError::with_default_message(RtpsErrorCode::MatchedEntityNotFound));
  }
  // The numbers become irrelevant and the in-order mark moves past those that join the
  // received ones; a builtin reader holds no changes, so nothing is released.
  return pair->reader->process_gap(types::Guid{header.guid_prefix, gap.writer_id}, gap);
}

}  // namespace zorvane::rtps::logic
