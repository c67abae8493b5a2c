/*
 * Builds HEARTBEATs in three layers: heartbeat_body fills the fields and flags,
 * heartbeat_submessage wraps them for use behind other submessages, and create_heartbeat_message
 * sends that submessage alone behind an INFO_DST.
 */
#include "rtps/messages/creation/heartbeat.hpp"

#include "rtps/messages/creation/creation_internal.hpp"

namespace zorvane::rtps::messages::creation {

FlaggedBody<submessages::Heartbeat> heartbeat_body(
    const types::EntityId& reader_id, const types::EntityId& writer_id, std::int32_t count,
    types::SequenceNumber first_sn, types::SequenceNumber last_sn, bool final, bool liveliness) {
  // The count is signed here and unsigned in the body; the cast keeps its bits, so -1 becomes
  // 4294967295.
  FlaggedBody<submessages::Heartbeat> out{
      {reader_id, writer_id, first_sn, last_sn, static_cast<std::uint32_t>(count)}};
  if (final) out.flags |= submessages::kFinalFlag;
  if (liveliness) out.flags |= submessages::kLivelinessFlag;
  return out;
}

Submessage heartbeat_submessage(const types::EntityId& reader_id, const types::EntityId& writer_id,
                                std::int32_t count, types::SequenceNumber first_sn,
                                types::SequenceNumber last_sn, bool final, bool liveliness) {
  const auto heartbeat =
      heartbeat_body(reader_id, writer_id, count, first_sn, last_sn, final, liveliness);
  // The flags belong to the submessage header and not to the body, so they must be handed over
  // beside it; without them the heartbeat would lose its final and liveliness marks.
  return Submessage::from_body(heartbeat.body, heartbeat.flags);
}

RtpsResult<serialize::SharedBytes> create_heartbeat_message(
    const types::GuidPrefix& sender, const types::Guid& destination_reader, std::int32_t count,
    const types::EntityId& reader_id, const types::EntityId& writer_id,
    types::SequenceNumber first_sn, types::SequenceNumber last_sn, bool final, bool liveliness) {
  // Only the prefix of the destination reader is used here; the entity the heartbeat is for comes
  // from reader_id.
  RtpsMessage message = addressed_message(sender, destination_reader.prefix);
  message.submessages.push_back(
      heartbeat_submessage(reader_id, writer_id, count, first_sn, last_sn, final, liveliness));
  return to_shared_bytes(message);
}

}  // namespace zorvane::rtps::messages::creation
