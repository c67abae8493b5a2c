/*
 * Brings a participant up on a chosen transport and takes it down again. The create functions
 * build the transport, the participant, its logics and its sending handler, but start nothing;
 * start then opens the listeners, queues the periodic SPDP announcement and starts user traffic
 * and the thread monitor. The shutdown path stops the senders, says farewell to the peers, stops
 * the listeners and closes the transport last. The destructor runs shutdown too, so a bridge
 * dropped after a failed start is still taken down.
 */
#include "rtps/dcps_bridge/dcps_bridge.hpp"

#include <fmt/format.h>

#include "common/log.hpp"
#include "infrastructure/qos/entity_qos.hpp"
#include "rtps/dcps_bridge/discovery_wiring.hpp"
#include "rtps/dcps_bridge/live_participants.hpp"
#include "rtps/dcps_bridge/transport_builders.hpp"
#include "rtps/dcps_bridge/transport_choice.hpp"
#include "rtps/dcps_bridge/user_traffic_wiring.hpp"
#include "rtps/entities/endpoint/duration_conversion.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/ports/protocol_logics.hpp"
#include "rtps/entities/ports/wlp_logic.hpp"
#include "rtps/logic/logic_factory.hpp"
#include "rtps/logic/sedp_logic.hpp"
#include "rtps/logic/spdp_logic.hpp"
#include "rtps/task/sending_handler.hpp"
#include "rtps/task/thread_monitor.hpp"
#include "utils/timer/timer_handler.hpp"

namespace zorvane::rtps::dcps_bridge {
namespace {

using entities::participant::RtpsParticipant;

constexpr std::string_view kBridgeTarget = "zorvane::rtps::dcps_bridge::dcps_bridge";
constexpr std::string_view kSpdpTarget = "zorvane::rtps::logic::spdp_logic";

// Only the TCP transport takes the TLS configuration; the other kinds ignore it. The return after
// the switch catches a value outside the four cases.
TransportResult build_transport(common::TransportKind kind,
                                const transport::socket::NetworkContext& socket,
                                const infrastructure::qos::DomainParticipantQos& qos,
                                SharedTlsConfig tls) {
  switch (kind) {
    case common::TransportKind::Udp:
      return build_udp_transport(socket, qos);
    case common::TransportKind::Tcp:
      return build_tcp_transport(socket, qos, std::move(tls));
    case common::TransportKind::Hybrid:
      return build_hybrid_transport(socket, qos);
    case common::TransportKind::Shm:
      return build_shm_transport(socket, qos);
  }
  return transport::io_fail(transport::IoErrorKind::Unsupported, "unknown transport");
}

}  // namespace

// Endpoint disposes go first, then the SPDP termination, then a farewell to each known peer. An
// error in any step before the last loop ends the function, so the later steps do not run.
RtpsResult<void> send_termination_announcements(RtpsParticipant& participant) {
  if (auto disposed = send_endpoint_disposes(participant); !disposed) return disposed;
  const auto spdp = logic::spdp_logic_of(participant);
  if (!spdp) return rtps_fail(RtpsErrorCode::NotInitialized, "SpdpLogic is not initialized");
  if (auto sent = spdp->send_termination(); !sent) return sent;

  const auto sedp = logic::sedp_logic_of(participant);
  if (!sedp) return rtps_fail(RtpsErrorCode::NotInitialized, "SedpLogic is not initialized");
  auto local = sedp->participant();
  if (!local) return tl::unexpected(std::move(local.error()));
  auto farewell = spdp->create_spdp_termination_message(**local);
  if (!farewell) return tl::unexpected(std::move(farewell.error()));
  // Serialized once; the loop below sends the same bytes to every destination.
  auto bytes = (*farewell)->write_to_vec();
  if (!bytes) {
    return rtps_fail(RtpsErrorCode::SerializationError,
                     "Failed to serialize SPDP message: " + bytes.error().to_string());
  }
  // Two peers with two metatraffic unicast locators each get four sends. Send results are ignored,
  // so an unreachable locator does not keep the farewell from the rest. With no known peers the
  // loop does nothing.
  for (const auto& remote : (*local)->remote_participants().snapshot()) {
    for (const types::Locator& locator : remote.metatraffic_unicast_locator_list) {
      (void)sedp->send_to_locator(*bytes, locator, "SPDP Termination");
    }
  }
  return {};
}

// The later initializers read participant_, not the moved-from parameter, so participant_ must be
// declared before those members. It must not be null.
DcpsBridge::DcpsBridge(transport::socket::NetworkContext socket,
                       std::shared_ptr<RtpsParticipant> participant)
    : socket_(std::move(socket)),
      participant_(std::move(participant)),
      spdp_logic_(participant_->spdp_logic()),
      sedp_logic_(participant_->sedp_logic()),
      user_logic_(participant_->user_logic()),
      guid_prefix_(participant_->guid_prefix()),
      domain_id_(participant_->domain_id()) {}

DcpsBridge::~DcpsBridge() { (void)shutdown(); }

// An error returns at once without undoing earlier steps; shutdown does that, which is why it
// tests thread_monitor_ for null.
RtpsResult<void> DcpsBridge::start() {
  const std::shared_ptr<transport::TransportPlugin>& transport = socket_.transport();

  if (const auto sedp = logic::sedp_logic_of(*participant_)) {
    // The listeners are handed over to the SEDP side, and listening begins before the first
    // announcement is queued, so that peers answering it can be heard.
    auto multicast = transport->take_discovery_multicast_listener();
    auto unicast = transport->take_discovery_unicast_listener();
    auto stream = transport->take_stream_listener();
    if (auto started =
            start_listening(*sedp, std::move(multicast), std::move(unicast), std::move(stream));
        !started) {
      return started;
    }
  } else {
    ZORVANE_LOG_ERROR(kBridgeTarget, "sedp_logic is not set");
  }

  if (const auto spdp = logic::spdp_logic_of(*participant_)) {
    auto participant = spdp->participant();
    if (!participant) return tl::unexpected(std::move(participant.error()));
    // The period is the SPDP writer's resend period, 2 s for a writer made by for_participant.
    const entities::ports::Duration period =
        entities::ports::Duration::from_span(entities::endpoint::to_timer_period(
            (*participant)->builtin_endpoints().spdp_writer()->resend_period()));
    // The announcement is only queued here; the sending handler does the sending. Without a
    // registered handler nothing is queued.
    if (const auto handler = task::SendingHandler::lookup((*participant)->guid())) {
      handler->send_command({entities::ports::SpdpAnnouncement{
          (*participant)->domain_id(), spdp->serialized_announcement(**participant, kSpdpTarget),
          std::nullopt, period}});
    }
  } else {
    ZORVANE_LOG_ERROR(kBridgeTarget, "spdp_logic is not set");
  }

  if (auto started = start_user_traffic(*participant_, *transport); !started) return started;

  thread_monitor_ = std::make_unique<task::ThreadMonitor>(*participant_);
  thread_monitor_->start();
  return {};
}

RtpsResult<void> DcpsBridge::shutdown() {
  // The flag is set before any work, so the destructor's call after an explicit shutdown returns
  // at once.
  if (shut_down_) return {};
  shut_down_ = true;
  LiveParticipants::remove(participant_->guid());
  participant_->request_stop();
  if (thread_monitor_) thread_monitor_->stop();
  if (const auto timers = utils::timer::TimerHandler::find(guid_prefix_)) timers->stop();
  if (const auto handler = task::SendingHandler::lookup(participant_->guid())) {
    // Joined before the farewell: an announcement the task was still sending would reach the
    // peers after it and bring this participant back to life there.
    handler->wake();
    (void)handler->stop();
    (void)send_termination_announcements(*participant_);
  }
  // Listening stops only after the farewell, which needs the SEDP logic and the transport.
  if (const auto sedp = logic::sedp_logic_of(*participant_)) stop_listening(*sedp);
  stop_user_traffic(*participant_);
  if (const auto spdp = logic::spdp_logic_of(*participant_)) spdp->stop_liveliness_monitor();
  if (const auto wlp = participant_->wlp_logic()) wlp->stop();
  // The lookups above go through participant_, so they do not depend on these members.
  spdp_logic_.reset();
  sedp_logic_.reset();
  user_logic_.reset();
  // The sending handler is registered under the GUID, the timers under the prefix alone. Both were
  // stopped above, before their entries go.
  task::SendingHandler::remove(participant_->guid());
  utils::timer::TimerHandler::erase(guid_prefix_);
  thread_monitor_.reset();
  // The transport goes last because the steps above still send or listen through it.
  if (socket_.has_transport()) {
    socket_.transport()->shutdown();
    socket_.clear_transport();
  }
  return {};
}

RtpsResult<std::unique_ptr<DcpsBridge>> DcpsBridge::create(
    std::uint32_t domain_id, const infrastructure::qos::DomainParticipantQos& qos) {
  // This factory lives only until the call returns, so the overload may use the reference only
  // while it runs.
  logic::LogicFactory logics;
  return create(domain_id, qos, logics);
}

RtpsResult<std::unique_ptr<DcpsBridge>> DcpsBridge::create(
    std::uint32_t domain_id, const infrastructure::qos::DomainParticipantQos& qos,
    entities::ports::ProtocolLogicFactory& logics) {
  transport::socket::NetworkContext socket = transport::socket::NetworkContext::create(domain_id);
  const common::TransportKind kind = choose_transport(qos.property);
  auto tls = tls_for_participant(kind, qos);
  if (!tls) return tl::unexpected(std::move(tls.error()));
  auto plugin = build_transport(kind, socket, qos, std::move(*tls));
  if (!plugin) {
    return rtps_fail(
        RtpsErrorCode::Io,
        fmt::format("Failed to create transport plugin (domain={}): {}. When multiple "
                    "participants share one process, give each a unique TCP listen port via "
                    "the zorvane.transport.TCPv4.bind_port property.",
                    domain_id, plugin.error().to_string()));
  }
  const std::shared_ptr<transport::TransportPlugin>& transport = *plugin;
  socket.set_transport(transport);

  // The transport has to exist first: it supplies the participant id and the locators given to the
  // participant.
  auto participant = RtpsParticipant::create(
      domain_id, transport->participant_id(), socket.addresses,
      transport->metatraffic_unicast_locators(), transport->default_unicast_locators());
  // The logics must be set before the bridge is constructed, because its constructor copies them
  // from the participant.
  participant->init_logics(transport, qos.property, logics);
  task::SendingHandler::get_or_create(participant, transport->sender_port());
  // Reached only once every step that can return an error has passed; shutdown removes the entry
  // again.
  LiveParticipants::add(participant);
  return std::unique_ptr<DcpsBridge>(new DcpsBridge(std::move(socket), std::move(participant)));
}

}  // namespace zorvane::rtps::dcps_bridge
