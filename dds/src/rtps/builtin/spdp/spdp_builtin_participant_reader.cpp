/*
 * Answers the reader interface for the SPDP detector from values fixed at construction. Listener
 * and notification calls have empty bodies, and the QoS and matching calls return fixed answers.
 * The exception is set_datareader_cache, which hands a history to the shared reader cache under
 * that cache's lock; debug_string takes the same lock to read the owner id.
 */
#include "rtps/builtin/spdp/spdp_builtin_participant_reader.hpp"

#include <fmt/format.h>

#include <utility>

namespace zorvane::rtps::builtin::spdp {
namespace {

// One helper for get_qos and matched_publication_data, so both refuse with the same code and text.
RtpsError unsupported() { return RtpsError(RtpsErrorCode::Unknown, "UnSupported"); }

std::string_view reliability_name(entities::endpoint::ReliabilityKind kind) {
  return kind == entities::endpoint::ReliabilityKind::Reliable ? "Reliable" : "BestEffort";
}

// An empty list gives "[]"; two entries give "[a, b]", the separator going before each entry but
// the first.
std::string locators_text(const std::vector<types::Locator>& locators) {
  std::string text = "[";
  for (std::size_t i = 0; i < locators.size(); ++i) {
    if (i > 0) text += ", ";
    text += types::debug_string(locators[i]);
  }
  return text + "]";
}

// Doubled braces print as single ones. The fraction is shown raw, without conversion: {2, 0} reads
// "RtpsDuration { seconds: 2, fraction: 0 }".
std::string duration_text(const types::RtpsDuration& duration) {
  return fmt::format("RtpsDuration {{ seconds: {}, fraction: {} }}", duration.seconds,
                     duration.fraction);
}

}  // namespace

// The attributes come by value, so the locator lists are moved, not copied again. The cache must
// not be null: debug_string and set_datareader_cache dereference it without a check.
SPDPBuiltinParticipantReader::SPDPBuiltinParticipantReader(
    Attributes attributes, std::shared_ptr<entities::history::ReaderHistoryCacheCell> reader_cache)
    : guid_(attributes.guid),
      topic_kind_(attributes.topic_kind),
      reliability_level_(attributes.reliability_level),
      unicast_locator_list_(std::move(attributes.unicast_locator_list)),
      multicast_locator_list_(std::move(attributes.multicast_locator_list)),
      expects_inline_qos_(attributes.expects_inline_qos),
      heartbeat_response_delay_(attributes.heartbeat_response_delay),
      heartbeat_suppression_duration_(attributes.heartbeat_suppression_duration),
      nack_frag_response_delay_(attributes.nack_frag_response_delay),
      nack_frag_retry_delay_(attributes.nack_frag_retry_delay),
      nack_frag_max_retries_(attributes.nack_frag_max_retries),
      reader_cache_(std::move(reader_cache)) {}

// The detector reports nothing to anybody: what it is given is released on return.
void SPDPBuiltinParticipantReader::set_listener(
    std::shared_ptr<const entities::endpoint::StatusCallback>) {}
void SPDPBuiltinParticipantReader::notify_status(std::uint32_t,
                                                 entities::endpoint::StatusSnapshot) {}
void SPDPBuiltinParticipantReader::set_change_listener(
    std::shared_ptr<const entities::endpoint::ChangeCallback>) {}
// The change is dropped here and is not put into reader_cache_.
void SPDPBuiltinParticipantReader::notify_new_change(entities::history::SharedCacheChange) {}

entities::endpoint::StatusListenerCell SPDPBuiltinParticipantReader::status_listener() const {
  return entities::endpoint::make_listener_cell<entities::endpoint::StatusCallback>();
}

std::string SPDPBuiltinParticipantReader::debug_string() const {
  // The temporary from lock() lives until the whole return expression ends, so the cache stays
  // locked while the text is formatted. The endpoint_id shown is the GUID's entity id, not a
  // separate field.
  return fmt::format(
      "SPDPBuiltinParticipantReader {{ guid: {}, topic_kind: {}, reliability_level: {}, "
      "unicast_locator_list: {}, multicast_locator_list: {}, endpoint_id: {}, "
      "expects_inline_qos: {}, heartbeat_response_delay: {}, heartbeat_suppression_duration: {}, "
      "nack_frag_response_delay: {}, nack_frag_retry_delay: {}, nack_frag_max_retries: {}, "
      "reader_cache: ReaderHistoryCache {{ owner_id: {} }}, in_flight_callbacks: {} }}",
      types::debug_string(guid_), types::debug_string(topic_kind_),
      reliability_name(reliability_level_), locators_text(unicast_locator_list_),
      locators_text(multicast_locator_list_), types::debug_string(guid_.entity_id),
      expects_inline_qos_, duration_text(heartbeat_response_delay_),
      duration_text(heartbeat_suppression_duration_), duration_text(nack_frag_response_delay_),
      duration_text(nack_frag_retry_delay_), nack_frag_max_retries_,
      types::debug_string(reader_cache_->lock()->owner_id()), in_flight_callbacks_.load());
}

RtpsResult<void> SPDPBuiltinParticipantReader::set_datareader_cache(
    std::weak_ptr<entities::history::DataReaderHistoryCell> history) {
  // The lock is held for this statement only. Whether the history is still alive is not checked
  // here.
  reader_cache_->lock()->set_datareader_cache(std::move(history));
  return {};
}

RtpsResult<void> SPDPBuiltinParticipantReader::set_qos(const infrastructure::qos::DataReaderQos&) {
  return {};
}

RtpsResult<infrastructure::qos::DataReaderQos> SPDPBuiltinParticipantReader::get_qos() const {
  return tl::unexpected(unsupported());
}

RtpsResult<zorvane::builtin::topic::PublicationBuiltinTopicData>
SPDPBuiltinParticipantReader::matched_publication_data(const types::Guid&) const {
  return tl::unexpected(unsupported());
}

// Answers false as a success, not the unsupported() error, so removing a writer from this reader
// does not count as a failure.
RtpsResult<bool> SPDPBuiltinParticipantReader::matched_writer_remove(const types::Guid&) {
  return false;
}

}  // namespace zorvane::rtps::builtin::spdp
