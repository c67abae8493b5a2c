// The builtin DATA handler: dispatch by entity ids, SPDP data through the SPDP processing,
// SEDP publications and subscriptions decoded, disposed and recorded as received, and
// participant messages recorded as received and handed to the liveliness logic.

#include <algorithm>
#include <utility>

#include "builtin/parameter_list/parameter_id.hpp"
#include "builtin/parameter_list/parameter_list.hpp"
#include "builtin/parameter_list/status_info.hpp"
#include "rtps/builtin/data/discovered_reader_data.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/ports/wlp_logic.hpp"
#include "rtps/logic/participant_message_processor.hpp"
#include "rtps/logic/publication_decoding.hpp"
#include "rtps/logic/sedp_logic.hpp"
#include "rtps/logic/sedp_reception_internal.hpp"
#include "rtps/logic/spdp_logic.hpp"
#include "rtps/messages/message_receiver.hpp"
#include "types/instance_handle.hpp"

namespace zorvane::rtps::logic {

namespace {

namespace pl = zorvane::builtin::parameter_list;
using entities::participant::RtpsParticipant;

constexpr std::size_t kStatusInfoLength = 4;
// A whole GUID: 12 bytes of prefix and 4 of entity id.
constexpr std::size_t kKeyHashLength = 16;

enum class BuiltinDataKind { Spdp, Publications, Subscriptions, ParticipantMessage, Other };

// The reader id may be the unknown one instead of the one named.
bool addresses(const messages::submessages::Data& data, const types::EntityId& reader,
               const types::EntityId& writer) {
  return data.writer_id == writer &&
         (data.reader_id == reader || data.reader_id == types::EntityId{});
}

// The writer id tells the kinds apart. A known writer id together with some other named reader
// passes none of the tests and ends as Other.
BuiltinDataKind builtin_data_kind(const messages::submessages::Data& data) {
  if (addresses(data, builtin::data::kSpdpReaderId, builtin::data::kSpdpWriterId)) {
    return BuiltinDataKind::Spdp;
  }
  if (addresses(data, builtin::kSedpPublicationsReaderId, builtin::kSedpPublicationsWriterId)) {
    return BuiltinDataKind::Publications;
  }
  if (addresses(data, builtin::kSedpSubscriptionsReaderId, builtin::kSedpSubscriptionsWriterId)) {
    return BuiltinDataKind::Subscriptions;
  }
  if (addresses(data, builtin::kParticipantMessageReaderId, builtin::kParticipantMessageWriterId)) {
    return BuiltinDataKind::ParticipantMessage;
  }
  return BuiltinDataKind::Other;
}

// SPDP data that reaches the SEDP logic goes through the same processing as on the discovery
// threads: the announcement counts only from its own participant, and so does a farewell.
RtpsResult<void> receive_spdp_data(RtpsParticipant& participant, const MessageHeader& header,
                                   const messages::MessageReceiver& receiver) {
  // Parsed from the whole message the receiver holds, not from the DATA submessage, so the inline
  // QoS and the participant data come from one pass.
  auto received = builtin::data::SpdpDiscoveredParticipantData::from_message(
      receiver.message().get(), participant.domain_id());
  if (!received) {
    return rtps_fail(RtpsErrorCode::DeserializationError, "Failed to parse RTPS message");
  }
  const auto spdp = spdp_logic_of(participant);
  if (!spdp) return rtps_fail(RtpsErrorCode::DataNotSet, "SpdpLogic is not initialized");
  if (inline_qos_disposes(received->inline_qos)) {
    // The key hash names the leaving participant if there is a usable one; otherwise the GUID in
    // the decoded data does. The header's prefix goes along to say who sent the farewell.
    const types::Guid leaving =
        inline_qos_key_guid(received->inline_qos).value_or(received->data.guid);
    (void)spdp->handle_participant_termination(leaving, header.guid_prefix);
    return {};
  }
  return handle_discovered_participant_data(*spdp, std::move(received->data), header.guid_prefix,
                                            receiver.source_address());
}

// A dispose that names the withdrawn endpoint by its key hash alone.
RtpsResult<void> withdraw_by_key(SedpLogic& sedp, RtpsParticipant& participant,
                                 const SedpLogic::BuiltinDataContext& context,
                                 const types::Guid& endpoint, bool publication) {
  // A participant withdraws only its own endpoints.
  if (endpoint.prefix != context.writer_guid.prefix) return {};
  // The participant forgets the endpoint last, after the builtin reader and the discovery callback
  // have been told, and the result of that last step is the one returned.
  sedp.announcement_order().forget_endpoint(endpoint);
  deliver_builtin_change(context, endpoint, entities::history::ChangeKind::NotAliveDisposed);
  if (publication) {
    participant.invoke_discovery_callback(entities::participant::WriterRemoved{endpoint});
    return participant.forget_remote_writer(endpoint);
  }
  participant.invoke_discovery_callback(entities::participant::ReaderRemoved{endpoint});
  return participant.forget_remote_reader(endpoint);
}

RtpsResult<void> handle_sedp_payload(SedpLogic& sedp, RtpsParticipant& participant,
                                     const SedpLogic::BuiltinDataContext& context,
                                     const messages::submessages::SubmessageHeader& sub,
                                     bool publication) {
  // A dispose that still has a payload, or has no usable key hash, is decoded like a normal
  // announcement, and the dispose flag reaches the handler through the context.
  if (context.dispose && context.payload.empty()) {
    if (const auto endpoint = inline_qos_key_guid(context.data.inline_qos)) {
      return withdraw_by_key(sedp, participant, context, *endpoint, publication);
    }
  }
  const bool big_endian = !sub.is_little_endian();
  if (publication) {
    auto decoded = decode_publication_data(context.payload.view(), big_endian);
    // The wrapped error carries DeserializationError, and receive_sedp_data acts on that code: it
    // swallows the failure and leaves the DATA unrecorded. A different code here would be passed
    // to the caller instead.
    if (!decoded) return tl::unexpected(parse_error_for_writer_data(decoded.error()));
    return sedp.handle_discovered_writer(context, std::move(*decoded));
  }
  auto decoded =
      builtin::data::DiscoveredReaderData::from_parameter_list(context.payload.view(), big_endian);
  if (!decoded) return tl::unexpected(parse_error_for_reader_data(decoded.error()));
  return sedp.handle_discovered_reader(context, std::move(*decoded));
}

RtpsResult<void> receive_sedp_data(SedpLogic& sedp, RtpsParticipant& participant,
                                   const MessageHeader& header,
                                   const messages::submessages::SubmessageHeader& sub,
                                   const messages::submessages::Data& data,
                                   const messages::MessageReceiver& receiver, bool publication) {
  // The writer's entity id leads to the local builtin endpoints; the reader of the pair gets the
  // delivered change and the receipt.
  auto pair = participant.builtin_endpoint_pair(data.writer_id);
  if (!pair) {
    return rtps_fail(RtpsErrorCode::BuiltinEndpointNotFound,
                     "[data] Failed to get builtin endpoint pair");
  }
  // DATA carries only the writer's entity id; the prefix from the message header completes its
  // GUID.
  const SedpLogic::BuiltinDataContext context{
      .pair = *pair,
      .writer_guid = types::Guid{header.guid_prefix, data.writer_id},
      .data = data,
      .receiver = receiver,
      .payload = data.serialized_payload,
      .dispose = inline_qos_disposes(data.inline_qos),
  };
  // The content is handled before the receipt is recorded, so a failure of either kind leaves the
  // sequence number unrecorded. Only a deserialization failure is turned into success; other
  // errors go to the caller.
  if (auto handled = handle_sedp_payload(sedp, participant, context, sub, publication); !handled) {
    // Left unrecorded, an undecodable or unusable announcement is asked for again.
    if (handled.error().code() == RtpsErrorCode::DeserializationError) return {};
    return handled;
  }
  return SedpLogic::record_builtin_receipt(*pair->reader, context.writer_guid, data.writer_sn);
}

// The receipt is recorded whatever the content: unrecorded, its writer's HEARTBEATs were
// answered by a request for it again, each one at once. The liveliness logic then asserts the
// sender's writers.
RtpsResult<void> record_participant_message(RtpsParticipant& participant,
                                            const MessageHeader& header,
                                            const messages::submessages::Data& data) {
  auto pair = participant.builtin_endpoint_pair(data.writer_id);
  if (!pair) {
    return rtps_fail(RtpsErrorCode::BuiltinEndpointNotFound,
                     "[data] Failed to get builtin endpoint pair");
  }
  // The other way round from receive_sedp_data: the receipt comes before the content, so an error
  // from the liveliness logic cannot leave it unrecorded.
  if (auto recorded = SedpLogic::record_builtin_receipt(
          *pair->reader, types::Guid{header.guid_prefix, data.writer_id}, data.writer_sn);
      !recorded) {
    return recorded;
  }
  const auto wlp = participant.wlp_logic();
  // Without liveliness logic the message still counts as received.
  if (!wlp) return {};
  return wlp->handle_participant_message(header.guid_prefix, data);
}

}  // namespace

serialize::SerializeResult<zorvane::builtin::topic::PublicationBuiltinTopicData>
decode_publication_data(std::span<const std::uint8_t> bytes, bool big_endian) {
  // This first pass is a check in the given byte order: its list is thrown away and only its error
  // is used. The data itself comes from from_parameter_list below.
  if (auto list = zorvane::builtin::parameter_list::parse_parameter_list(big_endian, bytes);
      !list) {
    return tl::unexpected(std::move(list.error()));
  }
  return zorvane::builtin::topic::PublicationBuiltinTopicData::from_parameter_list(bytes);
}

// Anything short of a well-formed status, meaning no inline QoS, no such parameter or a length
// other than four, counts as no dispose, so the sample is taken as a normal announcement.
bool inline_qos_disposes(const std::optional<pl::InlineQos>& qos) {
  if (!qos) return false;
  const pl::InlineQosParameter* status = qos->find(pl::pid(pl::ParameterId::PID_STATUS_INFO));
  if (status == nullptr || status->value.size() != kStatusInfoLength) return false;
  // The flags sit in the last of the four bytes, index 3. Either flag is enough, so an unregister
  // alone is also taken as a withdrawal.
  const std::uint8_t flags = status->value[kStatusInfoLength - 1];
  return (flags & (pl::StatusInfo::kDisposed | pl::StatusInfo::kUnregistered)) != 0;
}

std::optional<types::Guid> inline_qos_key_guid(const std::optional<pl::InlineQos>& qos) {
  if (!qos) return std::nullopt;
  const pl::InlineQosParameter* key = qos->find(pl::pid(pl::ParameterId::PID_KEY_HASH));
  // The length test must stay ahead of the copy, which reads exactly 16 bytes and would run past a
  // shorter value.
  if (key == nullptr || key->value.size() != kKeyHashLength) return std::nullopt;
  types::InstanceHandle handle;
  std::copy_n(key->value.begin(), kKeyHashLength, handle.value.begin());
  return types::Guid::from_instance_handle(handle);
}

void deliver_builtin_change(const SedpLogic::BuiltinDataContext& context,
                            const types::Guid& endpoint, entities::history::ChangeKind kind) {
  // The change gets a timestamp only if the receiver state holds one; otherwise it goes in
  // without, rather than with a value that was not set.
  const auto& state = context.receiver.state();
  // The instance is the endpoint's GUID, so a disposal with an empty payload lands on the same
  // instance as the announcements delivered for that endpoint. The reader is told only of the
  // changes handed back here, so one that the cache does not accept raises nothing.
  auto accepted = entities::history::ReaderHistoryCache::add_builtin_change(
      *context.pair.reader->reader_cache(),
      {context.writer_guid, context.data.writer_sn,
       state.have_timestamp ? std::optional(state.timestamp) : std::nullopt,
       context.payload.view()},
      types::InstanceHandle::from_guid(endpoint).value, kind);
  // As user data is announced: the builtin data reader raises DATA_AVAILABLE and wakes its
  // read conditions.
  for (auto& change : accepted) context.pair.reader->notify_new_change(std::move(change));
}

RtpsError parse_error_for_writer_data(const serialize::SerializeError& error) {
  return RtpsError(RtpsErrorCode::DeserializationError,
                   "Failed to parse DiscoveredWriterData: " + error.to_string());
}

RtpsError parse_error_for_reader_data(const serialize::SerializeError& error) {
  return RtpsError(RtpsErrorCode::DeserializationError,
                   "Failed to parse DiscoveredReaderData: " + error.to_string());
}

RtpsResult<void> SedpLogic::handle_builtin_data(const MessageHeader& header,
                                                const messages::submessages::SubmessageHeader& sub,
                                                const messages::submessages::Data& data,
                                                const messages::MessageReceiver& receiver) {
  auto participant = this->participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));
  // Tested before the kinds and by writer id alone, so the reader id plays no part in choosing the
  // type lookup path.
  if (data.writer_id == builtin::kTypeLookupRequestWriterId ||
      data.writer_id == builtin::kTypeLookupReplyWriterId) {
    return handle_type_lookup_data(header.guid_prefix, data);
  }
  // Topic announcements are not followed.
  if (data.writer_id == builtin::kSedpTopicsWriterId) return {};
  switch (builtin_data_kind(data)) {
    case BuiltinDataKind::Spdp:
      // Takes neither the submessage header nor the DATA, since the SPDP path reads the message
      // from the receiver.
      return receive_spdp_data(**participant, header, receiver);
    case BuiltinDataKind::Publications:
      return receive_sedp_data(*this, **participant, header, sub, data, receiver, true);
    case BuiltinDataKind::Subscriptions:
      return receive_sedp_data(*this, **participant, header, sub, data, receiver, false);
    case BuiltinDataKind::ParticipantMessage:
      return record_participant_message(**participant, header, data);
    case BuiltinDataKind::Other:
      break;
  }
  // Entity ids that fit no kind are passed over as success, not reported as an error.
  return {};
}

}  // namespace zorvane::rtps::logic
