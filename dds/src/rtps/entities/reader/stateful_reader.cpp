#include "rtps/entities/reader/stateful_reader.hpp"

#include <utility>

#include "dcps/infrastructure/status_kind.hpp"
#include "utils/notify/guarded_invocation.hpp"

namespace zorvane::rtps::entities::reader {
namespace {

constexpr std::string_view kComponent = "stateful_reader";

template <class T>
std::shared_ptr<zorvane::common::Mutexed<T>> cell_of(T value) {
  return std::make_shared<zorvane::common::Mutexed<T>>(std::move(value));
}

template <class Callback>
endpoint::ListenerCell<Callback> listener_cell_with(std::shared_ptr<const Callback> callback) {
  auto cell = endpoint::make_listener_cell<Callback>();
  *cell->lock() = std::move(callback);
  return cell;
}

std::size_t held_limit_of(const dcps::infrastructure::DataReaderQos& qos) {
  const std::int32_t max_samples = qos.resource_limits.max_samples;
  return max_samples > 0 ? static_cast<std::size_t>(max_samples) : WriterProxy::kDefaultHeldLimit;
}

}  // namespace

StatefulReader::StatefulReader(common::Guid guid, common::TopicKind topic_kind,
                               endpoint::ReliabilityKind reliability_level,
                               std::vector<common::Locator> unicast_locator_list,
                               std::vector<common::Locator> multicast_locator_list,
                               common::EntityId entity_id, bool expects_inline_qos,
                               std::shared_ptr<const endpoint::ChangeCallback> change_listener,
                               std::shared_ptr<const endpoint::StatusCallback> status_listener,
                               dcps::infrastructure::DataReaderQos qos)
    : unicast_locator_list_(std::move(unicast_locator_list)),
      multicast_locator_list_(std::move(multicast_locator_list)),
      reader_cache_(std::make_shared<history::ReaderHistoryCacheCell>(entity_id)),
      matched_writers_(cell_of(std::vector<WriterProxy>{})),
      change_listener_(listener_cell_with(std::move(change_listener))),
      status_listener_(listener_cell_with(std::move(status_listener))),
      subscription_matched_status_(cell_of(dcps::infrastructure::SubscriptionMatchedStatus{})),
      requested_incompatible_qos_status_(
          cell_of(dcps::infrastructure::RequestedIncompatibleQosStatus{})),
      requested_incompatible_type_status_(
          cell_of(dcps::infrastructure::RequestedIncompatibleTypeStatus{})),
      guid_(guid),
      entity_id_(entity_id),
      heartbeat_response_delay_(qos.reader_reliability_extension.heartbeat_response_delay),
      heartbeat_suppression_duration_(
          qos.reader_reliability_extension.heartbeat_suppression_duration),
      preemptive_acknack_delay_(qos.reader_reliability_extension.preemptive_acknack_delay),
      nack_frag_response_delay_(qos.reader_reliability_extension.nack_frag_response_delay),
      nack_frag_retry_delay_(qos.reader_reliability_extension.nack_frag_retry_delay),
      nack_frag_max_retries_(qos.reader_reliability_extension.nack_frag_max_retries),
      topic_kind_(topic_kind),
      reliability_level_(reliability_level),
      expects_inline_qos_(expects_inline_qos),
      held_limit_(held_limit_of(qos)) {
  qos_ = cell_of(std::move(qos));
}

void StatefulReader::set_listener(std::shared_ptr<const endpoint::StatusCallback> listener) {
  auto previous = std::exchange(*status_listener_->lock(), std::move(listener));
  // `previous` is released here, outside the cell's lock.
}

void StatefulReader::set_change_listener(std::shared_ptr<const endpoint::ChangeCallback> listener) {
  auto previous = std::exchange(*change_listener_->lock(), std::move(listener));
}

void StatefulReader::notify_status(std::uint32_t kind, endpoint::StatusSnapshot status) {
  auto listener = endpoint::listener_of(status_listener_);
  if (!listener) return;
  utils::notify::call_listener_guarded(kComponent, [&] { (*listener)(kind, std::move(status)); });
}

void StatefulReader::notify_new_change(history::SharedCacheChange change) {
  notify_status(dcps::infrastructure::StatusKind::DATA_AVAILABLE.to_bits(), nullptr);
  auto listener = endpoint::listener_of(change_listener_);
  if (!listener) return;
  utils::notify::call_listener_guarded(kComponent, [&] { (*listener)(std::move(change)); });
}

std::string StatefulReader::debug_string() const {
  return "StatefulReader: " + common::debug_string(guid_);
}

std::vector<history::SharedCacheChange> StatefulReader::changes() const {
  auto cache = reader_cache_->lock();
  return {cache->changes().begin(), cache->changes().end()};
}

common::RtpsDuration StatefulReader::heartbeat_response_delay() const {
  return common::to_rtps_duration(heartbeat_response_delay_);
}
common::RtpsDuration StatefulReader::heartbeat_suppression_duration() const {
  return common::to_rtps_duration(heartbeat_suppression_duration_);
}
common::RtpsDuration StatefulReader::nack_frag_response_delay() const {
  return common::to_rtps_duration(nack_frag_response_delay_);
}
common::RtpsDuration StatefulReader::nack_frag_retry_delay() const {
  return common::to_rtps_duration(nack_frag_retry_delay_);
}

RtpsResult<void> StatefulReader::set_datareader_cache(
    std::weak_ptr<history::DataReaderHistoryCell> history) {
  reader_cache_->lock()->set_datareader_cache(std::move(history));
  return {};
}

RtpsResult<void> StatefulReader::set_qos(const dcps::infrastructure::DataReaderQos& qos) {
  *qos_->lock() = qos;
  return {};
}

RtpsResult<dcps::infrastructure::DataReaderQos> StatefulReader::get_qos() const {
  return *qos_->lock();
}

}  // namespace zorvane::rtps::entities::reader
