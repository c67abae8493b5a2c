#include "config/json/qos_provider.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace zorvane::config::json {

using infrastructure::DdsResult;
using infrastructure::fail_with;

std::optional<std::pair<std::string_view, std::string_view>> split_qos_path(std::string_view text) {
  const auto first = text.find("::");
  if (first == std::string_view::npos) return std::nullopt;
  if (text.find("::", first + 2) != std::string_view::npos) return std::nullopt;
  return std::pair{text.substr(0, first), text.substr(first + 2)};
}

void QosProvider::add_library(QosLibrary library) {
  auto same = std::find_if(libraries_.begin(), libraries_.end(),
                           [&](const QosLibrary& held) { return held.name == library.name; });
  if (same != libraries_.end()) {
    *same = std::move(library);
  } else {
    libraries_.push_back(std::move(library));
  }
}

DdsResult<void> QosProvider::load_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return fail_with("Failed to read QoS file: " + std::string(std::strerror(errno)));
  return fail_with("Failed to load QoS file: QoS files are not supported yet");
}

std::optional<std::string> QosProvider::default_profile() const {
  for (const QosLibrary& library : libraries_) {
    for (const QosProfile& profile : library.profiles) {
      if (profile.is_default_profile) return library.name + "::" + profile.name;
    }
  }
  return std::nullopt;
}

const QosProfile* QosProvider::find_profile(std::string_view path) const {
  const auto parts = split_qos_path(path);
  if (!parts) return nullptr;
  for (const QosLibrary& library : libraries_) {
    if (library.name != parts->first) continue;
    for (const QosProfile& profile : library.profiles) {
      if (profile.name == parts->second) return &profile;
    }
  }
  return nullptr;
}

namespace {
template <class Qos>
std::optional<Qos> qos_of(const QosProfile* profile, std::optional<Qos> QosProfile::*member) {
  if (profile == nullptr) return std::nullopt;
  return profile->*member;
}
}  // namespace

std::optional<infrastructure::qos::DomainParticipantQos> QosProvider::get_participant_qos(
    std::string_view path) const {
  return qos_of(find_profile(path), &QosProfile::participant);
}
std::optional<infrastructure::qos::PublisherQos> QosProvider::get_publisher_qos(
    std::string_view path) const {
  return qos_of(find_profile(path), &QosProfile::publisher);
}
std::optional<infrastructure::qos::SubscriberQos> QosProvider::get_subscriber_qos(
    std::string_view path) const {
  return qos_of(find_profile(path), &QosProfile::subscriber);
}
std::optional<infrastructure::qos::TopicQos> QosProvider::get_topic_qos(
    std::string_view path) const {
  return qos_of(find_profile(path), &QosProfile::topic);
}
std::optional<infrastructure::qos::DataWriterQos> QosProvider::get_datawriter_qos(
    std::string_view path) const {
  return qos_of(find_profile(path), &QosProfile::datawriter);
}
std::optional<infrastructure::qos::DataReaderQos> QosProvider::get_datareader_qos(
    std::string_view path) const {
  return qos_of(find_profile(path), &QosProfile::datareader);
}

std::optional<ResolvedParticipant> QosProvider::resolve_participant(std::string_view) const {
  return std::nullopt;
}

}  // namespace zorvane::config::json
