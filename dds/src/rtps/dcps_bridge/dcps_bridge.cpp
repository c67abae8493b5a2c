#include "rtps/dcps_bridge/dcps_bridge.hpp"

#include <fmt/format.h>

#include "dcps/infrastructure/qos/entity_qos.hpp"
#include "rtps/dcps_bridge/live_participants.hpp"
#include "rtps/dcps_bridge/transport_choice.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/ports/protocol_logics.hpp"
#include "rtps/task/sending_handler.hpp"
#include "rtps/task/thread_monitor.hpp"
#include "rtps/transport/udp/udp_transport_plugin.hpp"
#include "utils/timer/timer_handler.hpp"

namespace zorvane::rtps::dcps_bridge {
namespace {

using entities::participant::RtpsParticipant;

transport::IoResult<std::shared_ptr<transport::TransportPlugin>> build_transport(
    common::TransportKind kind, const transport::socket::NetworkContext& socket,
    const dcps::infrastructure::qos::DomainParticipantQos& qos) {
  switch (kind) {
    case common::TransportKind::Udp: {
      auto plugin = transport::udp::UdpTransportPlugin::create(
          {.domain_id = socket.domain_id,
           .start_participant_id = socket.start_participant_id,
           .unicast_bind_address = socket.unicast_bind_address(),
           .multicast_interface_address = socket.multicast_interface_address(),
           .addresses = socket.addresses,
           .multicast_ttl = multicast_ttl_from_qos(qos.property)});
      if (!plugin) return tl::unexpected(plugin.error());
      return std::shared_ptr<transport::TransportPlugin>(std::move(*plugin));
    }
    case common::TransportKind::Tcp:
      return transport::io_fail(transport::IoErrorKind::Unsupported,
                                "the TCP transport is not available yet");
    case common::TransportKind::Hybrid:
      return transport::io_fail(transport::IoErrorKind::Unsupported,
                                "the hybrid transport is not available yet");
    case common::TransportKind::Shm:
      return transport::io_fail(transport::IoErrorKind::Unsupported,
                                "the shared-memory transport is not available yet");
  }
  return transport::io_fail(transport::IoErrorKind::Unsupported, "unknown transport");
}

}  // namespace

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

RtpsResult<void> DcpsBridge::shutdown() {
  if (shut_down_) return {};
  shut_down_ = true;
  LiveParticipants::remove(participant_->guid());
  participant_->request_stop();
  if (thread_monitor_) thread_monitor_->stop();
  if (const auto timers = utils::timer::TimerHandler::find(guid_prefix_)) timers->stop();
  if (const auto handler = task::SendingHandler::lookup(participant_->guid())) {
    handler->wake();
    (void)handler->stop();
  }
  spdp_logic_.reset();
  sedp_logic_.reset();
  user_logic_.reset();
  task::SendingHandler::remove(participant_->guid());
  utils::timer::TimerHandler::erase(guid_prefix_);
  thread_monitor_.reset();
  if (socket_.has_transport()) {
    socket_.transport()->shutdown();
    socket_.clear_transport();
  }
  return {};
}

RtpsResult<std::unique_ptr<DcpsBridge>> DcpsBridge::create(
    std::uint32_t domain_id, const dcps::infrastructure::qos::DomainParticipantQos& qos,
    entities::ports::ProtocolLogicFactory& logics) {
  transport::socket::NetworkContext socket = transport::socket::NetworkContext::create(domain_id);
  auto plugin = build_transport(choose_transport(qos.property), socket, qos);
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

  auto participant = RtpsParticipant::create(
      domain_id, transport->participant_id(), socket.addresses,
      transport->metatraffic_unicast_locators(), transport->default_unicast_locators());
  participant->init_logics(transport, qos.property, logics);
  task::SendingHandler::get_or_create(participant, transport->sender_port());
  LiveParticipants::add(participant);
  return std::unique_ptr<DcpsBridge>(new DcpsBridge(std::move(socket), std::move(participant)));
}

}  // namespace zorvane::rtps::dcps_bridge
