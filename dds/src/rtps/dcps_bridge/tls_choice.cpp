#include "rtps/dcps_bridge/transport_builders.hpp"

namespace zorvane::rtps::dcps_bridge {

RtpsResult<SharedTlsConfig> tls_for_participant(
    common::TransportKind, const dcps::infrastructure::qos::DomainParticipantQos&) {
  return SharedTlsConfig{};
}

}  // namespace zorvane::rtps::dcps_bridge
