#pragma once

// The declarations of a configured system: domain libraries (domains with their id, the types
// their topics may use and the topics) and participant libraries (participants bound to one
// declared domain, with their publishers, subscribers, writers and readers). References
// between them are plain names, followed only when a configured participant is created, so a
// dangling one reads without error. Plain values; lists keep document order.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/types/entity_qos.hpp"

namespace zorvane::config::types {

struct RegisterType {
  std::string name{};      // what a topic's register_type_ref names
  std::string type_ref{};  // a type of the factory's XML type registry
  friend bool operator==(const RegisterType&, const RegisterType&) = default;
};

struct TopicDecl {
  std::string name{};
  std::string register_type_ref{};
  std::optional<TopicQos> topic_qos{};
  friend bool operator==(const TopicDecl&, const TopicDecl&) = default;
};

struct Domain {
  std::string name{};
  std::optional<std::int32_t> domain_id{};  // none: domain 0
  std::vector<RegisterType> register_types{};
  std::vector<TopicDecl> topics{};
  friend bool operator==(const Domain&, const Domain&) = default;
};

struct DomainLibrary {
  std::string name{};
  std::vector<Domain> domains{};
  friend bool operator==(const DomainLibrary&, const DomainLibrary&) = default;
};

struct DataWriterDecl {
  std::string name{};
  std::string topic_ref{};
  std::optional<DataWriterQos> datawriter_qos{};
  friend bool operator==(const DataWriterDecl&, const DataWriterDecl&) = default;
};

struct DataReaderDecl {
  std::string name{};
  std::string topic_ref{};
  std::optional<DataReaderQos> datareader_qos{};
  friend bool operator==(const DataReaderDecl&, const DataReaderDecl&) = default;
};

struct PublisherDecl {
  std::string name{};
  std::optional<PublisherQos> publisher_qos{};
  std::vector<DataWriterDecl> data_writers{};
  friend bool operator==(const PublisherDecl&, const PublisherDecl&) = default;
};

struct SubscriberDecl {
  std::string name{};
  std::optional<SubscriberQos> subscriber_qos{};
  std::vector<DataReaderDecl> data_readers{};
  friend bool operator==(const SubscriberDecl&, const SubscriberDecl&) = default;
};

struct ParticipantDecl {
  std::string name{};
  std::string domain_ref{};  // "DomainLibrary::Domain"
  std::optional<DomainParticipantQos> domain_participant_qos{};
  std::vector<PublisherDecl> publishers{};
  std::vector<SubscriberDecl> subscribers{};
  friend bool operator==(const ParticipantDecl&, const ParticipantDecl&) = default;
};

struct ParticipantLibrary {
  std::string name{};
  std::vector<ParticipantDecl> domain_participants{};
  friend bool operator==(const ParticipantLibrary&, const ParticipantLibrary&) = default;
};

// A declaration's domain id: null none, an integer of 32 bits, or decimal text with an
// optional sign (refused with the integer parser's description); anything else is refused as
// no variant of "IntOrString".
ReadResult<std::optional<std::int32_t>> read_domain_id(ValueSource& source);

// Each record reads from a map of its keys (others skipped, a repeated one refused, the first
// missing required one named) or from an array of its members in order, where the lists and
// the domain id may be left off the end.
template <>
ReadResult<RegisterType> deserialize<RegisterType>(ValueSource& source);
template <>
ReadResult<TopicDecl> deserialize<TopicDecl>(ValueSource& source);
template <>
ReadResult<Domain> deserialize<Domain>(ValueSource& source);
template <>
ReadResult<DomainLibrary> deserialize<DomainLibrary>(ValueSource& source);
template <>
ReadResult<DataWriterDecl> deserialize<DataWriterDecl>(ValueSource& source);
template <>
ReadResult<DataReaderDecl> deserialize<DataReaderDecl>(ValueSource& source);
template <>
ReadResult<PublisherDecl> deserialize<PublisherDecl>(ValueSource& source);
template <>
ReadResult<SubscriberDecl> deserialize<SubscriberDecl>(ValueSource& source);
template <>
ReadResult<ParticipantDecl> deserialize<ParticipantDecl>(ValueSource& source);
template <>
ReadResult<ParticipantLibrary> deserialize<ParticipantLibrary>(ValueSource& source);

}  // namespace zorvane::config::types
