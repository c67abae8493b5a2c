#include "dcps/publication/publisher.hpp"

#include "dcps/publication/data_writer.hpp"
#include "dcps/publication/publisher_listener.hpp"

namespace zorvane::dcps::publication {

std::shared_ptr<Publisher> Publisher::create(Attributes attributes) {
  std::shared_ptr<Publisher> publisher(new Publisher(std::move(attributes)));
  publisher->bind_status_condition(std::weak_ptr<infrastructure::EntityInternal>(publisher));
  return publisher;
}

void Publisher::retain_in(infrastructure::ParticipantLink& participant) {
  participant.retain_publisher(instance_handle());
}

}  // namespace zorvane::dcps::publication
