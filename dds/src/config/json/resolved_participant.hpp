#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "infrastructure/qos/entity_qos.hpp"

namespace zorvane::config::json {

// What a participant declaration resolves to: every name looked up, every QoS merged along its
// base names and converted, so that building the entities needs the provider no longer.

// A declared topic in the participant's domain with its registered type.
struct ResolvedTopic {
  std::string name;
  // The name the type is registered under in the domain.
  std::string type_name;
  // The name of the XML type behind the registration.
  std::string type_ref;
  infrastructure::qos::TopicQos qos;
};

struct ResolvedWriter {
  std::string name;
  ResolvedTopic topic;
  infrastructure::qos::DataWriterQos qos;
};

struct ResolvedReader {
  std::string name;
  ResolvedTopic topic;
  infrastructure::qos::DataReaderQos qos;
};

struct ResolvedPublisher {
  std::string name;
  infrastructure::qos::PublisherQos qos;
  // In declaration order.
  std::vector<ResolvedWriter> writers;
};

struct ResolvedSubscriber {
  std::string name;
  infrastructure::qos::SubscriberQos qos;
  // In declaration order.
  std::vector<ResolvedReader> readers;
};

struct ResolvedParticipant {
  infrastructure::qos::DomainParticipantQos qos;
  // In declaration order.
  std::vector<ResolvedPublisher> publishers;
  std::vector<ResolvedSubscriber> subscribers;
  // The declared domain's id; 0 when it declares none.
  std::int32_t domain_id = 0;
};

}  // namespace zorvane::config::json
