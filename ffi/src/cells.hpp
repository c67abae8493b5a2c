#pragma once

// The cells behind each kind of C handle (handles.hpp): an entity cell holds one shared
// reference to its entity, which counts as one of the entity's application handles; a QoS
// object holds its own copy of one QoS record; the factory token holds nothing.

#include <cstdint>
#include <memory>
#include <string>

#include "handles.hpp"
#include "infrastructure/qos/entity_qos.hpp"

namespace zorvane::dcps::domain {
class DomainParticipant;
}
namespace zorvane::dcps::topic {
class Topic;
}
namespace zorvane::dcps::publication {
class Publisher;
}
namespace zorvane::dcps::subscription {
class Subscriber;
}

namespace zorvane::ffi {

// The topic handle: the type name it was made with (for a found topic the name the caller
// gave) and the topic.
struct TopicHandle {
  std::string type_name;
  std::shared_ptr<dcps::topic::Topic> topic;
};

using FactoryCell = Cell<HandleKind::Factory, std::uint8_t>;
using ParticipantCell =
    Cell<HandleKind::Participant, std::shared_ptr<dcps::domain::DomainParticipant>>;
using TopicCell = Cell<HandleKind::Topic, TopicHandle>;
using PublisherCell = Cell<HandleKind::Publisher, std::shared_ptr<dcps::publication::Publisher>>;
using SubscriberCell =
    Cell<HandleKind::Subscriber, std::shared_ptr<dcps::subscription::Subscriber>>;

using DataWriterQosCell = Cell<HandleKind::DataWriterQos, infrastructure::qos::DataWriterQos>;
using DataReaderQosCell = Cell<HandleKind::DataReaderQos, infrastructure::qos::DataReaderQos>;
using TopicQosCell = Cell<HandleKind::TopicQos, infrastructure::qos::TopicQos>;
using ParticipantQosCell =
    Cell<HandleKind::ParticipantQos, infrastructure::qos::DomainParticipantQos>;
// Publishers and subscribers share one kind of QoS object.
using GroupQosCell = Cell<HandleKind::GroupQos, infrastructure::qos::GroupQos>;

// The entity an entity cell refers to.
template <class Entity>
const std::shared_ptr<Entity>& entity_of(const std::shared_ptr<Entity>& entity) {
  return entity;
}
inline const std::shared_ptr<dcps::topic::Topic>& entity_of(const TopicHandle& handle) {
  return handle.topic;
}

}  // namespace zorvane::ffi
