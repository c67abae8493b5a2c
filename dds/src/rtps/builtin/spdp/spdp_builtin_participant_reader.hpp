#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtps/entities/reader/rtps_reader.hpp"

namespace zorvane::rtps::builtin::spdp {

// The participant's SPDP detector (entity id 00 01 00 c7) seen as an RTPS reader, so that the
// builtin endpoint set, endpoint lookups and the builtin DCPSParticipant reader can treat it
// like any other. SPDP messages are read by the SPDP logic, not through this object: its
// protocol operations do nothing, it matches no writer and never calls a listener (a listener
// given to it is released at once).
//
// Fixed after creation apart from the reader cache (its own lock) and the processing counter
// (atomic); safe to call from any thread.
class SPDPBuiltinParticipantReader : public entities::reader::RtpsReader {
 public:
  // What the reader answers as it was made, filled with designated initializers. The entity id
  // is the GUID's.
  struct Attributes {
    types::Guid guid{};
    types::TopicKind topic_kind = types::TopicKind::WithKey;
    entities::endpoint::ReliabilityKind reliability_level =
        entities::endpoint::ReliabilityKind::BestEffort;
    std::vector<types::Locator> unicast_locator_list{};
    std::vector<types::Locator> multicast_locator_list{};
    bool expects_inline_qos = false;
    types::RtpsDuration heartbeat_response_delay{};
    types::RtpsDuration heartbeat_suppression_duration{};
    types::RtpsDuration nack_frag_response_delay{};
    types::RtpsDuration nack_frag_retry_delay{};
    std::uint32_t nack_frag_max_retries = 0;
  };

  // `reader_cache` is the cache the builtin DCPSParticipant reader's history is plugged into.
  SPDPBuiltinParticipantReader(
      Attributes attributes,
      std::shared_ptr<entities::history::ReaderHistoryCacheCell> reader_cache);

  // RtpsEndpoint
  types::Guid guid() const override { return guid_; }
  void set_listener(std::shared_ptr<const entities::endpoint::StatusCallback> listener) override;
  void notify_status(std::uint32_t kind, entities::endpoint::StatusSnapshot status) override;
  void set_change_listener(
      std::shared_ptr<const entities::endpoint::ChangeCallback> listener) override;
  // A new, empty cell on every call.
  entities::endpoint::StatusListenerCell status_listener() const override;
  types::TopicKind topic_kind() const override { return topic_kind_; }
  entities::endpoint::ReliabilityKind reliability_level() const override {
    return reliability_level_;
  }
  std::vector<types::Locator> unicast_locator_list() const override {
    return unicast_locator_list_;
  }
  std::vector<types::Locator> multicast_locator_list() const override {
    return multicast_locator_list_;
  }
  types::EntityId entity_id() const override { return guid_.entity_id; }

  // RtpsReader
  // "SPDPBuiltinParticipantReader { guid: ..., ..., in_flight_callbacks: N }".
  std::string debug_string() const override;
  bool announced_by_discovery() const override { return false; }
  std::shared_ptr<entities::history::ReaderHistoryCacheCell> reader_cache() const override {
    return reader_cache_;
  }
  // Always empty: SPDP data does not pass through this reader.
  std::vector<entities::history::SharedCacheChange> changes() const override { return {}; }
  bool expects_inline_qos() const override { return expects_inline_qos_; }
  // The stored values, as given.
  types::RtpsDuration heartbeat_response_delay() const override {
    return heartbeat_response_delay_;
  }
  types::RtpsDuration heartbeat_suppression_duration() const override {
    return heartbeat_suppression_duration_;
  }
  types::RtpsDuration nack_frag_response_delay() const override {
    return nack_frag_response_delay_;
  }
  types::RtpsDuration nack_frag_retry_delay() const override { return nack_frag_retry_delay_; }
  std::uint32_t nack_frag_max_retries() const override { return nack_frag_max_retries_; }
  bool has_matched_writer(const types::Guid&) const override { return false; }
  std::vector<types::Guid> matched_writer_guids() const override { return {}; }
  void notify_new_change(entities::history::SharedCacheChange change) override;
  void begin_processing() override { in_flight_callbacks_.fetch_add(1); }
  void end_processing() override { in_flight_callbacks_.fetch_sub(1); }
  std::uint64_t processing_count() const override { return in_flight_callbacks_.load(); }
  RtpsResult<void> set_datareader_cache(
      std::weak_ptr<entities::history::DataReaderHistoryCell> history) override;
  // The QoS is not kept; success.
  RtpsResult<void> set_qos(const infrastructure::qos::DataReaderQos& qos) override;
  // Code 999 (Unknown) "UnSupported".
  RtpsResult<infrastructure::qos::DataReaderQos> get_qos() const override;
  // Code 999 (Unknown) "UnSupported", for any writer.
  RtpsResult<zorvane::builtin::topic::PublicationBuiltinTopicData> matched_publication_data(
      const types::Guid& writer) const override;
  // None: the reader matches no writers.
  std::optional<entities::reader::WriterDeliveryTerms> matched_writer_delivery_terms(
      const types::Guid&) const override {
    return std::nullopt;
  }
  // Success, nothing removed (false).
  RtpsResult<bool> matched_writer_remove(const types::Guid& writer) override;

 private:
  types::Guid guid_;
  types::TopicKind topic_kind_;
  entities::endpoint::ReliabilityKind reliability_level_;
  std::vector<types::Locator> unicast_locator_list_;
  std::vector<types::Locator> multicast_locator_list_;
  bool expects_inline_qos_;
  types::RtpsDuration heartbeat_response_delay_;
  types::RtpsDuration heartbeat_suppression_duration_;
  types::RtpsDuration nack_frag_response_delay_;
  types::RtpsDuration nack_frag_retry_delay_;
  std::uint32_t nack_frag_max_retries_;
  std::shared_ptr<entities::history::ReaderHistoryCacheCell> reader_cache_;
  std::atomic<std::uint64_t> in_flight_callbacks_{0};
};

}  // namespace zorvane::rtps::builtin::spdp
