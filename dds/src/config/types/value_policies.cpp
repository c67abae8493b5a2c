/*
 * Reads the policy records that hold a single value or list, together with the string list and
 * property entry they are built from. Each `deserialize` ties the record's members to their keys
 * in a constant shape and passes it with the source to `read_record`, returning that result
 * unchanged. The records differ in what a missing key means: `PropertyEntry` and
 * `PropertyQosPolicy` state it explicitly, while the others rely on the default of `member`.
 */
#include "config/types/value_policies.hpp"

namespace zorvane::config::types {

template <>
ReadResult<UserDataQosPolicy> deserialize<UserDataQosPolicy>(ValueSource& source) {
  static constexpr auto kShape =
      shape<UserDataQosPolicy>("UserDataQosPolicy", member<&UserDataQosPolicy::value>("value"));
  return read_record(source, kShape);
}

template <>
ReadResult<TopicDataQosPolicy> deserialize<TopicDataQosPolicy>(ValueSource& source) {
  static constexpr auto kShape =
      shape<TopicDataQosPolicy>("TopicDataQosPolicy", member<&TopicDataQosPolicy::value>("value"));
  return read_record(source, kShape);
}

template <>
ReadResult<GroupDataQosPolicy> deserialize<GroupDataQosPolicy>(ValueSource& source) {
  static constexpr auto kShape =
      shape<GroupDataQosPolicy>("GroupDataQosPolicy", member<&GroupDataQosPolicy::value>("value"));
  return read_record(source, kShape);
}

template <>
ReadResult<TransportPriorityQosPolicy> deserialize<TransportPriorityQosPolicy>(
    ValueSource& source) {
  // The member is a signed 32-bit integer, so negative priorities can be represented; with "value"
  // left out it stays 0.
  static constexpr auto kShape = shape<TransportPriorityQosPolicy>(
      "TransportPriorityQosPolicy", member<&TransportPriorityQosPolicy::value>("value"));
  return read_record(source, kShape);
}

template <>
ReadResult<OwnershipStrengthQosPolicy> deserialize<OwnershipStrengthQosPolicy>(
    ValueSource& source) {
  static constexpr auto kShape = shape<OwnershipStrengthQosPolicy>(
      "OwnershipStrengthQosPolicy", member<&OwnershipStrengthQosPolicy::value>("value"));
  return read_record(source, kShape);
}

template <>
ReadResult<StringSeq> deserialize<StringSeq>(ValueSource& source) {
  static constexpr auto kShape =
      shape<StringSeq>("StringSeq", member<&StringSeq::element>("element"));
  return read_record(source, kShape);
}

template <>
ReadResult<PartitionQosPolicy> deserialize<PartitionQosPolicy>(ValueSource& source) {
  // The member is a `StringSeq`, not a bare vector, so the names sit one level deeper than the key
  // suggests: {"name": {"element": ["A", "B"]}} gives two partitions.
  static constexpr auto kShape =
      shape<PartitionQosPolicy>("PartitionQosPolicy", member<&PartitionQosPolicy::name>("name"));
  return read_record(source, kShape);
}

template <>
ReadResult<PropertyEntry> deserialize<PropertyEntry>(ValueSource& source) {
  // {"name": "a", "value": "b"} is a complete entry, while {"name": "a"} fails because an entry
  // has no fallback for its value.
  static constexpr auto kShape =
      shape<PropertyEntry>("PropertyEntry", member<&PropertyEntry::name>("name", Absence::Required),
                           member<&PropertyEntry::value>("value", Absence::Required),
                           member<&PropertyEntry::propagate>("propagate", Absence::Optional));
  return read_record(source, kShape);
}

template <>
ReadResult<PropertyQosPolicy> deserialize<PropertyQosPolicy>(ValueSource& source) {
  // The member is an optional list, so {"value": []} gives a list with no entries, which compares
  // unequal to a policy whose "value" was left out.
  static constexpr auto kShape = shape<PropertyQosPolicy>(
      "PropertyQosPolicy",
      member<&PropertyQosPolicy::value>("value", Absence::OptionalOrDefaulted));
  return read_record(source, kShape);
}

template <>
ReadResult<DataRepresentationQosPolicy> deserialize<DataRepresentationQosPolicy>(
    ValueSource& source) {
  // No representation is filled in here: {} gives an empty vector, so the meaning of an absent
  // policy has to be settled where the absence is seen.
  static constexpr auto kShape = shape<DataRepresentationQosPolicy>(
      "DataRepresentationQosPolicy", member<&DataRepresentationQosPolicy::value>("value"));
  return read_record(source, kShape);
}

}  // namespace zorvane::config::types
