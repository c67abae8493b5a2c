/*
 * Sets up the reliable writer's fixed timings and shared heartbeat state, reports those timings in
 * RTPS form, and asserts liveliness through the participant. The matched-reader list and the two
 * heartbeat marks are created here behind shared pointers, and both marks start false, so
 * construction alone starts no heartbeat.
 */
#include "rtps/entities/writer/stateful_writer.hpp"

#include <utility>

#include "rtps/entities/endpoint/duration_conversion.hpp"
#include "rtps/entities/ports/wlp_logic.hpp"
#include "rtps/entities/writer/stateful_writer_internal.hpp"

namespace zorvane::rtps::entities::writer {

using zorvane::builtin::topic::PublicationBuiltinTopicData;

// `std::move` here is only a cast; the attributes are really moved in the private constructor's
// base initializer, after its by-value `timings` parameter has been filled. The order in which the
// two arguments are evaluated therefore does not matter.
StatefulWriter::StatefulWriter(WriterAttributes attributes)
    : StatefulWriter(attributes.publication_data.writer_reliability_extension,
                     std::move(attributes)) {}

// The timings are copied before the attributes move into the base.
StatefulWriter::StatefulWriter(ReliabilityExtension timings, WriterAttributes&& attributes)
    : WriterBase(kStatefulWriterComponent, std::move(attributes)),
      heartbeat_timer_key_(utils::timer::TimerKey::entity(kPeriodicHeartbeatTimer, entity_id())),
      matched_readers_(std::make_shared<common::Mutexed<std::vector<ReaderProxy>>>()),
      heartbeat_active_(std::make_shared<std::atomic<bool>>(false)),
      heartbeat_armed_(std::make_shared<std::atomic<bool>>(false)),
      heartbeat_period_(timings.heartbeat_period),
      initial_heartbeat_delay_(timings.initial_heartbeat_delay),
      nack_suppression_duration_(timings.nack_suppression_duration),
      nack_response_delay_(timings.nack_response_delay),
      disable_piggyback_heartbeat_(timings.disable_piggyback_heartbeat),
      push_mode_(timings.push_mode) {}

std::string StatefulWriter::debug_string() const {
  return "StatefulWriter: " + types::debug_string(guid());
}

types::RtpsDuration StatefulWriter::heartbeat_period() const {
  return endpoint::to_rtps_duration(heartbeat_period_);
}

types::RtpsDuration StatefulWriter::nack_response_delay() const {
  return endpoint::to_rtps_duration(nack_response_delay_);
}

types::RtpsDuration StatefulWriter::nack_suppression_duration() const {
  return endpoint::to_rtps_duration(nack_suppression_duration_);
}

// The participant's services are fetched anew on each call, and the result is false when they or
// the liveliness logic are not there. The local assertion comes first, and no message is sent if
// it fails.
bool StatefulWriter::assert_liveliness() {
  auto services = owner();
  if (!services) return false;
  auto wlp = services->wlp_logic();
  if (!wlp) return false;
  if (!wlp->assert_writer_liveliness(guid())) return false;
  return wlp->send_heartbeat(true, true, true, entity_id(), std::nullopt).has_value();
}

}  // namespace zorvane::rtps::entities::writer
