#include "dcps/publication/publisher.hpp"

#include "dcps/publication/publisher_listener.hpp"

namespace zorvane::dcps::publication {

using infrastructure::DdsResult;

std::shared_ptr<Publisher> Publisher::create(Attributes attributes) {
  std::shared_ptr<Publisher> publisher(new Publisher(std::move(attributes)));
  publisher->bind_status_condition(std::weak_ptr<infrastructure::EntityInternal>(publisher));
  return publisher;
}

DdsResult<void> Publisher::enable_contained_entities() { return {}; }

DdsResult<bool> Publisher::has_datawriters() const {
  return check_deleted().map([] { return false; });
}

DdsResult<bool> Publisher::has_datawriter_for_topic(
    const rtps::types::InstanceHandle& /*topic*/) const {
  return check_deleted().map([] { return false; });
}

DdsResult<bool> Publisher::contains_entity(const rtps::types::InstanceHandle& /*handle*/) const {
  return check_deleted().map([] { return false; });
}

DdsResult<void> Publisher::delete_contained_entities() { return check_deleted(); }

DdsResult<void> Publisher::clear_listeners() {
  return set_listener(nullptr, infrastructure::STATUS_MASK_ALL);
}

void Publisher::retain_in(infrastructure::ParticipantLink& participant) {
  participant.retain_publisher(instance_handle());
}

}  // namespace zorvane::dcps::publication
