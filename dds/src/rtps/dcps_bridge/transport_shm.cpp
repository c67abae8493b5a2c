#include "rtps/dcps_bridge/transport_builders.hpp"

namespace zorvane::rtps::dcps_bridge {

TransportResult build_shm_transport(const transport::socket::NetworkContext&,
                                    const dcps::infrastructure::qos::DomainParticipantQos&) {
  return transport::io_fail(transport::IoErrorKind::Unsupported,
                            "the shared-memory transport is not available yet");
}

}  // namespace zorvane::rtps::dcps_bridge
