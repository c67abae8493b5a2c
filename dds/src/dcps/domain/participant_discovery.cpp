// What the participant's RTPS side discovered: remote participants, the entities the
// participant contains, and the types remote endpoints advertised.

#include "builtin/topic/participant_builtin_topic_data.hpp"
#include "dcps/domain/domain_participant.hpp"
#include "dcps/publication/publisher.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "rtps/dcps_bridge/dcps_bridge.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/logic/sedp_logic.hpp"
#include "xtypes/minimal_form.hpp"
#include "xtypes/type_registry.hpp"

namespace zorvane::dcps::domain {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using infrastructure::fail_with;
using rtps::entities::participant::RtpsParticipant;
using types::InstanceHandle;

namespace {

// One getTypes request for `identifier` to participant `remote`. The SEDP logic keeps one
// request per remote participant and type outstanding, so asking again while it waits sends
// nothing. Nothing is reported: a request that cannot go out is asked again on the next call.
void request_type_lookup(const RtpsParticipant& participant, const types::GuidPrefix& remote,
                         const xtypes::TypeIdentifier& identifier) {
  // Without SEDP logic nothing is sent, and a failed send is dropped: callers return
  // PreconditionNotMet either way, which already tells the application to ask again.
  if (auto sedp = rtps::logic::sedp_logic_of(participant)) {
    (void)sedp->send_get_types(remote, std::vector<xtypes::TypeIdentifier>{identifier});
  }
}

// The remote endpoints announced on a topic (local ones are kept in the same table).
template <class TopicMap>
std::vector<typename TopicMap::mapped_type> remote_records(const std::optional<TopicMap>& map,
                                                           const types::GuidPrefix& own) {
  // Copies the records whose GUID prefix differs from the participant's own, since endpoints of
  // one participant share its prefix. A topic with no table gives an empty list, the same as a
  // topic with local endpoints only.
  std::vector<typename TopicMap::mapped_type> records;
  if (!map) return records;
  for (const auto& [guid, record] : *map) {
    if (guid.prefix != own) records.push_back(record);
  }
  return records;
}

}  // namespace

// The bridge lock is held only while the pointer is fetched; the shared pointer returned keeps the
// RTPS participant alive after that. Once `disable` has reset the bridge, this fails, and so do
// the methods here that start from it.
DdsResult<std::shared_ptr<RtpsParticipant>> DomainParticipant::get_rtps_participant() const {
  auto bridge = bridge_.lock();
  if (!*bridge) return fail_with("DCPS Bridge is not initialized");
  return (*bridge)->rtps_participant();
}

// Works on a snapshot, so a participant found or lost during the loop does not disturb it. The
// handles are made from GUIDs and can be passed to `get_discovered_participant_data`, which turns
// them back.
DdsResult<std::vector<InstanceHandle>> DomainParticipant::get_discovered_participants() const {
  if (auto alive = check_deleted(); !alive) return tl::unexpected(alive.error());
  auto participant = get_rtps_participant();
  if (!participant) return tl::unexpected(participant.error());
  std::vector<InstanceHandle> handles;
  for (const auto& record : (*participant)->remote_participants().snapshot()) {
    handles.push_back(InstanceHandle::from_guid(record.guid));
  }
  return handles;
}

// Searches a fresh snapshot, so a handle returned earlier may no longer be found; that gives
// PreconditionNotMet. Only the key and the user data are filled in, the other fields keep their
// defaults.
DdsResult<zorvane::builtin::topic::ParticipantBuiltinTopicData>
DomainParticipant::get_discovered_participant_data(const InstanceHandle& handle) const {
  if (auto alive = check_deleted(); !alive) return tl::unexpected(alive.error());
  auto participant = get_rtps_participant();
  if (!participant) return tl::unexpected(participant.error());
  const auto guid = types::Guid::from_instance_handle(handle);
  for (const auto& record : (*participant)->remote_participants().snapshot()) {
    if (record.guid != guid) continue;
    zorvane::builtin::topic::ParticipantBuiltinTopicData data;
    data.key = zorvane::builtin::parameter_list::BuiltinTopicKey::from_guid(guid);
    data.user_data.value = record.user_data;
    return data;
  }
  return fail(DdsError::Kind::PreconditionNotMet);
}

// Looks in the participant's four registries first, which needs no call into another entity, and
// only then asks each live group about its writers or readers.
DdsResult<bool> DomainParticipant::contains_entity(const InstanceHandle& handle) const {
  if (auto alive = check_deleted(); !alive) return tl::unexpected(alive.error());
  if (publishers_.has_handle(handle) || subscribers_.has_handle(handle) ||
      topics_.has_handle(handle) || content_filtered_topics_.has_handle(handle)) {
    return true;
  }
  // The writers and readers they contain; a group that fails to answer is passed over.
  for (const auto& publisher : live_publishers()) {
    if (publisher->contains_entity(handle).value_or(false)) return true;
  }
  for (const auto& subscriber : live_subscribers()) {
    if (subscriber->contains_entity(handle).value_or(false)) return true;
  }
  return false;
}

// Takes the first answer in this order: a type object sent with a publication, one sent with a
// subscription, then an advertised identifier looked up in the type registry. If the registry does
// not know it, the type is requested from the endpoint's participant and PreconditionNotMet
// returned, so the caller has to call again later. No advertised type at all is a different error,
// with a message.
DdsResult<xtypes::TypeObject> DomainParticipant::get_discovered_type_object(
    std::string_view topic_name) const {
  auto found = get_rtps_participant();
  if (!found) return tl::unexpected(found.error());
  // A plain reference into what `found` owns, so `found` must live as long as it is used.
  RtpsParticipant& participant = **found;
  const auto& own = participant.guid_prefix();
  const auto& endpoints = participant.local_endpoints();
  // Both lists are copies, so the passes below see the same records even if discovery changes the
  // table meanwhile.
  const auto publications = remote_records(endpoints.publications_on(topic_name), own);
  const auto subscriptions = remote_records(endpoints.subscriptions_on(topic_name), own);

  for (const auto& record : publications) {
    if (record.type_object) {
      return resolve_discovered_type_object(participant, *record.type_object,
                                            record.type_identifier, record.endpoint_guid.prefix);
    }
  }
  for (const auto& record : subscriptions) {
    if (record.type_object) {
      return resolve_discovered_type_object(participant, *record.type_object,
                                            record.type_identifier, record.endpoint_guid.prefix);
    }
  }

  // The first identifier found wins, publications before subscriptions. It is kept with the prefix
  // of the participant that advertised it, because the request must go to that one.
  std::optional<std::pair<xtypes::TypeIdentifier, types::GuidPrefix>> advertised;
  for (const auto& record : publications) {
    if (record.type_identifier) {
      advertised.emplace(*record.type_identifier, record.endpoint_guid.prefix);
      break;
    }
  }
  for (const auto& record : subscriptions) {
    // An identifier from a publication ends this loop on its first turn.
    if (advertised) break;
    if (record.type_identifier)
      advertised.emplace(*record.type_identifier, record.endpoint_guid.prefix);
  }
  if (!advertised) {
    return fail_with("No discovered type advertised for topic '" + std::string(topic_name) + "'");
  }
  // The registry access is a temporary that ends with this condition, so it is no longer held when
  // the request below is sent.
  if (auto known =
          participant.type_registry()->read()->get_complete_type_object(advertised->first)) {
    return std::move(*known);
  }
  request_type_lookup(participant, advertised->second, advertised->first);
  return fail(DdsError::Kind::PreconditionNotMet);
}

// Decides whether an object that came with an endpoint can be handed out yet. A complete object
// refers to other types by hash; while the registry lacks some of them, they are asked for through
// the object's own identifier and the caller must try again.
DdsResult<xtypes::TypeObject> DomainParticipant::resolve_discovered_type_object(
    RtpsParticipant& participant, const xtypes::TypeObject& object,
    const std::optional<xtypes::TypeIdentifier>& identifier,
    const types::GuidPrefix& remote) const {
  const auto* complete = std::get_if<xtypes::CompleteTypeObject>(&object.value);
  // Any other form is returned as it came, without looking at what it refers to.
  if (complete == nullptr) return object;
  const auto references = xtypes::dependencies(*complete);
  const bool missing = !participant.type_registry()->read()->missing_hashes(references).empty();
  // With an identifier and one of three references missing, this requests the type and returns
  // PreconditionNotMet. Without an identifier there is nothing to ask for, so the object is
  // returned although references are missing.
  if (missing && identifier) {
    request_type_lookup(participant, remote, *identifier);
    return fail(DdsError::Kind::PreconditionNotMet);
  }
  return object;
}

// The callback is handed to the RTPS participant and not kept here, so setting it needs the bridge
// to be present.
DdsResult<void> DomainParticipant::set_endpoint_discovery_callback(
    std::shared_ptr<const rtps::entities::participant::EndpointDiscoveryCallback> callback) {
  auto participant = get_rtps_participant();
  if (!participant) return tl::unexpected(participant.error());
  (*participant)->set_endpoint_discovery_callback(std::move(callback));
  return {};
}

}  // namespace zorvane::dcps::domain
