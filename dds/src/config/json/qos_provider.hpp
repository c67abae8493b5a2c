#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "config/json/resolved_participant.hpp"
#include "config/types/qos_document.hpp"
#include "infrastructure/error.hpp"

namespace zorvane::config::json {

// QoS files are regular files of at most this size.
inline constexpr std::size_t kMaxQosFileSize = std::size_t{16} << 20;
// How many base_name links one lookup follows; a longer chain, or one that loops, is not
// found.
inline constexpr std::size_t kMaxBaseChain = 64;

// Every QoS library and declaration loaded from QoS files, by name (maps ordered by name, so
// default-profile and empty-path answers are stable). Loads only add or replace whole
// libraries; lookups answer copies, fully resolved through base_name, or none.
//
// Not synchronised: its owner (the participant factory) holds its lock around every call.
class QosProvider {
 public:
  // Reads one JSON or XML QoS file: "json" or "xml" as the file name's extension, in any
  // case, decides, else text starting with "<" after white space is XML. Errors: "Failed to
  // read QoS file: <cause>", "Failed to parse QoS JSON: expected QosLibrary or { libraries:
  // {...} }" (a JSON file adds nothing then), or the XML reader's error (what the XML readers
  // before the failing one gave stays added).
  infrastructure::DdsResult<void> load_file(const std::string& path);

  // Files a library under its name, replacing one of the same name.
  void add_library(types::QosLibrary library);
  void add_domain_library(std::string key, types::DomainLibrary library);
  void add_participant_library(std::string key, types::ParticipantLibrary library);

  const types::QosDocument& document() const { return document_; }

  // "Library::Profile" of the first profile marked default (libraries by name, profiles in
  // order); none when no profile is marked.
  std::optional<std::string> default_profile_path() const;

  // The QoS of one kind at "Library", "Library::Profile" or "Library::Profile::QosName", with
  // its base_name chain merged under it; the empty path answers the first QoS of the kind, its
  // base_name not followed. None for anything that cannot be found, a base included.
  std::optional<types::DomainParticipantQos> get_participant_qos(std::string_view path) const;
  std::optional<types::TopicQos> get_topic_qos(std::string_view path) const;
  std::optional<types::PublisherQos> get_publisher_qos(std::string_view path) const;
  std::optional<types::SubscriberQos> get_subscriber_qos(std::string_view path) const;
  std::optional<types::DataWriterQos> get_datawriter_qos(std::string_view path) const;
  std::optional<types::DataReaderQos> get_datareader_qos(std::string_view path) const;

  // The declaration at "ParticipantLibrary::Participant"; none when absent.
  const types::ParticipantDecl* find_participant(std::string_view path) const;

  // Resolution of declarations, all or nothing: a domain_ref that is not two names, or a
  // domain, topic or registered type that cannot be found, answers none. QoS never fails it:
  // a missing QoS takes the defaults, a declared base_name (a full QoS path) that finds
  // nothing is logged at warn and passed over.
  std::optional<ResolvedTopic> resolve_topic(std::string_view domain_library,
                                             std::string_view domain, std::string_view topic) const;
  std::optional<ResolvedWriter> resolve_datawriter_decl(
      const types::DataWriterDecl& writer, const types::ParticipantDecl& participant) const;
  std::optional<ResolvedReader> resolve_datareader_decl(
      const types::DataReaderDecl& reader, const types::ParticipantDecl& participant) const;
  std::optional<ResolvedPublisher> resolve_publisher_decl(
      const types::PublisherDecl& publisher, const types::ParticipantDecl& participant) const;
  std::optional<ResolvedSubscriber> resolve_subscriber_decl(
      const types::SubscriberDecl& subscriber, const types::ParticipantDecl& participant) const;
  // The participant at "ParticipantLibrary::Participant" with its domain id (0 when its
  // domain declares none), its QoS, and its publishers then subscribers in order.
  std::optional<ResolvedParticipant> resolve_participant(std::string_view path) const;

 private:
  infrastructure::DdsResult<void> load_json(std::string_view text);
  infrastructure::DdsResult<void> load_xml(std::string_view text);
  template <class Record, class Getter>
  Record declared_qos(const std::optional<Record>& record, Getter getter) const;

  types::QosDocument document_;
};

}  // namespace zorvane::config::json
