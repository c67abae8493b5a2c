#pragma once

#include <memory>
#include <string>

#include "dcps/infrastructure/group_entity.hpp"
#include "dcps/infrastructure/qos/entity_qos.hpp"

namespace zorvane::dcps::subscription {

class SubscriberListener;

// The subscriber of one participant: the group its data readers belong to, with the group QoS,
// listener and life cycle of `GroupEntity`. Every participant has one builtin subscriber,
// enabled at creation, whose QoS cannot change; the others the participant creates,
// registers, retains and deletes. Its readers come with the data reader and are not kept yet,
// so every reader table below is empty.
class Subscriber final
    : public infrastructure::GroupEntity<infrastructure::qos::SubscriberQos, SubscriberListener>,
      public std::enable_shared_from_this<Subscriber> {
 public:
  // A new, disabled subscriber whose status condition refers back to it. Never fails.
  static std::shared_ptr<Subscriber> create(Attributes attributes);

  infrastructure::DdsResult<void> enable_contained_entities() override;
  // The participant enables its builtin subscriber this way, without the checks of `enable`,
  // so that it counts as enabled while the participant is not.
  void mark_enabled() { set_enabled(); }

  // The presentation of the current QoS: coherent access; ordered access with TOPIC scope
  // (INSTANCE and GROUP answer false).
  infrastructure::DdsResult<bool> coherent_access() const;
  infrastructure::DdsResult<bool> topic_ordered_access() const;

  // Whether the subscriber still has data readers of the application (deletion refuses while
  // it has).
  infrastructure::DdsResult<bool> has_datareaders() const;
  // Whether one of its readers reads the topic description with this handle.
  infrastructure::DdsResult<bool> has_datareader_for_topic(
      const rtps::types::InstanceHandle& topic) const;
  // Whether one of its live readers has this handle.
  infrastructure::DdsResult<bool> contains_entity(const rtps::types::InstanceHandle& handle) const;
  // Deletes every data reader of the subscriber.
  infrastructure::DdsResult<void> delete_contained_entities();
  // No listener and mask 0x7fff, for the subscriber and each of its readers.
  infrastructure::DdsResult<void> clear_listeners();

  // "Subscriber { guid: .., qos: .., ... }".
  std::string debug_string() const { return debug_form("Subscriber", "SubscriberListener"); }

 private:
  using GroupEntity::GroupEntity;
  void retain_in(infrastructure::ParticipantLink& participant) override;
};

}  // namespace zorvane::dcps::subscription
