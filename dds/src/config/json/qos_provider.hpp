#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/json/resolved_participant.hpp"
#include "infrastructure/error.hpp"
#include "infrastructure/qos/entity_qos.hpp"

namespace zorvane::config::json {

// One named QoS profile: the QoS of each entity kind it sets, and whether it is the default
// profile of its provider.
struct QosProfile {
  std::string name;
  bool is_default_profile = false;
  std::optional<infrastructure::qos::DomainParticipantQos> participant;
  std::optional<infrastructure::qos::PublisherQos> publisher;
  std::optional<infrastructure::qos::SubscriberQos> subscriber;
  std::optional<infrastructure::qos::TopicQos> topic;
  std::optional<infrastructure::qos::DataWriterQos> datawriter;
  std::optional<infrastructure::qos::DataReaderQos> datareader;
};

// A named library of profiles, in file order.
struct QosLibrary {
  std::string name;
  std::vector<QosProfile> profiles;
};

// The named QoS libraries of every loaded QoS file. Profiles are named by the path
// "Library::Profile". An empty provider knows none.
//
// QoS files are not read yet: `load_file` refuses every file, so the libraries come only from
// `add_library`. Not synchronised: its owner (the participant factory) holds the lock.
class QosProvider {
 public:
  // Adds a library; a library of the same name is replaced.
  void add_library(QosLibrary library);
  // Refuses the file: "Failed to read QoS file: <cause>" when it cannot be read, else
  // "Failed to load QoS file: QoS files are not supported yet".
  infrastructure::DdsResult<void> load_file(const std::string& path);

  // "Library::Profile" of the first profile marked default, libraries in the order they were
  // added and profiles in their order; none when no profile is marked.
  std::optional<std::string> default_profile() const;

  // The QoS of one entity kind set by the profile at `path`; none when the path names no
  // profile or the profile does not set that kind.
  std::optional<infrastructure::qos::DomainParticipantQos> get_participant_qos(
      std::string_view path) const;
  std::optional<infrastructure::qos::PublisherQos> get_publisher_qos(std::string_view path) const;
  std::optional<infrastructure::qos::SubscriberQos> get_subscriber_qos(std::string_view path) const;
  std::optional<infrastructure::qos::TopicQos> get_topic_qos(std::string_view path) const;
  std::optional<infrastructure::qos::DataWriterQos> get_datawriter_qos(std::string_view path) const;
  std::optional<infrastructure::qos::DataReaderQos> get_datareader_qos(std::string_view path) const;

  // The participant declared at "ParticipantLibrary::Participant", resolved; none when the
  // path, the participant, its domain or any topic it uses is unknown. No declarations are
  // held yet, so it always answers none.
  std::optional<ResolvedParticipant> resolve_participant(std::string_view path) const;

 private:
  const QosProfile* find_profile(std::string_view path) const;

  std::vector<QosLibrary> libraries_;
};

// The two parts around "::" when `text` holds exactly one "::", else none.
std::optional<std::pair<std::string_view, std::string_view>> split_qos_path(std::string_view text);

}  // namespace zorvane::config::json
