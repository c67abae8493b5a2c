/*
 * Tells remote participants that a participant's local endpoints are gone. send_endpoint_disposes
 * fetches the SEDP logic once, walks the local readers and then the local writers, and hands each
 * GUID to send_dispose, which makes the change on the built-in writer of the given pair and sends
 * it directly. It must run while the participant still holds its endpoints and its SEDP logic,
 * since both are read here.
 */
#include <memory>

#include "rtps/dcps_bridge/endpoints.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/ports/protocol_logics.hpp"
#include "rtps/entities/reader/rtps_reader.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "types/rtps_time.hpp"

namespace zorvane::rtps::dcps_bridge {
namespace {

using entities::participant::RtpsParticipant;

RtpsResult<void> send_dispose(RtpsParticipant& participant, entities::ports::SedpLogic& sedp,
                              builtin::BuiltinEndpoints::Pair pair, const types::Guid& endpoint) {
  const auto& sedp_writer = participant.builtin_endpoints().pair(pair).writer;
  // The payload is empty: the instance handle made from the GUID is what tells the receiver which
  // endpoint has ended.
  auto dispose = std::make_shared<const entities::history::CacheChange>(
      sedp_writer->new_change(entities::history::ChangeKind::NotAliveDisposedUnregistered, {},
                              types::InstanceHandle::from_guid(endpoint), types::RtpsTime::now()));
  return sedp.send_termination(participant, *sedp_writer, dispose);
}

}  // namespace

RtpsResult<void> send_endpoint_disposes(RtpsParticipant& participant) {
  const auto sedp = participant.sedp_logic();
  if (!sedp) return {};
  for (const auto& reader : participant.local_endpoints().readers()) {
    auto sent = send_dispose(participant, *sedp, builtin::BuiltinEndpoints::kSedpSubscriptions,
                             reader->guid());
    if (!sent) return sent;
  }
  for (const auto& writer : participant.local_endpoints().writers()) {
    auto sent = send_dispose(participant, *sedp, builtin::BuiltinEndpoints::kSedpPublications,
                             writer->guid());
    if (!sent) return sent;
  }
  return {};
}

}  // namespace zorvane::rtps::dcps_bridge
