#include "rtps/logic/wlp_logic.hpp"

#include <utility>

namespace zorvane::rtps::logic {

WlpLogic::WlpLogic(const std::shared_ptr<entities::participant::RtpsParticipant>& participant,
                   std::shared_ptr<transport::TransportPlugin> transport)
    : participant_(participant), transport_(std::move(transport)) {}

RtpsResult<void> WlpLogic::assert_writer_liveliness(const types::Guid&) {
  // Filled by the liveliness of local writers.
  return {};
}

RtpsResult<void> WlpLogic::send_heartbeat(bool, bool, bool, const types::EntityId&,
                                          std::optional<types::GuidPrefix>) {
  // Filled by the liveliness of local writers (participant-message HEARTBEATs).
  return {};
}

RtpsResult<void> WlpLogic::send_liveliness_once(
    const common::builtin::topic::ParticipantMessageData&) {
  // Filled by the liveliness of local writers (participant messages).
  return {};
}

std::vector<entities::ports::LocalWriterLiveliness> WlpLogic::local_writers() const {
  // Filled by the liveliness of local writers (their registration).
  return {};
}

RtpsResult<void> WlpLogic::register_local_writer(
    const types::Guid&, const dcps::infrastructure::qos::LivelinessQosPolicy&) {
  // Filled by the liveliness of local writers.
  return {};
}

RtpsResult<void> WlpLogic::unregister_local_writer(const types::Guid&) {
  // Filled by the liveliness of local writers.
  return {};
}

RtpsResult<void> WlpLogic::unregister_monitored_writer(const types::Guid&) {
  // Filled by the liveliness of remote writers.
  return {};
}

}  // namespace zorvane::rtps::logic
