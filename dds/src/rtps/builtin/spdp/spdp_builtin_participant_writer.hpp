#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/mutexed.hpp"
#include "rtps/entities/endpoint/rtps_endpoint.hpp"
#include "rtps/entities/writer/reader_locator.hpp"
#include "rtps/entities/writer/rtps_writer.hpp"
#include "types/guid_prefix.hpp"
#include "types/rtps_time.hpp"

namespace zorvane::rtps::builtin::spdp {

// A participant's SPDP announcer (entity id 00 01 00 c2). It runs no protocol of its own: the
// SPDP logic builds the announcements and sends them to the remote detectors this writer
// lists, one record per remote detector and locator. It answers the endpoint operations so
// that lookups can treat it like any other endpoint; it reports no status.
//
// Thread-safe: the list has its own lock and is handed out as a copy, so sending never
// holds it. The other fields are fixed at creation.
class SPDPBuiltinParticipantWriter : public entities::endpoint::RtpsEndpoint {
 public:
  SPDPBuiltinParticipantWriter(
      const types::Guid& guid, std::vector<types::Locator> unicast_locator_list,
      std::vector<types::Locator> multicast_locator_list,
      entities::writer::SharedWriterCache writer_cache, types::TopicKind topic_kind,
      entities::endpoint::ReliabilityKind reliability_level, std::int32_t data_max_size_serialized,
      types::RtpsDuration nack_response_delay, types::RtpsDuration resend_period);

  // The announcer of the participant `prefix` as its builtin endpoints are created: no
  // locators, an empty history with no owner, keyed, best effort, announcing every 2 s.
  static std::shared_ptr<SPDPBuiltinParticipantWriter> for_participant(
      const types::GuidPrefix& prefix);

  // RtpsEndpoint: listeners given are released at once and nothing is ever reported.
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
  std::vector<types::Locator> unicast_locator_list() const override;
  std::vector<types::Locator> multicast_locator_list() const override;
  types::EntityId entity_id() const override { return guid_.entity_id; }

  // The remote detectors, a copy taken under the list's lock.
  std::vector<entities::writer::ReaderLocator> reader_proxies() const;
  // Appends `proxy`; the list is not searched, so adding a record again lists it twice.
  void add_reader_proxy(entities::writer::ReaderLocator proxy);
  // Drops every record whose remote reader belongs to participant `prefix`, the others keeping
  // their order; answers how many were dropped.
  std::size_t remove_reader_proxies(const types::GuidPrefix& prefix);

  const entities::writer::SharedWriterCache& writer_cache() const { return writer_cache_; }
  // How often the participant is announced.
  types::RtpsDuration resend_period() const { return resend_period_; }
  // Kept as created; nothing reads these yet.
  types::RtpsDuration nack_response_delay() const { return nack_response_delay_; }
  std::int32_t data_max_size_serialized() const { return data_max_size_serialized_; }

 private:
  const types::Guid guid_;
  const std::vector<types::Locator> unicast_locator_list_;
  const std::vector<types::Locator> multicast_locator_list_;
  const entities::writer::SharedWriterCache writer_cache_;
  const types::TopicKind topic_kind_;
  const entities::endpoint::ReliabilityKind reliability_level_;
  const std::int32_t data_max_size_serialized_;
  const types::RtpsDuration nack_response_delay_;
  const types::RtpsDuration resend_period_;
  mutable common::Mutexed<std::vector<entities::writer::ReaderLocator>> reader_proxies_;
};

}  // namespace zorvane::rtps::builtin::spdp
