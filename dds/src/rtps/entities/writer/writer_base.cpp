/*
 * Sets up an RTPS writer's shared state from its attributes and answers for the parts that need
 * more than a plain field read. Identity, locators and sizes are const after construction and are
 * read without a lock, while the publication data and the status listener each sit behind a lock.
 * A status report passes through `notify_status`, which fetches the current listener and runs it
 * inside the guarded call.
 */
#include "rtps/entities/writer/writer_base.hpp"

#include <utility>

#include "common/env.hpp"
#include "infrastructure/qos/liveliness.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "utils/notify/guarded_invocation.hpp"

namespace zorvane::rtps::entities::writer {

using zorvane::builtin::topic::PublicationBuiltinTopicData;

// `owner_` copies the weak pointer before the history cache takes it by move. This relies on
// `owner_` being declared ahead of `writer_cache_` in the class, since members are initialised in
// declaration order.
WriterBase::WriterBase(std::string_view component, WriterAttributes attributes)
    : component_(component),
      owner_(attributes.owner),
      guid_(attributes.guid),
      unicast_locator_list_(std::move(attributes.unicast_locator_list)),
      multicast_locator_list_(std::move(attributes.multicast_locator_list)),
      entity_id_(attributes.guid.entity_id),
      fragment_size_(attributes.fragment_size),
      max_message_size_(static_cast<std::uint32_t>(common::max_message_size())),
      topic_kind_(attributes.topic_kind),
      reliability_level_(attributes.reliability_level),
      writer_cache_(std::make_shared<common::Mutexed<writer::WriterHistoryCache>>(
          std::move(attributes.owner), attributes.guid.entity_id)),
      status_listener_(endpoint::make_listener_cell<endpoint::StatusCallback>()),
      publication_data_(std::move(attributes.publication_data)) {
  *status_listener_->lock() = std::move(attributes.status_listener);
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
  // Without a listener the report is dropped, not kept for one set later.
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

RtpsResult<infrastructure::qos::LivelinessQosPolicy> WriterBase::liveliness_qos() const {
  // The guard is a temporary that lives to the end of the return statement, so the copy is made
  // under the lock.
  return publication_data_.lock()->liveliness;
}

RtpsResult<PublicationBuiltinTopicData> WriterBase::publication_data() const {
  return *publication_data_.lock();
}

// Replaces the whole record under one lock, so a concurrent reader gets the old data or the new,
// not a mix. Nothing is sent from here.
RtpsResult<void> WriterBase::set_publication_data(PublicationBuiltinTopicData data) {
  *publication_data_.lock() = std::move(data);
  return {};
}

}  // namespace zorvane::rtps::entities::writer
