#include "rtps/entities/writer/stateful_writer.hpp"

#include <utility>

#include "dcps/infrastructure/qos/liveliness.hpp"
#include "rtps/common/duration_conversion.hpp"
#include "rtps/entities/history/writer_history_cache.hpp"
#include "rtps/entities/writer/stateful_writer_internal.hpp"
#include "rtps/logic/sending_handler.hpp"
#include "utils/notify/guarded_invocation.hpp"

namespace zorvane::rtps::entities::writer {

using zorvane::common::builtin::topic::PublicationBuiltinTopicData;
using zorvane::common::builtin::topic::SubscriptionBuiltinTopicData;

StatefulWriter::StatefulWriter(const common::Guid& guid,
                               std::vector<common::Locator> unicast_locator_list,
                               std::vector<common::Locator> multicast_locator_list,
                               endpoint::ReliabilityKind reliability_level,
                               common::TopicKind topic_kind, const common::EntityId& entity_id,
                               std::int32_t fragment_size,
                               std::shared_ptr<const endpoint::StatusCallback> status_listener,
                               PublicationBuiltinTopicData publication_data,
                               std::weak_ptr<history::WriterHistoryOwner> owner)
    : unicast_locator_list_(std::move(unicast_locator_list)),
      multicast_locator_list_(std::move(multicast_locator_list)),
      heartbeat_timer_key_(utils::timer::TimerKey::entity(kPeriodicHeartbeatTimer, entity_id)),
      matched_readers_(std::make_shared<zorvane::common::Mutexed<std::vector<ReaderProxy>>>()),
      writer_cache_(std::make_shared<zorvane::common::Mutexed<history::WriterHistoryCache>>(
          std::move(owner), entity_id)),
      status_listener_(endpoint::make_listener_cell<endpoint::StatusCallback>()),
      publication_data_(publication_data),
      heartbeat_active_(std::make_shared<std::atomic<bool>>(false)),
      guid_(guid),
      heartbeat_period_(publication_data.writer_reliability_extension.heartbeat_period),
      initial_heartbeat_delay_(
          publication_data.writer_reliability_extension.initial_heartbeat_delay),
      nack_suppression_duration_(
          publication_data.writer_reliability_extension.nack_suppression_duration),
      nack_response_delay_(publication_data.writer_reliability_extension.nack_response_delay),
      disable_piggyback_heartbeat_(
          publication_data.writer_reliability_extension.disable_piggyback_heartbeat),
      push_mode_(publication_data.writer_reliability_extension.push_mode),
      entity_id_(entity_id),
      fragment_size_(fragment_size),
      topic_kind_(topic_kind),
      reliability_level_(reliability_level) {
  *status_listener_->lock() = std::move(status_listener);
}

void StatefulWriter::set_listener(std::shared_ptr<const endpoint::StatusCallback> listener) {
  std::shared_ptr<const endpoint::StatusCallback> old;
  {
    auto cell = status_listener_->lock();
    old = std::exchange(*cell, std::move(listener));
  }
  // `old` goes here, outside the lock: releasing it may run the entity's destructor.
}

void StatefulWriter::notify_status(std::uint32_t kind, endpoint::StatusSnapshot status) {
  auto listener = endpoint::listener_of(status_listener_);
  if (!listener) return;
  utils::notify::call_listener_guarded(kStatefulWriterComponent,
                                       [&] { (*listener)(kind, std::move(status)); });
}

void StatefulWriter::set_change_listener(std::shared_ptr<const endpoint::ChangeCallback>) {}

endpoint::StatusListenerCell StatefulWriter::status_listener() const {
  return endpoint::make_listener_cell<endpoint::StatusCallback>();
}

std::vector<common::Locator> StatefulWriter::unicast_locator_list() const {
  return unicast_locator_list_;
}

std::vector<common::Locator> StatefulWriter::multicast_locator_list() const {
  return multicast_locator_list_;
}

std::string StatefulWriter::debug_string() const {
  return "StatefulWriter: " + common::debug_string(guid_);
}

common::RtpsDuration StatefulWriter::heartbeat_period() const {
  return common::to_rtps_duration(heartbeat_period_);
}

common::RtpsDuration StatefulWriter::nack_response_delay() const {
  return common::to_rtps_duration(nack_response_delay_);
}

common::RtpsDuration StatefulWriter::nack_suppression_duration() const {
  return common::to_rtps_duration(nack_suppression_duration_);
}

RtpsResult<dcps::infrastructure::qos::LivelinessQosPolicy> StatefulWriter::liveliness_qos() const {
  return publication_data_.lock()->liveliness;
}

RtpsResult<PublicationBuiltinTopicData> StatefulWriter::publication_data() const {
  return *publication_data_.lock();
}

RtpsResult<void> StatefulWriter::set_publication_data(PublicationBuiltinTopicData data) {
  *publication_data_.lock() = std::move(data);
  return {};
}

bool StatefulWriter::assert_liveliness() {
  auto handler = logic::lookup_sending_handler(logic::participant_guid(guid_.prefix));
  if (!handler) return false;
  auto wlp = handler->wlp_logic();
  if (!wlp) return false;
  if (!wlp->assert_writer_liveliness(guid_)) return false;
  return wlp->send_heartbeat(entity_id_).has_value();
}

}  // namespace zorvane::rtps::entities::writer
