#include "dcps/subscription/subscriber.hpp"

#include "dcps/subscription/subscriber_listener.hpp"

namespace zorvane::dcps::subscription {

using infrastructure::DdsResult;
using infrastructure::qos::PresentationQosAccessScopeKind;

std::shared_ptr<Subscriber> Subscriber::create(Attributes attributes) {
  std::shared_ptr<Subscriber> subscriber(new Subscriber(std::move(attributes)));
  subscriber->bind_status_condition(std::weak_ptr<infrastructure::EntityInternal>(subscriber));
  return subscriber;
}

DdsResult<void> Subscriber::enable_contained_entities() { return {}; }

DdsResult<bool> Subscriber::coherent_access() const {
  return qos_arc().map([](const auto& qos) { return qos->presentation.coherent_access; });
}

DdsResult<bool> Subscriber::topic_ordered_access() const {
  return qos_arc().map([](const auto& qos) {
    return qos->presentation.ordered_access &&
           qos->presentation.access_scope == PresentationQosAccessScopeKind::Topic;
  });
}

DdsResult<bool> Subscriber::has_datareaders() const {
  return check_deleted().map([] { return false; });
}

DdsResult<bool> Subscriber::has_datareader_for_topic(
    const rtps::types::InstanceHandle& /*topic*/) const {
  return check_deleted().map([] { return false; });
}

DdsResult<bool> Subscriber::contains_entity(const rtps::types::InstanceHandle& /*handle*/) const {
  return check_deleted().map([] { return false; });
}

DdsResult<void> Subscriber::delete_contained_entities() { return check_deleted(); }

DdsResult<void> Subscriber::clear_listeners() {
  return set_listener(nullptr, infrastructure::STATUS_MASK_ALL);
}

void Subscriber::retain_in(infrastructure::ParticipantLink& participant) {
  participant.retain_subscriber(instance_handle());
}

}  // namespace zorvane::dcps::subscription
