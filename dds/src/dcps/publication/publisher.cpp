/*
 * Builds publishers under shared ownership, counts down their open coherent sets and registers
 * them with their participant for retention.
 */
#include "dcps/publication/publisher.hpp"

#include "dcps/publication/data_writer.hpp"
#include "dcps/publication/publisher_listener.hpp"
#include "dcps/publication/writer_participant.hpp"

namespace zorvane::dcps::publication {

Publisher::Publisher(Attributes attributes)
    : GroupEntity(std::move(attributes)),
      writer_participant_(std::dynamic_pointer_cast<WriterParticipant>(participant_link())) {}

std::shared_ptr<Publisher> Publisher::create(Attributes attributes) {
  std::shared_ptr<Publisher> publisher(new Publisher(std::move(attributes)));
  // Needs a weak reference to the finished object, so it cannot happen inside the constructor.
  publisher->bind_status_condition(std::weak_ptr<infrastructure::EntityInternal>(publisher));
  return publisher;
}

void Publisher::close_coherent_set() {
  // A failed exchange reloads the count, and the loop stops at zero, so an unmatched close cannot
  // wrap it.
  std::uint32_t open = coherent_changes_.load(std::memory_order_acquire);
  while (open != 0 &&
         !coherent_changes_.compare_exchange_weak(open, open - 1, std::memory_order_acq_rel)) {
  }
}

void Publisher::retain_in(infrastructure::ParticipantLink& participant) {
  participant.retain_publisher(instance_handle());
}

}  // namespace zorvane::dcps::publication
