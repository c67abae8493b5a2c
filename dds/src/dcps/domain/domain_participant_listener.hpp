#pragma once

#include "dcps/publication/publisher_listener.hpp"
#include "dcps/subscription/subscriber_listener.hpp"
#include "infrastructure/status.hpp"

namespace zorvane::dcps::topic {
class Topic;
}

namespace zorvane::dcps::domain {

// The application's listener of a participant: it hears the statuses of the entities the
// participant contains (its readers' as a subscriber's listener does, its writers' as a
// publisher's listener does). Called through the
// guarded invocation, on the thread that delivered the event, with no lock of the participant
// or of the entity held.
class DomainParticipantListener : public subscription::SubscriberListener,
                                  public publication::PublisherListener {
 public:
  // A topic's inconsistent-topic event, whatever the participant's mask says.
  virtual void on_inconsistent_topic(topic::Topic& /*topic*/,
                                     const infrastructure::InconsistentTopicStatus& /*status*/) {}
};

}  // namespace zorvane::dcps::domain
