#pragma once

// The entity QoS members of profiles and libraries: each holds nothing, one unnamed record, or
// a list of named records, so that one profile can offer several records of a kind, each found
// by its name.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "config/types/entity_qos.hpp"

namespace zorvane::config::types {

// A named record of a participant, publisher or subscriber: "name" and the record's keys side
// by side in one object. It has no array form.
template <class Record>
struct NamedQos {
  std::string name;
  Record qos;
  friend bool operator==(const NamedQos&, const NamedQos&) = default;
};

// The same for a topic, writer or reader, whose entry may also carry a "topic_filter": kept
// with the entry, never used to choose one.
template <class Record>
struct FilteredNamedQos {
  std::string name;
  std::optional<std::string> topic_filter;
  Record qos;
  friend bool operator==(const FilteredNamedQos&, const FilteredNamedQos&) = default;
};

using DomainParticipantQosNamed = NamedQos<DomainParticipantQos>;
using TopicQosNamed = FilteredNamedQos<TopicQos>;
using PublisherQosNamed = NamedQos<PublisherQos>;
using SubscriberQosNamed = NamedQos<SubscriberQos>;
using DataWriterQosNamed = FilteredNamedQos<DataWriterQos>;
using DataReaderQosNamed = FilteredNamedQos<DataReaderQos>;

// Read from null: absent. Otherwise the value is buffered whole and read first as one unnamed
// record (object or array form; an empty array is such a record, and "name" in an object is a
// key it skips), then as an array of named records, kept in order with repeated names. When
// neither reads, every inner error gives way to "data did not match any variant of untagged
// enum SingleOrSeq"; only a syntax or nesting error met while buffering passes as it is.
// Inside a named record a kind may be written {"X": {}}.
template <class Named>
struct SingleOrSeq {
  using Record = decltype(Named::qos);

  std::variant<std::monostate, Record, std::vector<Named>> value;

  bool is_absent() const { return std::holds_alternative<std::monostate>(value); }
  const Record* single() const { return std::get_if<Record>(&value); }
  const std::vector<Named>* list() const { return std::get_if<std::vector<Named>>(&value); }

  friend bool operator==(const SingleOrSeq&, const SingleOrSeq&) = default;
};

template <>
ReadResult<SingleOrSeq<DomainParticipantQosNamed>> deserialize<
    SingleOrSeq<DomainParticipantQosNamed>>(ValueSource& source);
template <>
ReadResult<SingleOrSeq<TopicQosNamed>> deserialize<SingleOrSeq<TopicQosNamed>>(
    ValueSource& source);
template <>
ReadResult<SingleOrSeq<PublisherQosNamed>> deserialize<SingleOrSeq<PublisherQosNamed>>(
    ValueSource& source);
template <>
ReadResult<SingleOrSeq<SubscriberQosNamed>> deserialize<SingleOrSeq<SubscriberQosNamed>>(
    ValueSource& source);
template <>
ReadResult<SingleOrSeq<DataWriterQosNamed>> deserialize<SingleOrSeq<DataWriterQosNamed>>(
    ValueSource& source);
template <>
ReadResult<SingleOrSeq<DataReaderQosNamed>> deserialize<SingleOrSeq<DataReaderQosNamed>>(
    ValueSource& source);

}  // namespace zorvane::config::types
