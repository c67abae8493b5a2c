// The SEDP writers' HEARTBEAT to a newly found participant, repeated by its resend timer until
// every reliable SEDP reader there has acknowledged all the writer holds.

#include <algorithm>
#include <array>
#include <utility>

#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "rtps/logic/sedp_logic.hpp"
#include "rtps/messages/creation/heartbeat.hpp"
#include "rtps/transport/transport_plugin.hpp"

namespace zorvane::rtps::logic {

namespace {

// Locator kinds a resend HEARTBEAT goes to; shared memory carries no discovery traffic.
constexpr std::array<std::int32_t, 4> kResendLocatorKinds{
    types::LOCATOR_KIND_UDPv4, types::LOCATOR_KIND_UDPv6, types::LOCATOR_KIND_TCPv4,
    types::LOCATOR_KIND_TCPv6};

bool resend_locator_kind(const types::Locator& locator) {
  return std::find(kResendLocatorKinds.begin(), kResendLocatorKinds.end(), locator.kind) !=
         kResendLocatorKinds.end();
}

}  // namespace

RtpsResult<void> SedpLogic::resend_sedp_heartbeat(std::optional<entities::ports::MonotonicInstant>,
                                                  entities::ports::Duration,
                                                  const types::GuidPrefix& prefix,
                                                  const types::EntityId& writer_id) {
  // The timer alone repeats the resend; whether this pass sent is of no use to the task.
  auto sent = send_resend_heartbeats(prefix, writer_id);
  if (!sent) return tl::unexpected(std::move(sent.error()));
  return {};
}

RtpsResult<bool> SedpLogic::send_resend_heartbeats(const types::GuidPrefix& prefix,
                                                   const types::EntityId& writer_id) {
  auto participant = this->participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));
  const auto pair = (*participant)->builtin_endpoint_pair(writer_id);
  if (!pair || !pair->writer || !pair->reader) {
    return rtps_fail(RtpsErrorCode::BuiltinEndpointNotFound,
                     "Failed to get reader and writer proxy");
  }
  entities::writer::StatefulWriter& writer = *pair->writer;
  const types::EntityId reader_id = pair->reader->entity_id();

  const types::SequenceNumber last_change = writer.last_change_sequence_number();
  types::SequenceNumber first = types::SequenceNumber::from_value(last_change.value() + 1);
  types::SequenceNumber last = last_change;
  std::uint32_t count = 0;
  {
    const auto cache = writer.writer_cache()->lock();
    if (!cache->changes().empty()) {
      first = cache->changes().begin()->first;
      last = cache->changes().rbegin()->first;
    }
    count = writer.heartbeat_count();
  }

  // Sent from a copy of the proxies: no send is made under the matched readers' lock.
  const std::vector<entities::writer::ReaderProxy> proxies = writer.matched_readers_snapshot();
  const auto of_prefix = [&](const entities::writer::ReaderProxy& proxy) {
    return proxy.remote_reader_guid.prefix == prefix && proxy.is_active;
  };
  const bool lacking = std::any_of(proxies.begin(), proxies.end(), [&](const auto& proxy) {
    return of_prefix(proxy) && proxy.is_reliable() && proxy.acked_sn < last;
  });
  bool sent = false;
  for (const entities::writer::ReaderProxy& proxy : proxies) {
    if (!lacking) break;
    if (!of_prefix(proxy)) continue;
    // All HEARTBEATs of one pass carry the count read before it.
    auto message = messages::creation::create_heartbeat_message(
        writer.guid().prefix, proxy.remote_reader_guid, static_cast<std::int32_t>(count), reader_id,
        writer_id, first, last, false, false);
    if (!message) continue;
    for (const types::Locator& locator : proxy.unicast_locator_list) {
      if (!resend_locator_kind(locator) || !transport_->supports_locator(locator)) continue;
      if (transport_->send(message->view(), transport::SendDestination::network_locator(locator))) {
        sent = true;
      }
    }
    writer.increment_heartbeat_count();
  }
  if (!lacking) {
    cancel_builtin_resend_up_to(writer, prefix, last);
    return false;
  }
  return sent;
}

}  // namespace zorvane::rtps::logic
