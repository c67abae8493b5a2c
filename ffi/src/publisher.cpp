// Publishers of the C API.

#include "dcps/publication/publisher.hpp"

#include "deletion.hpp"
#include "group_calls.hpp"
#include "infrastructure/status_kind.hpp"
#include "timeouts.hpp"

using namespace zorvane::ffi;
using zorvane::dcps::domain::DomainParticipant;
using zorvane::dcps::publication::Publisher;
using zorvane::infrastructure::STATUS_MASK_ALL;
using zorvane::infrastructure::qos::PublisherQos;

extern "C" {

// Publisher and subscriber QoS handles are made from the same GroupQosCell, so their tag does not
// tell them apart; PublisherQos is named here to choose the record type that create_publisher
// takes.
std::int32_t zorvane_create_publisher(ZorvaneDomainParticipant* participant,
                                      const ZorvanePublisherQos* qos,
                                      ZorvanePublisher** publisher_out) {
  return create_group<PublisherCell, ZorvanePublisher, PublisherQos>(
      participant, qos, publisher_out, "publisher_out",
      [](DomainParticipant& p, std::optional<PublisherQos> record) {
        // The optional record is moved on as it came, so an empty one reaches the participant,
        // which then decides what QoS applies.
        return p.create_publisher(std::move(record), nullptr, STATUS_MASK_ALL);
      });
}

std::int32_t zorvane_create_publisher_with_profile(ZorvaneDomainParticipant* participant,
                                                   const char* qos_path,
                                                   ZorvanePublisher** publisher_out) {
  // No QoS record passes through here: the participant receives the profile path and resolves it
  // itself, whereas a participant's own profile is resolved by the factory in a separate step.
  return create_group_with_profile<PublisherCell, ZorvanePublisher>(
      participant, qos_path, publisher_out, "publisher_out",
      [](DomainParticipant& p, std::string_view path) {
        return p.create_publisher_with_profile(path, nullptr, STATUS_MASK_ALL);
      });
}

std::int32_t zorvane_publisher_set_qos(ZorvanePublisher* publisher,
                                       const ZorvanePublisherQos* qos) {
  return group_set_qos<PublisherCell, ZorvanePublisher, PublisherQos>(publisher, "publisher", qos);
}

std::int32_t zorvane_publisher_get_qos(ZorvanePublisher* publisher, ZorvanePublisherQos** qos_out) {
  return group_get_qos<PublisherCell>(publisher, "publisher", qos_out);
}

std::int32_t zorvane_publisher_get_instance_handle(ZorvanePublisher* publisher,
                                                   std::uint8_t* handle_out) {
  return group_get_instance_handle<PublisherCell>(publisher, "publisher", handle_out);
}

std::int32_t zorvane_publisher_delete_contained_entities(ZorvanePublisher* publisher) {
  return group_delete_contained_entities<PublisherCell>(publisher, "publisher");
}

// A negative time-out is refused by the C layer: 11, the last error unchanged.
std::int32_t zorvane_publisher_wait_for_acknowledgments(ZorvanePublisher* publisher,
                                                        std::int64_t timeout_ms) {
  // The lambda states its return type because its branches differ: one gives a ZorvaneBadParameter
  // constant, the other the std::int32_t from to_return_code.
  return on_cell<PublisherCell>(publisher, "publisher", {},
                                [&](const std::shared_ptr<Publisher>& entity) -> std::int32_t {
                                  const auto timeout = acknowledgment_timeout_ms(timeout_ms);
                                  if (!timeout) return ZorvaneBadParameter;
                                  // A wait that ends with the Timeout kind comes back as
                                  // ZorvaneTimeout and empties the last-error text, as do the
                                  // other specific kinds.
                                  return to_return_code(entity->wait_for_acknowledgments(*timeout));
                                });
}

std::int32_t zorvane_delete_publisher(ZorvanePublisher* publisher) {
  return delete_handle<PublisherCell>(publisher, [](const std::shared_ptr<Publisher>& deleting) {
    // A publisher is deleted by the participant it belongs to, so that is looked up first. If the
    // lookup fails, and_then skips the deletion and passes the lookup's error on as the result.
    return deleting->get_participant().and_then(
        [&](const std::shared_ptr<DomainParticipant>& participant) {
          return participant->delete_publisher(deleting);
        });
  });
}

}  // extern "C"
