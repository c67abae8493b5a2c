/*
 * Forwards the bridge's endpoint calls to the free functions of endpoints.hpp, adding the bridge's
 * participant and the SEDP logic, which is looked up anew on each call so that an emptied slot
 * takes effect at the next one.
 */
#include <utility>

#include "rtps/dcps_bridge/dcps_bridge.hpp"
#include "rtps/entities/ports/protocol_logics.hpp"
#include "rtps/logic/sedp_logic.hpp"

namespace zorvane::rtps::dcps_bridge {

std::shared_ptr<logic::SedpLogic> DcpsBridge::endpoint_sedp_logic() const {
  // The slot holds the port interface while the endpoint functions take the concrete class, hence
  // the cast. It gives null for an empty slot and also for a logic of some other class; a non-null
  // result shares ownership, so the logic stays alive until the call is over.
  return std::dynamic_pointer_cast<logic::SedpLogic>(sedp_logic_);
}

RtpsResult<std::shared_ptr<entities::writer::RtpsWriter>> DcpsBridge::create_writer(
    zorvane::builtin::topic::PublicationBuiltinTopicData& data,
    std::shared_ptr<const entities::endpoint::StatusCallback> status_listener) {
  // `data` goes on as the caller's own object, not as a copy, so whatever the callee writes into
  // it is seen by the caller.
  return create_rtps_writer(participant_, endpoint_sedp_logic(), data, std::move(status_listener));
}

RtpsResult<std::shared_ptr<entities::reader::RtpsReader>> DcpsBridge::create_reader(
    zorvane::builtin::topic::SubscriptionBuiltinTopicData& data,
    const infrastructure::qos::DataReaderQos& qos,
    std::shared_ptr<const entities::endpoint::ReaderEvents> events,
    std::shared_ptr<const entities::endpoint::StatusCallback> status_listener,
    std::weak_ptr<entities::history::DataReaderHistoryCell> history,
    std::optional<zorvane::builtin::parameter_list::ContentFilterProperty> content_filter) {
  return create_rtps_reader(participant_, endpoint_sedp_logic(), data, qos, std::move(events),
                            std::move(status_listener), std::move(history),
                            std::move(content_filter));
}

RtpsResult<void> DcpsBridge::announce_writer(
    const std::shared_ptr<entities::writer::RtpsWriter>& writer,
    zorvane::builtin::topic::PublicationBuiltinTopicData data) {
  return announce_rtps_writer(participant_, endpoint_sedp_logic(), writer, std::move(data));
}

RtpsResult<void> DcpsBridge::announce_reader(
    const std::shared_ptr<entities::reader::RtpsReader>& reader,
    builtin::data::DiscoveredReaderData data) {
  return announce_rtps_reader(participant_, endpoint_sedp_logic(), reader, std::move(data));
}

}  // namespace zorvane::rtps::dcps_bridge
