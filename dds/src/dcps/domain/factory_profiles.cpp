// QoS of the entity kinds from named profiles of the factory's QoS provider.

#include "common/env_access.hpp"
#include "dcps/domain/domain_participant_factory.hpp"
#include "dcps/domain/domain_participant_listener.hpp"

namespace zorvane::dcps::domain {

using infrastructure::DdsResult;
using infrastructure::fail_with;
namespace qos = infrastructure::qos;

std::optional<std::string> DomainParticipantFactory::default_qos_profile() const {
  if (auto named = common::read_env("DDS_DEFAULT_QOS_PROFILE"); named && !named->empty()) {
    return named;
  }
  // Takes the provider lock itself, so it must not be called by code already holding that lock.
  return qos_provider_.lock()->default_profile_path();
}

// A path that is not empty is passed through without checking that it exists: "Lib::Fast" comes
// back unchanged, and an unknown name is noticed only by the lookup in qos_from_profile.
tl::expected<std::string, std::string> DomainParticipantFactory::resolve_qos_profile(
    std::string_view path) const {
  if (!path.empty()) return std::string(path);
  if (auto profile = default_qos_profile()) return std::move(*profile);
  return tl::unexpected(std::string("No default QoS profile configured"));
}

// `getter` is a pointer to a QosProvider member function that fetches one entity kind's settings,
// and `Qos` is the type built from them. The template is defined here, so its callers have to be
// in this file too.
template <class Qos, class Getter>
DdsResult<Qos> DomainParticipantFactory::qos_from_profile(std::string_view path,
                                                          Getter getter) const {
  // Resolved before the provider is locked below, because resolving an empty path may take the
  // same lock.
  auto resolved = resolve_qos_profile(path);
  if (!resolved) return fail_with(std::move(resolved.error()));
  // The lock lasts for this statement only; the conversion by from_config runs without it.
  auto found = ((*qos_provider_.lock()).*getter)(*resolved);
  if (!found) return fail_with("QoS profile not found: " + *resolved);
  return Qos::from_config(std::move(*found));
}

// `Qos` and the getter must name the same entity kind. choose_participant_qos calls this with an
// empty path and treats an error as having no profile.
DdsResult<qos::DomainParticipantQos> DomainParticipantFactory::get_participant_qos_from_profile(
    std::string_view path) const {
  return qos_from_profile<qos::DomainParticipantQos>(
      path, &config::json::QosProvider::get_participant_qos);
}
DdsResult<qos::PublisherQos> DomainParticipantFactory::get_publisher_qos_from_profile(
    std::string_view path) const {
  return qos_from_profile<qos::PublisherQos>(path, &config::json::QosProvider::get_publisher_qos);
}
DdsResult<qos::SubscriberQos> DomainParticipantFactory::get_subscriber_qos_from_profile(
    std::string_view path) const {
  return qos_from_profile<qos::SubscriberQos>(path, &config::json::QosProvider::get_subscriber_qos);
}
DdsResult<qos::TopicQos> DomainParticipantFactory::get_topic_qos_from_profile(
    std::string_view path) const {
  return qos_from_profile<qos::TopicQos>(path, &config::json::QosProvider::get_topic_qos);
}
DdsResult<qos::DataWriterQos> DomainParticipantFactory::get_datawriter_qos_from_profile(
    std::string_view path) const {
  return qos_from_profile<qos::DataWriterQos>(path, &config::json::QosProvider::get_datawriter_qos);
}
DdsResult<qos::DataReaderQos> DomainParticipantFactory::get_datareader_qos_from_profile(
    std::string_view path) const {
  return qos_from_profile<qos::DataReaderQos>(path, &config::json::QosProvider::get_datareader_qos);
}

DdsResult<std::shared_ptr<DomainParticipant>>
DomainParticipantFactory::create_participant_with_profile(
    std::int32_t domain_id, std::string_view profile_path,
    std::shared_ptr<DomainParticipantListener> listener, infrastructure::StatusMask mask) {
  // The profile's QoS is handed on as the given one, so the stored default is never consulted, and
  // a failed lookup returns before any participant exists.
  auto qos = get_participant_qos_from_profile(profile_path);
  if (!qos) return tl::unexpected(std::move(qos.error()));
  return create_participant(domain_id, std::move(*qos), std::move(listener), mask);
}

}  // namespace zorvane::dcps::domain
