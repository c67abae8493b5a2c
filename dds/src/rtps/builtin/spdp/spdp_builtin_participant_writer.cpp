/*
 * Holds the SPDP announcer's fixed settings and the changing list of remote detectors it announces
 * to. Records enter through add_reader_proxy and leave by participant prefix; reader_proxies hands
 * out a copy. Those three methods share one lock, while everything else reads constant fields or
 * does nothing.
 */
#include "rtps/builtin/spdp/spdp_builtin_participant_writer.hpp"

#include <utility>

#include "rtps/builtin/data/spdp_discovered_participant_data.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"

namespace zorvane::rtps::builtin::spdp {

namespace endpoint = entities::endpoint;
using entities::writer::ReaderLocator;

SPDPBuiltinParticipantWriter::SPDPBuiltinParticipantWriter(
    const types::Guid& guid, std::vector<types::Locator> unicast_locator_list,
    std::vector<types::Locator> multicast_locator_list,
    entities::writer::SharedWriterCache writer_cache, types::TopicKind topic_kind,
    endpoint::ReliabilityKind reliability_level, std::int32_t data_max_size_serialized,
    types::RtpsDuration nack_response_delay, types::RtpsDuration resend_period)
    : guid_(guid),
      unicast_locator_list_(std::move(unicast_locator_list)),
      multicast_locator_list_(std::move(multicast_locator_list)),
      writer_cache_(std::move(writer_cache)),
      topic_kind_(topic_kind),
      reliability_level_(reliability_level),
      data_max_size_serialized_(data_max_size_serialized),
      nack_response_delay_(nack_response_delay),
      resend_period_(resend_period) {}

std::shared_ptr<SPDPBuiltinParticipantWriter> SPDPBuiltinParticipantWriter::for_participant(
    const types::GuidPrefix& prefix) {
  // The empty weak pointer is the missing owner: locking it yields null. The cache gets the same
  // entity id as the GUID built below, and the two have to agree.
  auto cache = std::make_shared<common::Mutexed<entities::writer::WriterHistoryCache>>(
      std::weak_ptr<entities::writer::WriterHistoryOwner>{}, data::kSpdpWriterId);
  return std::make_shared<SPDPBuiltinParticipantWriter>(
      types::Guid{prefix, data::kSpdpWriterId}, std::vector<types::Locator>{},
      std::vector<types::Locator>{}, std::move(cache), types::TopicKind::WithKey,
      endpoint::ReliabilityKind::BestEffort, 1024, types::RtpsDuration{0, 200000000},
      types::RtpsDuration{2, 0});
}

void SPDPBuiltinParticipantWriter::set_listener(std::shared_ptr<const endpoint::StatusCallback>) {}

void SPDPBuiltinParticipantWriter::notify_status(std::uint32_t, endpoint::StatusSnapshot) {}

void SPDPBuiltinParticipantWriter::set_change_listener(
    std::shared_ptr<const endpoint::ChangeCallback>) {}

endpoint::StatusListenerCell SPDPBuiltinParticipantWriter::status_listener() const {
  return endpoint::make_listener_cell<endpoint::StatusCallback>();
}

std::vector<types::Locator> SPDPBuiltinParticipantWriter::unicast_locator_list() const {
  return unicast_locator_list_;
}

std::vector<types::Locator> SPDPBuiltinParticipantWriter::multicast_locator_list() const {
  return multicast_locator_list_;
}

std::vector<ReaderLocator> SPDPBuiltinParticipantWriter::reader_proxies() const {
  // The result is copied before the temporary lock guard is destroyed, so the caller's copy is
  // unaffected by later adds and removals.
  return *reader_proxies_.lock();
}

void SPDPBuiltinParticipantWriter::add_reader_proxy(ReaderLocator proxy) {
  reader_proxies_.lock()->push_back(std::move(proxy));
}

std::size_t SPDPBuiltinParticipantWriter::remove_reader_proxies(const types::GuidPrefix& prefix) {
  // The guard lasts for the whole erase, so an add from another thread falls entirely before or
  // after it. Only the prefix is compared: a participant listed with two locators has two records,
  // both are dropped, and the answer is 2. An unknown prefix gives 0.
  return std::erase_if(*reader_proxies_.lock(), [&](const ReaderLocator& proxy) {
    return proxy.remote_reader_guid.prefix == prefix;
  });
}

}  // namespace zorvane::rtps::builtin::spdp
