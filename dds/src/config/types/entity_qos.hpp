#pragma once

// The entity QoS records of configuration documents: for each kind of entity, "base_name" and
// one member per policy of its runtime QoS, in the runtime order except where a record says
// otherwise. Every member is optional and holds exactly what the document gives: absent (left
// out, null, or off the end of an array) means "not set here", for the merge over a base to
// inherit and for the conversion into runtime QoS (`DataWriterQos::from_config` and the others,
// declared with the runtime records) to default. Plain values, copied deeply; the merges never
// change their inputs and never fail.

#include <optional>
#include <string>
#include <string_view>

#include "config/types/qos_policy.hpp"

namespace zorvane::config::types {

struct DomainParticipantQos {
  std::optional<std::string> base_name;
  std::optional<UserDataQosPolicy> user_data;
  std::optional<EntityFactoryQosPolicy> entity_factory;
  std::optional<PropertyQosPolicy> property;

  static constexpr std::string_view type_name() { return "DomainParticipantQos"; }

  // As the other records merge, except that when both set "property" the derived entries are
  // laid over the base's list by name: an entry of a name already there replaces its value and
  // propagate flag in place, any other is appended.
  static DomainParticipantQos merge_with_base(const DomainParticipantQos& derived,
                                              const DomainParticipantQos& base);
  // The merge over `base` when there is one, else a copy of `derived`, `base_name` included.
  static DomainParticipantQos merge_with_optional_base(
      const std::optional<DomainParticipantQos>& base, const DomainParticipantQos& derived);

  friend bool operator==(const DomainParticipantQos&, const DomainParticipantQos&) = default;
};

// What publishers and subscribers share; the two records differ only in their names.
struct GroupQos {
  std::optional<std::string> base_name;
  std::optional<PresentationQosPolicy> presentation;
  std::optional<PartitionQosPolicy> partition;
  std::optional<GroupDataQosPolicy> group_data;
  std::optional<EntityFactoryQosPolicy> entity_factory;

  // One merge serves publishers and subscribers (see `TopicQos::merge_with_base`).
  template <class Group>
  static Group merge_with_base(const Group& derived, const Group& base) {
    Group out;
    static_cast<GroupQos&>(out) = merge_policies(derived, base);
    return out;
  }

  friend bool operator==(const GroupQos&, const GroupQos&) = default;

 private:
  static GroupQos merge_policies(const GroupQos& derived, const GroupQos& base);
};

struct PublisherQos : GroupQos {
  static constexpr std::string_view type_name() { return "PublisherQos"; }
  friend bool operator==(const PublisherQos&, const PublisherQos&) = default;
};

struct SubscriberQos : GroupQos {
  static constexpr std::string_view type_name() { return "SubscriberQos"; }
  friend bool operator==(const SubscriberQos&, const SubscriberQos&) = default;
};

struct TopicQos {
  std::optional<std::string> base_name;
  std::optional<TopicDataQosPolicy> topic_data;
  std::optional<DurabilityQosPolicy> durability;
  std::optional<DurabilityServiceQosPolicy> durability_service;
  std::optional<DeadlineQosPolicy> deadline;
  std::optional<LatencyBudgetQosPolicy> latency_budget;
  std::optional<LivelinessQosPolicy> liveliness;
  std::optional<ReliabilityQosPolicy> reliability;
  std::optional<DestinationOrderQosPolicy> destination_order;
  std::optional<HistoryQosPolicy> history;
  std::optional<ResourceLimitsQosPolicy> resource_limits;
  std::optional<TransportPriorityQosPolicy> transport_priority;
  std::optional<LifespanQosPolicy> lifespan;
  std::optional<OwnershipQosPolicy> ownership;
  std::optional<DataRepresentationQosPolicy> data_representation;

  static constexpr std::string_view type_name() { return "TopicQos"; }

  // `base_name` is the derived record's; each policy is the derived record's when it sets it,
  // else the base's (or absent). A policy is one unit: a derived reliability that gives only
  // the kind takes no max_blocking_time from the base, and lists are never joined.
  static TopicQos merge_with_base(const TopicQos& derived, const TopicQos& base);

  friend bool operator==(const TopicQos&, const TopicQos&) = default;
};

struct DataWriterQos {
  std::optional<std::string> base_name;
  std::optional<DurabilityQosPolicy> durability;
  std::optional<DurabilityServiceQosPolicy> durability_service;
  std::optional<DeadlineQosPolicy> deadline;
  std::optional<LatencyBudgetQosPolicy> latency_budget;
  std::optional<LivelinessQosPolicy> liveliness;
  std::optional<ReliabilityQosPolicy> reliability;
  std::optional<DestinationOrderQosPolicy> destination_order;
  std::optional<HistoryQosPolicy> history;
  std::optional<ResourceLimitsQosPolicy> resource_limits;
  std::optional<TransportPriorityQosPolicy> transport_priority;
  std::optional<LifespanQosPolicy> lifespan;
  std::optional<UserDataQosPolicy> user_data;
  std::optional<OwnershipQosPolicy> ownership;
  std::optional<OwnershipStrengthQosPolicy> ownership_strength;
  std::optional<WriterDataLifecycleQosPolicy> writer_data_lifecycle;
  std::optional<DataRepresentationQosPolicy> data_representation;
  std::optional<WriterReliabilityExtensionQosPolicy> writer_reliability_extension;
  std::optional<DataFragQosPolicy> data_frag;

  static constexpr std::string_view type_name() { return "DataWriterQos"; }

  // As `TopicQos::merge_with_base`.
  static DataWriterQos merge_with_base(const DataWriterQos& derived, const DataWriterQos& base);

  friend bool operator==(const DataWriterQos&, const DataWriterQos&) = default;
};

// The reliability extension comes before the data representation and the type consistency
// here, unlike the runtime record; the array form follows this order.
struct DataReaderQos {
  std::optional<std::string> base_name;
  std::optional<DurabilityQosPolicy> durability;
  std::optional<DeadlineQosPolicy> deadline;
  std::optional<LatencyBudgetQosPolicy> latency_budget;
  std::optional<LivelinessQosPolicy> liveliness;
  std::optional<ReliabilityQosPolicy> reliability;
  std::optional<DestinationOrderQosPolicy> destination_order;
  std::optional<LifespanReferenceQosPolicy> lifespan_reference;
  std::optional<HistoryQosPolicy> history;
  std::optional<ResourceLimitsQosPolicy> resource_limits;
  std::optional<UserDataQosPolicy> user_data;
  std::optional<OwnershipQosPolicy> ownership;
  std::optional<TimeBasedFilterQosPolicy> time_based_filter;
  std::optional<ReaderDataLifecycleQosPolicy> reader_data_lifecycle;
  std::optional<ReaderReliabilityExtensionQosPolicy> reader_reliability_extension;
  std::optional<DataRepresentationQosPolicy> data_representation;
  std::optional<TypeConsistencyEnforcementQosPolicy> type_consistency_enforcement;

  static constexpr std::string_view type_name() { return "DataReaderQos"; }

  // As `TopicQos::merge_with_base`.
  static DataReaderQos merge_with_base(const DataReaderQos& derived, const DataReaderQos& base);

  friend bool operator==(const DataReaderQos&, const DataReaderQos&) = default;
};

// Each record reads from a map of its keys (others skipped whatever they hold, a repeated key
// refused) or from an array of its members in order; any other value is refused naming
// "struct <record>".
template <>
ReadResult<DomainParticipantQos> deserialize<DomainParticipantQos>(ValueSource& source);
template <>
ReadResult<PublisherQos> deserialize<PublisherQos>(ValueSource& source);
template <>
ReadResult<SubscriberQos> deserialize<SubscriberQos>(ValueSource& source);
template <>
ReadResult<TopicQos> deserialize<TopicQos>(ValueSource& source);
template <>
ReadResult<DataWriterQos> deserialize<DataWriterQos>(ValueSource& source);
template <>
ReadResult<DataReaderQos> deserialize<DataReaderQos>(ValueSource& source);

}  // namespace zorvane::config::types
