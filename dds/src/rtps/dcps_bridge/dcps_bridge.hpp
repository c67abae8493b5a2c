#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "rtps/dcps_bridge/endpoints.hpp"
#include "rtps/rtps_error.hpp"
#include "rtps/transport/socket/network_context.hpp"
#include "types/guid_prefix.hpp"

namespace zorvane::infrastructure::qos {
struct DomainParticipantQos;
}
namespace zorvane::rtps::entities::participant {
class RtpsParticipant;
}
namespace zorvane::rtps::entities::ports {
class ProtocolLogicFactory;
class SpdpLogic;
class SedpLogic;
class UserLogic;
}  // namespace zorvane::rtps::entities::ports

namespace zorvane::rtps::task {
class ThreadMonitor;
}

namespace zorvane::rtps::dcps_bridge {

// The RTPS side of one domain participant: its network context with the transport plugin, its
// RTPS participant with the builtin endpoints and the protocol logics, and its sending handler
// (registered process-wide, idle until the bridge starts). Made on the application thread that
// makes the domain participant; owned by it and used from one thread at a time.
class DcpsBridge {
 public:
  // Builds the network context, chooses and builds the transport (which settles the
  // participant id and ports), the RTPS participant, its logics (made by `logics`), its sending
  // handler, and lists the participant as live. A transport that cannot be built fails with
  // Io (100) "Failed to create transport plugin (domain=<d>): <error>. When multiple
  // participants share one process, give each a unique TCP listen port via the
  // zorvane.transport.TCPv4.bind_port property."; nothing of the participant is left then.
  static RtpsResult<std::unique_ptr<DcpsBridge>> create(
      std::uint32_t domain_id, const infrastructure::qos::DomainParticipantQos& qos,
      entities::ports::ProtocolLogicFactory& logics);
  // The same with the protocol logic of `rtps/logic`.
  static RtpsResult<std::unique_ptr<DcpsBridge>> create(
      std::uint32_t domain_id, const infrastructure::qos::DomainParticipantQos& qos);

  // Enables the participant on the network: starts the discovery listening threads over the
  // transport's listeners, posts the first SPDP announcement (re-armed by the sending task every
  // resend period of the SPDP writer), starts the user-traffic listening thread over the
  // transport's user unicast listener and starts the thread monitor. An empty logic slot is
  // logged and its step skipped. 302 when the participant is gone. Once.
  RtpsResult<void> start();

  // Withdraws the participant and stops its threads in order: out of the live list, the stop
  // flag, the thread monitor, the timer thread, the sending task (woken and joined, then the
  // farewell sent to the discovery group, the initial peers and every known remote), the discovery
  // threads (woken, then joined), the user-traffic thread (woken, then joined), the remote
  // participants' lease monitor, then the handler and timer entries of the process-wide maps and
  // the transport. Once; later calls do nothing.
  RtpsResult<void> shutdown();

  // The RTPS endpoints of the participant's data writers and readers and their
  // re-announcements after a QoS change (`create_rtps_writer` and the others in endpoints.hpp),
  // on this bridge's participant with the SEDP logic of its slot (none once shut down).
  RtpsResult<std::shared_ptr<entities::writer::RtpsWriter>> create_writer(
      zorvane::builtin::topic::PublicationBuiltinTopicData& data,
      std::shared_ptr<const entities::endpoint::StatusCallback> status_listener);
  RtpsResult<std::shared_ptr<entities::reader::RtpsReader>> create_reader(
      zorvane::builtin::topic::SubscriptionBuiltinTopicData& data,
      const infrastructure::qos::DataReaderQos& qos,
      std::shared_ptr<const entities::endpoint::ReaderEvents> events,
      std::shared_ptr<const entities::endpoint::StatusCallback> status_listener,
      std::weak_ptr<entities::history::DataReaderHistoryCell> history = {},
      std::optional<zorvane::builtin::parameter_list::ContentFilterProperty> content_filter =
          std::nullopt);
  RtpsResult<void> announce_writer(const std::shared_ptr<entities::writer::RtpsWriter>& writer,
                                   zorvane::builtin::topic::PublicationBuiltinTopicData data);
  RtpsResult<void> announce_reader(const std::shared_ptr<entities::reader::RtpsReader>& reader,
                                   builtin::data::DiscoveredReaderData data);

  // Shuts down when that was not done.
  ~DcpsBridge();
  DcpsBridge(const DcpsBridge&) = delete;
  DcpsBridge& operator=(const DcpsBridge&) = delete;

  const std::shared_ptr<entities::participant::RtpsParticipant>& rtps_participant() const {
    return participant_;
  }
  const transport::socket::NetworkContext& network() const { return socket_; }
  const types::GuidPrefix& guid_prefix() const { return guid_prefix_; }
  std::uint32_t domain_id() const { return domain_id_; }

 private:
  DcpsBridge(transport::socket::NetworkContext socket,
             std::shared_ptr<entities::participant::RtpsParticipant> participant);
  // The SEDP logic of the slot as the endpoint operations use it; null while the slot is empty.
  std::shared_ptr<logic::SedpLogic> endpoint_sedp_logic() const;

  transport::socket::NetworkContext socket_;
  std::unique_ptr<task::ThreadMonitor> thread_monitor_;
  std::shared_ptr<entities::participant::RtpsParticipant> participant_;
  std::shared_ptr<entities::ports::SpdpLogic> spdp_logic_;
  std::shared_ptr<entities::ports::SedpLogic> sedp_logic_;
  std::shared_ptr<entities::ports::UserLogic> user_logic_;
  types::GuidPrefix guid_prefix_;
  std::uint32_t domain_id_;
  bool shut_down_ = false;
};

// The farewell of a participant that is shut down: the disposes of its local endpoints
// (`send_endpoint_disposes`, whose error ends it), then the SPDP termination sent through the SPDP
// logic to the discovery group and the initial peers, then to every metatraffic unicast locator of
// every remote participant it knows ("SPDP Termination"). NotInitialized (406) "SpdpLogic is not
// initialized" or "SedpLogic is not initialized" without those logics; send failures are
// dropped.
RtpsResult<void> send_termination_announcements(
    entities::participant::RtpsParticipant& participant);

}  // namespace zorvane::rtps::dcps_bridge
