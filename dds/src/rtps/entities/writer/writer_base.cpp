#include "rtps/entities/writer/writer_base.hpp"

#include <utility>

#include "dcps/infrastructure/qos/liveliness.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "utils/notify/guarded_invocation.hpp"

namespace zorvane::rtps::entities::writer {

using zorvane::common::builtin::topic::PublicationBuiltinTopicData;

WriterBase::WriterBase(std::string_view component, const types::Guid& guid,
                       std::vector<types::Locator> unicast_locator_list,
                       std::vector<types::Locator> multicast_locator_list,
                       endpoint::ReliabilityKind reliability_level, types::TopicKind topic_kind,
                       const types::EntityId& entity_id, std::int32_t fragment_size,
                       std::shared_ptr<const endpoint::StatusCallback> status_listener,
                       PublicationBuiltinTopicData publication_data,
                       std::weak_ptr<writer::WriterHistoryOwner> owner)
    : component_(component),
      owner_(owner),
      guid_(guid),
      unicast_locator_list_(std::move(unicast_locator_list)),
      multicast_locator_list_(std::move(multicast_locator_list)),
      entity_id_(entity_id),
      fragment_size_(fragment_size),
      topic_kind_(topic_kind),
      reliability_level_(reliability_level),
      writer_cache_(std::make_shared<zorvane::common::Mutexed<writer::WriterHistoryCache>>(
          std::move(owner), entity_id)),
      status_listener_(endpoint::make_listener_cell<endpoint::StatusCallback>()),
      publication_data_(std::move(publication_data)) {
  *status_listener_->lock() = std::move(status_listener);
}

void WriterBase::set_listener(std::shared_ptr<const endpoint::StatusCallback> listener) {
  std::shared_ptr<const endpoint::StatusCallback> old;
  {
    auto cell = status_listener_->lock();
    old = std::exchange(*cell, std::move(listener));
  }
  // `old` goes here, outside the lock: releasing it may run the entity's destructor.
}

void WriterBase::notify_status(std::uint32_t kind, endpoint::StatusSnapshot status) {
  auto listener = endpoint::listener_of(status_listener_);
  if (!listener) return;
  utils::notify::call_listener_guarded(component_, [&] { (*listener)(kind, std::move(status)); });
}

void WriterBase::set_change_listener(std::shared_ptr<const endpoint::ChangeCallback>) {}

endpoint::StatusListenerCell WriterBase::status_listener() const {
  return endpoint::make_listener_cell<endpoint::StatusCallback>();
}

std::vector<types::Locator> WriterBase::unicast_locator_list() const {
  return unicast_locator_list_;
}

std::vector<types::Locator> WriterBase::multicast_locator_list() const {
  return multicast_locator_list_;
}

RtpsResult<dcps::infrastructure::qos::LivelinessQosPolicy> WriterBase::liveliness_qos() const {
  return publication_data_.lock()->liveliness;
}

RtpsResult<PublicationBuiltinTopicData> WriterBase::publication_data() const {
  return *publication_data_.lock();
}

RtpsResult<void> WriterBase::set_publication_data(PublicationBuiltinTopicData data) {
  *publication_data_.lock() = std::move(data);
  return {};
}

}  // namespace zorvane::rtps::entities::writer
