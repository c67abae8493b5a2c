#include "rtps/entities/reader/stateful_reader.hpp"

#include <utility>

namespace zorvane::rtps::entities::reader {
namespace {

std::size_t held_limit_of(const infrastructure::qos::DataReaderQos& qos) {
  const std::int32_t max_samples = qos.resource_limits.max_samples;
  return max_samples > 0 ? static_cast<std::size_t>(max_samples) : WriterProxy::kDefaultHeldLimit;
}

}  // namespace

StatefulReader::StatefulReader(ReaderAttributes attributes)
    // A copy for the base: the timings below still read the QoS.
    : MatchingReader("stateful_reader", "StatefulReader", attributes),
      heartbeat_response_delay_(
          attributes.qos.reader_reliability_extension.heartbeat_response_delay),
      heartbeat_suppression_duration_(
          attributes.qos.reader_reliability_extension.heartbeat_suppression_duration),
      preemptive_acknack_delay_(
          attributes.qos.reader_reliability_extension.preemptive_acknack_delay),
      nack_frag_response_delay_(
          attributes.qos.reader_reliability_extension.nack_frag_response_delay),
      nack_frag_retry_delay_(attributes.qos.reader_reliability_extension.nack_frag_retry_delay),
      nack_frag_max_retries_(attributes.qos.reader_reliability_extension.nack_frag_max_retries),
      held_limit_(held_limit_of(attributes.qos)) {}

types::RtpsDuration StatefulReader::heartbeat_response_delay() const {
  return endpoint::to_rtps_duration(heartbeat_response_delay_);
}
types::RtpsDuration StatefulReader::heartbeat_suppression_duration() const {
  return endpoint::to_rtps_duration(heartbeat_suppression_duration_);
}
types::RtpsDuration StatefulReader::nack_frag_response_delay() const {
  return endpoint::to_rtps_duration(nack_frag_response_delay_);
}
types::RtpsDuration StatefulReader::nack_frag_retry_delay() const {
  return endpoint::to_rtps_duration(nack_frag_retry_delay_);
}

// Matching: the proxy of a newly matched writer is bound to the reader before it is listed.
bool StatefulReader::matched_writer_add(WriterProxy proxy) {
  proxy.set_held_limit(held_limit_);
  // Lost samples are the reader's to report, whoever built the proxy.
  proxy.adopt_status_listener(status_listener());
  return MatchingReader::matched_writer_add(std::move(proxy));
}

}  // namespace zorvane::rtps::entities::reader
