// Subscribers of the C API.

#include "dcps/subscription/subscriber.hpp"

#include "deletion.hpp"
#include "group_calls.hpp"
#include "infrastructure/status_kind.hpp"

using namespace zorvane::ffi;
using zorvane::dcps::domain::DomainParticipant;
using zorvane::dcps::subscription::Subscriber;
using zorvane::infrastructure::STATUS_MASK_ALL;
using zorvane::infrastructure::qos::SubscriberQos;

extern "C" {

std::int32_t zorvane_create_subscriber(ZorvaneDomainParticipant* participant,
                                       const ZorvaneSubscriberQos* qos,
                                       ZorvaneSubscriber** subscriber_out) {
  // The record is optional: without one the participant is given an empty optional and chooses the
  // QoS itself.
  return create_group<SubscriberCell, ZorvaneSubscriber, SubscriberQos>(
      participant, qos, subscriber_out, "subscriber_out",
      [](DomainParticipant& p, std::optional<SubscriberQos> record) {
        // The subscriber is created with no listener, hence the null pointer, and with the mask of
        // all statuses.
        return p.create_subscriber(std::move(record), nullptr, STATUS_MASK_ALL);
      });
}

std::int32_t zorvane_create_subscriber_with_profile(ZorvaneDomainParticipant* participant,
                                                    const char* qos_path,
                                                    ZorvaneSubscriber** subscriber_out) {
  return create_group_with_profile<SubscriberCell, ZorvaneSubscriber>(
      participant, qos_path, subscriber_out, "subscriber_out",
      [](DomainParticipant& p, std::string_view path) {
        // The QoS comes from the profile named by `path`, which the participant looks up, so a
        // profile that cannot be found is answered as a failed creation.
        return p.create_subscriber_with_profile(path, nullptr, STATUS_MASK_ALL);
      });
}

std::int32_t zorvane_subscriber_set_qos(ZorvaneSubscriber* subscriber,
                                        const ZorvaneSubscriberQos* qos) {
  return group_set_qos<SubscriberCell, ZorvaneSubscriber, SubscriberQos>(subscriber, "subscriber",
                                                                         qos);
}

std::int32_t zorvane_subscriber_get_qos(ZorvaneSubscriber* subscriber,
                                        ZorvaneSubscriberQos** qos_out) {
  return group_get_qos<SubscriberCell>(subscriber, "subscriber", qos_out);
}

std::int32_t zorvane_subscriber_get_instance_handle(ZorvaneSubscriber* subscriber,
                                                    std::uint8_t* handle_out) {
  return group_get_instance_handle<SubscriberCell>(subscriber, "subscriber", handle_out);
}

std::int32_t zorvane_subscriber_delete_contained_entities(ZorvaneSubscriber* subscriber) {
  // Deletes what the subscriber contains but not the subscriber, whose handle still needs
  // zorvane_delete_subscriber.
  return group_delete_contained_entities<SubscriberCell>(subscriber, "subscriber");
}

std::int32_t zorvane_delete_subscriber(ZorvaneSubscriber* subscriber) {
  // The test for the builtin subscriber has to come first: an empty success lets the handle go
  // without the participant being asked to delete anything.
  return delete_handle<SubscriberCell>(subscriber, [](const std::shared_ptr<Subscriber>& deleting) {
    // The builtin subscriber lives as long as its participant: its handle is only released.
    if (deleting->is_builtin()) return zorvane::infrastructure::DdsResult<void>{};
    // Deletion belongs to the participant that made the subscriber. If it cannot be obtained,
    // `and_then` passes that error on and `delete_subscriber` is not called.
    return deleting->get_participant().and_then(
        [&](const std::shared_ptr<DomainParticipant>& participant) {
          return participant->delete_subscriber(deleting);
        });
  });
}

}  // extern "C"
