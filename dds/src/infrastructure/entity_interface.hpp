#pragma once

namespace zorvane::infrastructure {

// The internal side of every DCPS entity (participant, topic, publisher, subscriber, writer,
// reader). Declared here so that a status condition can refer back to its entity without this
// layer depending on the entity layer; the condition only keeps the reference, it calls nothing.
class EntityInternal {
 public:
  virtual ~EntityInternal() = default;
};

}  // namespace zorvane::infrastructure
