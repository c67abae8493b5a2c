// Received SEDP announcements of remote writers and readers: stored, reported, matched with the
// local endpoints of their topic, or withdrawn by a dispose.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "builtin/topic/subscription_builtin_topic_data.hpp"
#include "rtps/builtin/data/discovered_reader_data.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/logic/sedp_logic.hpp"
#include "rtps/logic/sedp_reception_internal.hpp"
#include "rtps/messages/message_receiver.hpp"
#include "types/instance_handle.hpp"
#include "xtypes/md5.hpp"

namespace zorvane::rtps::logic {

namespace {

using entities::participant::RtpsParticipant;
using Context = SedpLogic::BuiltinDataContext;

// Left unrecorded by the DATA handler, so that the next ACKNACK asks for it again.
RtpsError unusable_announcement(std::string_view what,
                                const zorvane::builtin::topic::EndpointBuiltinTopicData& data) {
  return RtpsError(RtpsErrorCode::DeserializationError,
                   "Unusable " + std::string(what) + " (topic \"" + data.topic_name + "\", " +
                       types::debug_string(data.endpoint_guid) +
                       "); discarding so it can be requested again");
}

bool unusable(const zorvane::builtin::topic::EndpointBuiltinTopicData& data) {
  return data.topic_name.empty() || data.endpoint_guid == types::Guid{};
}

// The endpoint a dispose withdraws: the key hash's, else the announcement's. None when it is
// not an endpoint of the sender's participant, which only withdraws its own.
std::optional<types::Guid> withdrawn_endpoint(const Context& context,
                                              const types::Guid& announced) {
  const types::Guid endpoint = inline_qos_key_guid(context.data.inline_qos).value_or(announced);
  if (endpoint.prefix != context.writer_guid.prefix) return std::nullopt;
  return endpoint;
}

// How far the shared first steps take an announcement.
struct Admission {
  std::shared_ptr<RtpsParticipant> participant;
  // A dispose: the endpoint withdrawn.
  std::optional<types::Guid> withdrawn;
  // A dispose of another participant's endpoint, or an announcement overtaken by a newer one of
  // its endpoint: nothing more is done.
  bool ignored = false;
};

// Refuses an unusable announcement, lets a dispose withdraw only the sender's own endpoint,
// passes over one no newer than the last applied for its endpoint (recorded as received all the
// same) and hands the announcement to the builtin reader.
RtpsResult<Admission> admit(SedpLogic& sedp, const Context& context,
                            const zorvane::builtin::topic::EndpointBuiltinTopicData& announced,
                            std::string_view what) {
  if (unusable(announced)) return tl::unexpected(unusable_announcement(what, announced));
  Admission admission;
  if (context.dispose) {
    admission.withdrawn = withdrawn_endpoint(context, announced.endpoint_guid);
    if (!admission.withdrawn) {
      admission.ignored = true;
      return admission;
    }
    sedp.announcement_order().forget_endpoint(*admission.withdrawn);
  } else if (!sedp.announcement_order().admit(context.writer_guid, announced.endpoint_guid,
                                              context.data.writer_sn)) {
    admission.ignored = true;
    return admission;
  }
  deliver_builtin_change(context, announced.endpoint_guid,
                         context.dispose ? entities::history::ChangeKind::NotAliveDisposed
                                         : entities::history::ChangeKind::Alive);
  auto participant = sedp.participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));
  admission.participant = std::move(*participant);
  return admission;
}

// Whether the announcement's type information lists the announced type with no dependencies.
bool announced_without_dependencies(
    const zorvane::builtin::topic::EndpointBuiltinTopicData& announced) {
  if (!announced.type_information || !announced.type_identifier) return false;
  for (const auto* part :
       {&announced.type_information->complete, &announced.type_information->minimal}) {
    if (part->typeid_with_size.type_id == *announced.type_identifier) {
      return part->dependent_typeids.empty();
    }
  }
  return false;
}

void register_types(SedpLogic& sedp, RtpsParticipant& participant,
                    const zorvane::builtin::topic::EndpointBuiltinTopicData& announced) {
  register_remote_type_object(participant, announced.type_identifier, announced.type_object);
  sedp.request_unknown_type(announced.endpoint_guid.prefix, announced.type_identifier,
                            announced.type_object.has_value(),
                            announced_without_dependencies(announced));
}

// The reader's proxy in a local writer that matched it carries its filter's signature.
void sign_content_filter(const std::shared_ptr<entities::writer::RtpsWriter>& writer,
                         const builtin::data::DiscoveredReaderData& subscription) {
  const auto stateful = std::dynamic_pointer_cast<entities::writer::StatefulWriter>(writer);
  if (!stateful || !subscription.content_filter) return;
  const entities::writer::FilterSignature signature =
      xtypes::md5(subscription.content_filter->filter_expression);
  (void)stateful->with_matched_reader(
      subscription.subscription.endpoint_guid, [&signature](entities::writer::ReaderProxy& proxy) {
        proxy.filter_signatures = std::vector<entities::writer::FilterSignature>{signature};
      });
}

}  // namespace

RtpsResult<void> SedpLogic::handle_discovered_writer(
    const BuiltinDataContext& context,
    zorvane::builtin::topic::PublicationBuiltinTopicData publication) {
  auto admitted = admit(*this, context, publication, "DiscoveredWriterData");
  if (!admitted) return tl::unexpected(std::move(admitted.error()));
  if (admitted->ignored) return {};
  RtpsParticipant& local = *admitted->participant;
  if (const auto& withdrawn = admitted->withdrawn) {
    local.invoke_discovery_callback(entities::participant::WriterRemoved{*withdrawn});
    return local.forget_writer(*withdrawn, publication.topic_name);
  }
  local.insert_publication(publication.topic_name, publication.endpoint_guid, publication);
  local.invoke_discovery_callback(entities::participant::WriterDiscovered{publication});
  for (const auto& reader : local.local_endpoints().readers_on(publication.topic_name)) {
    (void)match_local_reader(reader, publication);
  }
  register_types(*this, local, publication);
  return {};
}

RtpsResult<void> SedpLogic::handle_discovered_reader(
    const BuiltinDataContext& context, builtin::data::DiscoveredReaderData subscription) {
  const zorvane::builtin::topic::SubscriptionBuiltinTopicData& announced =
      subscription.subscription;
  auto admitted = admit(*this, context, announced, "DiscoveredReaderData");
  if (!admitted) return tl::unexpected(std::move(admitted.error()));
  if (admitted->ignored) return {};
  RtpsParticipant& local = *admitted->participant;
  if (const auto& withdrawn = admitted->withdrawn) {
    local.invoke_discovery_callback(entities::participant::ReaderRemoved{*withdrawn});
    return local.forget_reader(*withdrawn, announced.topic_name);
  }
  local.insert_subscription(announced.topic_name, announced.endpoint_guid, announced);
  local.invoke_discovery_callback(entities::participant::ReaderDiscovered{announced});
  for (const auto& writer : local.local_endpoints().writers_on(announced.topic_name)) {
    if (match_local_writer(writer, announced)) sign_content_filter(writer, subscription);
  }
  register_types(*this, local, announced);
  return {};
}

}  // namespace zorvane::rtps::logic
