#pragma once

// A QoS document: named QoS libraries, each with its profiles, and the declarations of a
// configured system. A library and each profile hold at most one QoS member per entity kind,
// one unnamed record or a list of named ones. Inheritance goes only through the base_name
// inside each entity QoS record; the base_name of a library or a profile is kept, never
// followed.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/types/declarations.hpp"
#include "config/types/named_qos.hpp"

namespace zorvane::config::types {

// A library and a profile each hold the six entity QoS members after their own three, in
// this order.
struct QosProfile {
  std::string name{};
  std::optional<std::string> base_name{};
  std::optional<bool> is_default_profile{};
  SingleOrSeq<DomainParticipantQosNamed> domain_participant_qos{};
  SingleOrSeq<TopicQosNamed> topic_qos{};
  SingleOrSeq<PublisherQosNamed> publisher_qos{};
  SingleOrSeq<SubscriberQosNamed> subscriber_qos{};
  SingleOrSeq<DataWriterQosNamed> datawriter_qos{};
  SingleOrSeq<DataReaderQosNamed> datareader_qos{};

  // Only the value true marks the profile.
  bool is_default() const { return is_default_profile.value_or(false); }
  friend bool operator==(const QosProfile&, const QosProfile&) = default;
};

struct QosLibrary {
  std::string name{};
  std::optional<std::string> base_name{};
  std::vector<QosProfile> qos_profiles{};  // absent or null: none
  SingleOrSeq<DomainParticipantQosNamed> domain_participant_qos{};
  SingleOrSeq<TopicQosNamed> topic_qos{};
  SingleOrSeq<PublisherQosNamed> publisher_qos{};
  SingleOrSeq<SubscriberQosNamed> subscriber_qos{};
  SingleOrSeq<DataWriterQosNamed> datawriter_qos{};
  SingleOrSeq<DataReaderQosNamed> datareader_qos{};
  friend bool operator==(const QosLibrary&, const QosLibrary&) = default;
};

// The root of a document. Maps are ordered by key, so every walk over them is stable; a key
// repeated in the text keeps its last value. A library is filed under its key, whatever its
// own name says.
struct QosDocument {
  std::map<std::string, QosLibrary> libraries{};
  std::map<std::string, DomainLibrary> domain_libraries{};
  std::map<std::string, ParticipantLibrary> participant_libraries{};
  friend bool operator==(const QosDocument&, const QosDocument&) = default;
};

// Profiles and libraries read from a map of their keys or an array of all nine members
// (null for those absent). The root needs "libraries" and is named "struct QosProvider" in
// its errors.
template <>
ReadResult<QosProfile> deserialize<QosProfile>(ValueSource& source);
template <>
ReadResult<QosLibrary> deserialize<QosLibrary>(ValueSource& source);
template <>
ReadResult<QosDocument> deserialize<QosDocument>(ValueSource& source);

// JSON text as a document: a root, or else one library filed under its name. An object with
// a top-level "libraries" is read only as a root, so that an error inside it never passes as
// an empty library. The reasons of the refusals are given for the log; the text is rejected
// whole.
struct DocumentRefusal {
  ReadError as_root;
  std::optional<ReadError> as_library{};  // none when not tried
};
tl::expected<QosDocument, DocumentRefusal> read_qos_document(std::string_view json);

}  // namespace zorvane::config::types
