#pragma once

// Helpers of the tests of topics, publishers and subscribers. Their participants live in a
// forked child inside a network namespace of its own (`run_in_private_network`), as every
// participant of the tests does.

#include <memory>
#include <optional>
#include <string>

#include "dcps/domain/domain_participant.hpp"
#include "dcps/domain/domain_participant_factory.hpp"
#include "dcps/publication/publisher.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "dcps/topic/topic.hpp"
#include "domain/participant_test_support.hpp"
#include "infrastructure/error.hpp"
#include "xtypes/dynamic_type_support.hpp"

namespace zorvane::dcps::entities_testing {

using infrastructure::DdsError;

template <class T>
bool fails_with(const infrastructure::DdsResult<T>& result, DdsError::Kind kind) {
  return !result && result.error().kind() == kind;
}

// The type support every test topic is registered with: an empty structure "DynamicData".
inline std::shared_ptr<const xtypes::TypeSupport> test_type() {
  return std::make_shared<xtypes::DynamicTypeSupport>(xtypes::DynamicTypeSupport::defaults());
}

// The use count of the test type's name in the participant's type supports.
inline std::size_t use_count(const domain::DomainParticipant& participant) {
  for (const auto& use : participant.type_supports().uses()) {
    if (use.type_name == "DynamicData") return use.use_count;
  }
  return 0;
}

// A factory that does not enable what it creates, and one participant of it, enabled when
// asked.
struct Scene {
  std::shared_ptr<domain::DomainParticipantFactory> factory;
  std::shared_ptr<domain::DomainParticipant> participant;

  explicit Scene(bool enabled = true) : factory(domain::DomainParticipantFactory::create({})) {
    factory->set_qos(false);
    participant = domain::testing::make_participant(*factory);
    if (participant && enabled) (void)participant->enable();
  }

  infrastructure::DdsResult<std::shared_ptr<topic::Topic>> topic(
      const std::string& name, std::optional<infrastructure::qos::TopicQos> qos = std::nullopt,
      std::shared_ptr<topic::TopicListener> listener = nullptr,
      infrastructure::StatusMask mask = infrastructure::STATUS_MASK_ALL) {
    return participant->create_topic(name, "DynamicData", test_type(), std::move(qos),
                                     std::move(listener), mask);
  }
  infrastructure::DdsResult<std::shared_ptr<publication::Publisher>> publisher(
      std::optional<infrastructure::qos::PublisherQos> qos = std::nullopt) {
    return participant->create_publisher(std::move(qos), nullptr, infrastructure::STATUS_MASK_ALL);
  }
  infrastructure::DdsResult<std::shared_ptr<subscription::Subscriber>> subscriber(
      std::optional<infrastructure::qos::SubscriberQos> qos = std::nullopt) {
    return participant->create_subscriber(std::move(qos), nullptr, infrastructure::STATUS_MASK_ALL);
  }
};

}  // namespace zorvane::dcps::entities_testing
