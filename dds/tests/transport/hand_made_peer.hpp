#pragma once

// A plain UDP socket on loopback that speaks for a participant of the test's making: it sends
// what the test built and reads what the participants under test send it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "builtin/parameter_list/parameter_id.hpp"
#include "builtin/parameter_list/parameter_list.hpp"
#include "rtps/builtin/data/spdp_discovered_participant_data.hpp"
#include "rtps/messages/rtps_message.hpp"
#include "rtps/messages/submessages/data.hpp"
#include "rtps/messages/submessages/submessage_header.hpp"
#include "types/guid_prefix.hpp"
#include "types/locator.hpp"

namespace zorvane::rtps::dcps_bridge::bridge_testing {

// Bound to 127.0.0.1 on a port the system picks; closed when it goes.
class HandMadePeer {
 public:
  HandMadePeer() : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof any;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&any), &length) != 0) {
      return;
    }
    port_ = ntohs(any.sin_port);
  }
  ~HandMadePeer() {
    if (fd_ >= 0) ::close(fd_);
  }
  HandMadePeer(const HandMadePeer&) = delete;
  HandMadePeer& operator=(const HandMadePeer&) = delete;

  bool ready() const { return port_ != 0; }
  // This socket as a UDPv4 locator.
  types::Locator locator() const {
    return types::Locator::from_ipv4(types::LOCATOR_KIND_UDPv4, {127, 0, 0, 1}, port_);
  }

  // One datagram to 127.0.0.1:`to`; false unless all of it went.
  bool send(std::span<const std::uint8_t> bytes, std::uint16_t to) const {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    target.sin_port = htons(to);
    return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&target),
                    sizeof target) == static_cast<ssize_t>(bytes.size());
  }

  // The next datagram, waiting up to `timeout` for it (not at all when it is not positive).
  std::optional<std::vector<std::uint8_t>> receive(std::chrono::milliseconds timeout) const {
    pollfd ready{fd_, POLLIN, 0};
    const int wait = static_cast<int>(std::max<std::chrono::milliseconds::rep>(timeout.count(), 0));
    if (::poll(&ready, 1, wait) != 1) return std::nullopt;
    std::vector<std::uint8_t> bytes(65536);
    const ssize_t got = ::recv(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT);
    if (got < 0) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
  }

  // Announces participant `prefix` with `lease_seconds`, reachable at this socket, to
  // 127.0.0.1:`to`. Its own list: the library's always announces 100 s.
  bool announce(const types::GuidPrefix& prefix, std::int32_t lease_seconds, std::uint16_t to) {
    namespace pl = zorvane::builtin::parameter_list;
    using K = pl::ParameterValueKind;
    using P = pl::ParameterId;
    const types::Guid guid{prefix, builtin::data::kParticipantEntityId};
    std::vector<pl::Parameter> list{
        {pl::pid(P::PID_PROTOCOL_VERSION),
         pl::ParameterValue::make<K::ProtocolVersion>(types::kProtocolVersion)},
        {pl::pid(P::PID_VENDORID), pl::ParameterValue::make<K::VendorId>(types::kVendorId)},
        {pl::pid(P::PID_DOMAIN_ID), pl::ParameterValue::make<K::DomainId>(0)},
        {pl::pid(P::PID_PARTICIPANT_GUID), pl::ParameterValue::make<K::ParticipantGuid>(guid)},
        {pl::pid(P::PID_PARTICIPANT_LEASE_DURATION),
         pl::ParameterValue::make<K::ParticipantLeaseDuration>({lease_seconds, 0})},
        // The participant announcer and detector alone: no endpoint discovery with it.
        {pl::pid(P::PID_BUILTIN_ENDPOINT_SET),
         pl::ParameterValue::make<K::BuiltinEndpointSet>(0x3)},
        {pl::pid(P::PID_METATRAFFIC_UNICAST_LOCATOR),
         pl::ParameterValue::make<K::Locator>(locator())},
    };
    auto payload = pl::serialize_parameters(std::move(list), true);
    if (!payload) return false;
    messages::submessages::Data data;
    data.reader_id = builtin::data::kSpdpReaderId;
    data.writer_id = builtin::data::kSpdpWriterId;
    data.writer_sn = {0, ++sn_};
    data.serialized_payload = serialize::SharedBytes(std::move(*payload));
    messages::RtpsMessage message;
    message.guid_prefix = prefix;
    message.submessages.push_back(
        messages::Submessage::from_body(std::move(data), messages::submessages::kDataFlag));
    const auto bytes = message.write_to_vec();
    return bytes && send(*bytes, to);
  }

 private:
  int fd_;
  std::uint16_t port_ = 0;
  std::uint32_t sn_ = 0;
};

}  // namespace zorvane::rtps::dcps_bridge::bridge_testing
