#pragma once

#include <memory>
#include <string>

#include "dcps/infrastructure/group_entity.hpp"
#include "dcps/infrastructure/qos/entity_qos.hpp"

namespace zorvane::dcps::publication {

class PublisherListener;

// The publisher of one participant: the group its data writers belong to, with the group QoS,
// listener and life cycle of `GroupEntity`. The participant creates, registers, retains and
// deletes it; its writers come with the data writer and are not kept yet, so every writer
// table below is empty.
class Publisher final
    : public infrastructure::GroupEntity<infrastructure::qos::PublisherQos, PublisherListener>,
      public std::enable_shared_from_this<Publisher> {
 public:
  // A new, disabled publisher whose status condition refers back to it. Never fails.
  static std::shared_ptr<Publisher> create(Attributes attributes);

  infrastructure::DdsResult<void> enable_contained_entities() override;
  // Whether the publisher still has data writers (deletion refuses while it has).
  infrastructure::DdsResult<bool> has_datawriters() const;
  // Whether one of its writers writes the topic with this handle.
  infrastructure::DdsResult<bool> has_datawriter_for_topic(
      const rtps::types::InstanceHandle& topic) const;
  // Whether one of its live writers has this handle.
  infrastructure::DdsResult<bool> contains_entity(const rtps::types::InstanceHandle& handle) const;
  // Deletes every data writer of the publisher.
  infrastructure::DdsResult<void> delete_contained_entities();
  // No listener and mask 0x7fff, for the publisher and each of its writers.
  infrastructure::DdsResult<void> clear_listeners();
  // True while a coherent set is open; no operation opens one.
  bool in_coherent_set() const { return false; }

  // "Publisher { guid: .., qos: .., ... }".
  std::string debug_string() const { return debug_form("Publisher", "PublisherListener"); }

 private:
  using GroupEntity::GroupEntity;
  void retain_in(infrastructure::ParticipantLink& participant) override;
};

}  // namespace zorvane::dcps::publication
