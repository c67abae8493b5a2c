#pragma once

// The policy records whose content is one value or one list: texts, integers, partition
// names, properties and data representations. A member left out holds its initializer.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/types/policy_kinds.hpp"
#include "infrastructure/participant_properties.hpp"

namespace zorvane::config::types {

// User, topic and group data are texts whose UTF-8 bytes become the policy's bytes.
struct UserDataQosPolicy {
  std::string value;
  friend bool operator==(const UserDataQosPolicy&, const UserDataQosPolicy&) = default;
};

struct TopicDataQosPolicy {
  std::string value;
  friend bool operator==(const TopicDataQosPolicy&, const TopicDataQosPolicy&) = default;
};

struct GroupDataQosPolicy {
  std::string value;
  friend bool operator==(const GroupDataQosPolicy&, const GroupDataQosPolicy&) = default;
};

// Read exactly as the runtime records of the same name hold them; no named constants.
struct TransportPriorityQosPolicy {
  std::int32_t value = 0;
  friend bool operator==(const TransportPriorityQosPolicy&,
                         const TransportPriorityQosPolicy&) = default;
};

struct OwnershipStrengthQosPolicy {
  std::int32_t value = 0;
  friend bool operator==(const OwnershipStrengthQosPolicy&,
                         const OwnershipStrengthQosPolicy&) = default;
};

struct StringSeq {
  std::vector<std::string> element;
  friend bool operator==(const StringSeq&, const StringSeq&) = default;
};

// "name" is a `StringSeq` record, so {"name": ["A"]} is refused: the array is the record's
// array form and "A" is not a list.
struct PartitionQosPolicy {
  StringSeq name;
  friend bool operator==(const PartitionQosPolicy&, const PartitionQosPolicy&) = default;
};

// "name" and "value" required, "propagate" optional; its array form has all three elements.
using PropertyEntry = infrastructure::PropertyConfigEntry;

// Null and absence are the same; an empty list is not absence.
struct PropertyQosPolicy {
  std::optional<std::vector<PropertyEntry>> value;
  friend bool operator==(const PropertyQosPolicy&, const PropertyQosPolicy&) = default;
};

// A given record with no "value" is the empty list; only an absent policy means XCDR.
struct DataRepresentationQosPolicy {
  std::vector<DataRepresentationId> value;
  friend bool operator==(const DataRepresentationQosPolicy&,
                         const DataRepresentationQosPolicy&) = default;
};

template <>
ReadResult<UserDataQosPolicy> deserialize<UserDataQosPolicy>(ValueSource& source);
template <>
ReadResult<TopicDataQosPolicy> deserialize<TopicDataQosPolicy>(ValueSource& source);
template <>
ReadResult<GroupDataQosPolicy> deserialize<GroupDataQosPolicy>(ValueSource& source);
template <>
ReadResult<TransportPriorityQosPolicy> deserialize<TransportPriorityQosPolicy>(ValueSource& source);
template <>
ReadResult<OwnershipStrengthQosPolicy> deserialize<OwnershipStrengthQosPolicy>(ValueSource& source);
template <>
ReadResult<StringSeq> deserialize<StringSeq>(ValueSource& source);
template <>
ReadResult<PartitionQosPolicy> deserialize<PartitionQosPolicy>(ValueSource& source);
template <>
ReadResult<PropertyEntry> deserialize<PropertyEntry>(ValueSource& source);
template <>
ReadResult<PropertyQosPolicy> deserialize<PropertyQosPolicy>(ValueSource& source);
template <>
ReadResult<DataRepresentationQosPolicy> deserialize<DataRepresentationQosPolicy>(
    ValueSource& source);

}  // namespace zorvane::config::types
