#pragma once

#include <cstdint>
#include <string>

#include "infrastructure/participant_properties.hpp"
#include "infrastructure/qos/data_frag.hpp"
#include "infrastructure/qos/data_policies.hpp"
#include "infrastructure/qos/data_representation.hpp"
#include "infrastructure/qos/destination_order.hpp"
#include "infrastructure/qos/durability.hpp"
#include "infrastructure/qos/durability_service.hpp"
#include "infrastructure/qos/history.hpp"
#include "infrastructure/qos/lifecycle.hpp"
#include "infrastructure/qos/lifespan.hpp"
#include "infrastructure/qos/liveliness.hpp"
#include "infrastructure/qos/ownership.hpp"
#include "infrastructure/qos/partition.hpp"
#include "infrastructure/qos/presentation.hpp"
#include "infrastructure/qos/reliability.hpp"
#include "infrastructure/qos/reliability_extension.hpp"
#include "infrastructure/qos/resource_limits.hpp"
#include "infrastructure/qos/time_policies.hpp"
#include "infrastructure/qos/transport_priority.hpp"
#include "infrastructure/qos/type_consistency.hpp"

// The configuration records of entity QoS; their conversions below are defined with them, in
// a higher layer, so that this one includes nothing of configuration.
namespace zorvane::config::types {
struct DomainParticipantQos;
struct PublisherQos;
struct SubscriberQos;
struct TopicQos;
struct DataWriterQos;
struct DataReaderQos;
}  // namespace zorvane::config::types

namespace zorvane::infrastructure::qos {

// The QoS records of the six entity kinds. Plain values: an entity keeps its own copy and
// replaces it whole. A default-constructed record is the entity's default; the writer and
// reader defaults read their reliability-extension settings from the environment each time.
//
// `from_config` of each takes a configuration record whose base names are already merged and
// gives the entity's default for every policy the record leaves absent, the given policies as
// configured (durations as written, kinds by position); a reliability fills only what it leaves
// unset from the entity's default. `base_name` is dropped. It checks nothing and never fails.

struct DomainParticipantQos {
  qos::UserDataQosPolicy user_data;
  qos::EntityFactoryQosPolicy entity_factory;
  PropertyQosPolicy property;

  // The properties through `PropertyQosPolicy::from_config`.
  static DomainParticipantQos from_config(config::types::DomainParticipantQos config);

  void set_multicast_ttl(std::uint8_t ttl) { infrastructure::set_multicast_ttl(property, ttl); }
  friend bool operator==(const DomainParticipantQos&, const DomainParticipantQos&) = default;
};

// Publishers and subscribers hold the same policies with the same defaults.
struct GroupQos {
  qos::PresentationQosPolicy presentation;
  qos::PartitionQosPolicy partition;
  qos::GroupDataQosPolicy group_data;
  qos::EntityFactoryQosPolicy entity_factory;
  friend bool operator==(const GroupQos&, const GroupQos&) = default;
};
struct PublisherQos : GroupQos {
  static PublisherQos from_config(config::types::PublisherQos config);
  friend bool operator==(const PublisherQos&, const PublisherQos&) = default;
};
struct SubscriberQos : GroupQos {
  static SubscriberQos from_config(config::types::SubscriberQos config);
  friend bool operator==(const SubscriberQos&, const SubscriberQos&) = default;
};

struct TopicQos {
  qos::TopicDataQosPolicy topic_data;
  qos::DurabilityQosPolicy durability;
  qos::DurabilityServiceQosPolicy durability_service;
  qos::DeadlineQosPolicy deadline;
  qos::LatencyBudgetQosPolicy latency_budget;
  qos::LivelinessQosPolicy liveliness;
  qos::ReliabilityQosPolicy reliability;
  qos::DestinationOrderQosPolicy destination_order;
  qos::HistoryQosPolicy history;
  qos::ResourceLimitsQosPolicy resource_limits;
  qos::TransportPriorityQosPolicy transport_priority;
  qos::LifespanQosPolicy lifespan;
  qos::OwnershipQosPolicy ownership;
  qos::DataRepresentationQosPolicy data_representation;

  static TopicQos from_config(config::types::TopicQos config);

  friend bool operator==(const TopicQos&, const TopicQos&) = default;
};

struct DataWriterQos {
  qos::DurabilityQosPolicy durability;
  qos::DurabilityServiceQosPolicy durability_service;
  qos::DeadlineQosPolicy deadline;
  qos::LatencyBudgetQosPolicy latency_budget;
  qos::LivelinessQosPolicy liveliness;
  // Writers alone default to reliable delivery.
  qos::ReliabilityQosPolicy reliability{qos::ReliabilityQosPolicyKind::Reliable,
                                        Duration{0, 100'000'000}};
  qos::DestinationOrderQosPolicy destination_order;
  qos::HistoryQosPolicy history;
  qos::ResourceLimitsQosPolicy resource_limits;
  qos::TransportPriorityQosPolicy transport_priority;
  qos::LifespanQosPolicy lifespan;
  qos::UserDataQosPolicy user_data;
  qos::OwnershipQosPolicy ownership;
  qos::OwnershipStrengthQosPolicy ownership_strength;
  qos::WriterDataLifecycleQosPolicy writer_data_lifecycle;
  qos::DataRepresentationQosPolicy data_representation;
  qos::WriterReliabilityExtensionQosPolicy writer_reliability_extension;
  qos::DataFragQosPolicy data_frag;

  // An absent reliability extension is the default, from the environment of this call.
  static DataWriterQos from_config(config::types::DataWriterQos config);

  friend bool operator==(const DataWriterQos&, const DataWriterQos&) = default;
};

struct DataReaderQos {
  qos::DurabilityQosPolicy durability;
  qos::DeadlineQosPolicy deadline;
  qos::LatencyBudgetQosPolicy latency_budget;
  qos::LivelinessQosPolicy liveliness;
  qos::ReliabilityQosPolicy reliability;
  qos::DestinationOrderQosPolicy destination_order;
  qos::LifespanReferenceQosPolicy lifespan_reference;
  qos::HistoryQosPolicy history;
  qos::ResourceLimitsQosPolicy resource_limits;
  qos::UserDataQosPolicy user_data;
  qos::OwnershipQosPolicy ownership;
  qos::TimeBasedFilterQosPolicy time_based_filter;
  qos::ReaderDataLifecycleQosPolicy reader_data_lifecycle;
  qos::DataRepresentationQosPolicy data_representation;
  qos::TypeConsistencyEnforcementQosPolicy type_consistency_enforcement;
  qos::ReaderReliabilityExtensionQosPolicy reader_reliability_extension;

  // An absent reliability extension is the default, from the environment of this call; a given
  // one keeps what the environment said when it was read.
  static DataReaderQos from_config(config::types::DataReaderQos config);

  friend bool operator==(const DataReaderQos&, const DataReaderQos&) = default;
};

// Whether two writer or two reader QoS records agree on the policies every enabled endpoint
// keeps for its life: its RTPS endpoint, history and matching were made from them. Each kind
// of endpoint adds the policies of its own.
template <class EndpointQos>
bool same_lifelong_endpoint_policies(const EndpointQos& a, const EndpointQos& b) {
  return a.durability == b.durability && a.ownership == b.ownership &&
         a.reliability == b.reliability && a.liveliness == b.liveliness && a.history == b.history &&
         a.resource_limits == b.resource_limits && a.destination_order == b.destination_order &&
         a.data_representation == b.data_representation;
}

// Diagnostic forms: the record's name, then its policies in declared order.
std::string debug_string(const DomainParticipantQos& q);
std::string debug_string(const PublisherQos& q);
std::string debug_string(const SubscriberQos& q);
std::string debug_string(const TopicQos& q);
std::string debug_string(const DataWriterQos& q);
std::string debug_string(const DataReaderQos& q);

}  // namespace zorvane::infrastructure::qos
