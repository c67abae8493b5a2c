// One received message of user traffic, and the lookups every handler shares.

#include <utility>

#include "common/log.hpp"
#include "fatal.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/ports/thread_batch.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/logic/user_logic.hpp"
#include "rtps/logic/user_reception_internal.hpp"
#include "rtps/logic/user_traffic.hpp"
#include "rtps/messages/message_walk.hpp"

namespace zorvane::rtps::logic {

namespace {

constexpr const char* kUserListeningTarget =
    "zorvane::rtps::task::user_traffic::user_unicast_listening_task";

namespace sub = messages::submessages;

// A submessage is for this participant when the INFO_DST before it named it or nobody.
bool addressed_to_us(const messages::ReceiverState& state, const types::GuidPrefix& own) {
  const types::GuidPrefix& destination = state.dest_guid_prefix;
  return destination == own || destination == types::GuidPrefix{};
}

RtpsResult<void> dispatch_user_submessage(UserLogic& logic,
                                          const entities::participant::RtpsParticipant& participant,
                                          const MessageHeader& header,
                                          const messages::MessageWalk& walk,
                                          const serialize::SharedBytes& message,
                                          MessageMarks& marks) {
  switch (walk.kind()) {
    case messages::EntitySubmessageKind::Data:
      return receive_data(participant, header, walk.header(), walk.data(), walk.state(), message,
                          marks);
    case messages::EntitySubmessageKind::DataFrag:
      return receive_data_frag(logic, header, walk.header(), walk.as<sub::DataFrag>(),
                               walk.state());
    case messages::EntitySubmessageKind::Heartbeat:
      return logic.handle_heartbeat(header, walk.header(), walk.as<sub::Heartbeat>());
    case messages::EntitySubmessageKind::HeartbeatFrag:
      return logic.handle_heartbeat_frag(header, walk.as<sub::HeartbeatFrag>());
    case messages::EntitySubmessageKind::Gap:
      return logic.handle_gap(header, walk.as<sub::Gap>());
    case messages::EntitySubmessageKind::AckNack:
      return logic.handle_acknack(header, walk.header(), walk.as<sub::AckNack>());
    case messages::EntitySubmessageKind::NackFrag:
      return logic.handle_nack_frag(header, walk.as<sub::NackFrag>());
  }
  return {};
}

}  // namespace

void process_user_traffic_message(const UserTrafficProcessor& processor,
                                  const serialize::SharedBytes& bytes,
                                  const common::SocketAddress& source) {
  const auto head = messages::read_message_head(bytes.view());
  if (!head) {
    ZORVANE_LOG_ERROR(kUserListeningTarget, "Failed to parse RTPS message from {}",
                      common::to_string(source));
    return;
  }
  if (!processor.user_logic) fatal("UserLogic is not initialized");
  const std::shared_ptr<UserLogic> logic = processor.user_logic;
  const auto participant = processor.participant.lock();
  if (!participant) return;

  const types::GuidPrefix& own = participant->guid_prefix();
  const MessageHeader header{head->protocol, head->version, head->vendor_id, head->guid_prefix};
  // Each submessage is acted on as it is read, with the receiver state where it stands.
  messages::MessageWalk walk(bytes, processor.guid_prefix, source);
  // A sending task is woken once for the commands posted meanwhile, and a reader hears once of
  // the changes of a run of DATA unless the message is part of a burst, which the receive batch
  // tells of at its end. The run ends at the first submessage of another kind, so that a reply
  // written by the listener does not wait for the HEARTBEAT after the data.
  entities::ports::ThreadBatch batch;
  MessageMarks marks;
  while (walk.next()) {
    if (!addressed_to_us(walk.state(), own)) continue;
    if (walk.kind() != messages::EntitySubmessageKind::Data &&
        walk.kind() != messages::EntitySubmessageKind::DataFrag) {
      // The readers held are let go of before a listener may run; another kind may change
      // the writer's liveliness or matches, so the next DATA finds both anew.
      marks.reset();
      batch.flush();
    }
    // Handlers log what they want known; the rest of the message is dropped.
    if (!dispatch_user_submessage(*logic, *participant, header, walk, bytes, marks)) return;
  }
}

RtpsResult<UserLogic::ReaderList> UserLogic::find_readers(const types::Guid& writer,
                                                          const types::EntityId& reader_id) {
  auto participant = this->participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));
  return find_readers(**participant, writer, reader_id);
}

RtpsResult<UserLogic::ReaderList> UserLogic::find_readers(
    const entities::participant::RtpsParticipant& participant, const types::Guid& writer,
    const types::EntityId& reader_id) {
  const auto& endpoints = participant.local_endpoints();
  if (reader_id == types::EntityId{}) return endpoints.readers_for_delivery(writer);
  if (auto matched = endpoints.matched_reader_for_delivery(writer, reader_id); !matched.empty()) {
    return matched;
  }

  auto reader = endpoints.reader_for_delivery(reader_id);
  if (!reader) {
    return rtps_fail(RtpsErrorCode::RtpsEntityNotFound, "No reader found for user data");
  }
  ScopedReaders held(ReaderList::of(std::move(reader)));
  const auto& candidate = held.readers()[0];
  if (candidate->has_matched_writer(writer)) return held.release();
  // A reader takes the data of a writer of its own participant that it has not matched only
  // when that writer really exists here.
  if (writer.prefix == participant.guid_prefix() && endpoints.writer(writer.entity_id)) {
    return held.release();
  }
  return ReaderList{};
}

RtpsResult<std::shared_ptr<entities::writer::StatefulWriter>> UserLogic::find_stateful_writer(
    const types::EntityId& writer_id) {
  auto participant = this->participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));
  auto writer = (*participant)->local_endpoints().writer(writer_id);
  if (!writer) return rtps_fail(RtpsErrorCode::RtpsEntityNotFound, "RTPS entity not found");
  entities::writer::StatefulWriter* stateful = writer->as_stateful();
  if (stateful == nullptr) return rtps_fail(RtpsErrorCode::DowncastError, "Not a StatefulWriter");
  // Shares the found writer's ownership: no cast through the type's hierarchy per ACKNACK.
  return std::shared_ptr<entities::writer::StatefulWriter>(std::move(writer), stateful);
}

}  // namespace zorvane::rtps::logic
