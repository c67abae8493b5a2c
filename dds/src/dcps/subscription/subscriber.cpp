/*
 * Creates subscribers and answers their presentation questions from the QoS current at the call,
 * passing on the error when that QoS cannot be had.
 */
#include "dcps/subscription/subscriber.hpp"

#include "dcps/subscription/reader_participant.hpp"
#include "dcps/subscription/subscriber_listener.hpp"

namespace zorvane::dcps::subscription {

using infrastructure::DdsResult;
using infrastructure::qos::PresentationQosAccessScopeKind;

Subscriber::Subscriber(Attributes attributes)
    : GroupEntity(std::move(attributes)),
      reader_participant_(std::dynamic_pointer_cast<ReaderParticipant>(participant_link())) {}

std::shared_ptr<Subscriber> Subscriber::create(Attributes attributes) {
  // The constructor is private, so `std::make_shared` could not reach it.
  std::shared_ptr<Subscriber> subscriber(new Subscriber(std::move(attributes)));
  // Bound only now, since a weak reference to the subscriber needs the shared pointer to exist
  // first.
  subscriber->bind_status_condition(std::weak_ptr<infrastructure::EntityInternal>(subscriber));
  return subscriber;
}

DdsResult<bool> Subscriber::coherent_access() const {
  return qos_arc().map([](const auto& qos) { return qos->presentation.coherent_access; });
}

DdsResult<bool> Subscriber::topic_ordered_access() const {
  return qos_arc().map([](const auto& qos) {
    // Ordered access with INSTANCE scope gives false here, as does TOPIC scope without ordered
    // access.
    return qos->presentation.ordered_access &&
           qos->presentation.access_scope == PresentationQosAccessScopeKind::Topic;
  });
}

void Subscriber::retain_in(infrastructure::ParticipantLink& participant) {
  participant.retain_subscriber(instance_handle());
}

}  // namespace zorvane::dcps::subscription
