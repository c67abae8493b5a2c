#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "common/mutexed.hpp"
#include "config/json/qos_provider.hpp"
#include "config/json/resolved_participant.hpp"
#include "config/xml/xml_type_registry.hpp"
#include "dcps/domain/configured_participant.hpp"
#include "infrastructure/error.hpp"
#include "infrastructure/qos/entity_qos.hpp"
#include "infrastructure/status_kind.hpp"
#include "types/guid.hpp"

namespace zorvane::xtypes {
class DynamicTypeSupport;
}

namespace zorvane::dcps::domain {

class DomainParticipant;
class DomainParticipantListener;

// The process-wide entry point of participants: creates them, finds them by domain, keeps
// alive those whose application handles were all released undeleted, and deletes them. It
// also holds the factory QoS (whether new participants are enabled), the default participant
// QoS and the configuration loaded from the QoS profile files.
//
// Thread-safe. Each field has its own lock and no two are held together; a deletion holds the
// domain lock while it stops the participant (joining its threads), so creation, lookup,
// deletion and retention in every domain wait for it.
class DomainParticipantFactory final
    : public std::enable_shared_from_this<DomainParticipantFactory> {
 public:
  // The process's factory, made on first use, after logging is set up, from the profile files
  // `qos_profile_paths` names; concurrent first callers wait for it. Never torn down.
  static const std::shared_ptr<DomainParticipantFactory>& get_instance();
  // A factory of its own (tests): the QoS files of `profile_paths` loaded
  // in order, stopping at the first that fails; only when all loaded, the *.xml ones (any
  // letter case) as XML types too, stopping likewise. A file that fails is logged at warn
  // level with its path and cause.
  static std::shared_ptr<DomainParticipantFactory> create(
      const std::vector<std::string>& profile_paths);

  // Domain -1 takes DDS_DOMAIN_ID (0 when unset or not a number). The QoS is the given one,
  // else the stored default, else the default profile's, else the built-in default. Enabled
  // when the factory QoS says so. Counts one application handle.
  infrastructure::DdsResult<std::shared_ptr<DomainParticipant>> create_participant(
      std::int32_t domain_id, std::optional<infrastructure::qos::DomainParticipantQos> qos,
      std::shared_ptr<DomainParticipantListener> listener, infrastructure::StatusMask mask);
  // PreconditionNotMet while the participant contains entities; AlreadyDeleted once deleted;
  // Error "Domain not found" / "Participant not found" for one this factory does not hold.
  // Otherwise clears its listeners and disables it (stopping its RTPS side); it stays
  // registered until that succeeded. After any other failure the factory retains the
  // participant; one it does not hold is left as it is.
  // The caller's application handle is not released by this call.
  infrastructure::DdsResult<void> delete_participant(
      const std::shared_ptr<DomainParticipant>& participant);
  // The first participant created in the domain while it is alive, counting one application
  // handle; null when there is none.
  std::shared_ptr<DomainParticipant> lookup_participant(std::int32_t domain_id);
  // Keeps the registered, undeleted participant of that GUID alive until it is deleted.
  void retain_participant(std::int32_t domain_id, const types::Guid& guid);

  // The factory QoS: whether `create_participant` enables each new participant.
  void set_qos(bool autoenable_created_entities);
  bool get_qos() const;
  // Absent clears the stored QoS. No consistency check.
  void set_default_participant_qos(std::optional<infrastructure::qos::DomainParticipantQos> qos);
  // The stored QoS, else the built-in default.
  infrastructure::qos::DomainParticipantQos get_default_participant_qos() const;
  infrastructure::DdsResult<std::shared_ptr<const xtypes::DynamicTypeSupport>>
  get_dynamic_type_support(std::string_view type_name) const;

  // QoS profiles. A path is "Library::Profile"; the empty path means the default profile:
  // DDS_DEFAULT_QOS_PROFILE when set and not empty, else the provider's profile marked
  // default.
  std::optional<std::string> default_qos_profile() const;
  // The path to use, or "No default QoS profile configured".
  tl::expected<std::string, std::string> resolve_qos_profile(std::string_view path) const;
  // The QoS of one entity kind in the profile: Error "No default QoS profile configured", or
  // Error "QoS profile not found: <resolved path>".
  infrastructure::DdsResult<infrastructure::qos::DomainParticipantQos>
  get_participant_qos_from_profile(std::string_view path) const;
  infrastructure::DdsResult<infrastructure::qos::PublisherQos> get_publisher_qos_from_profile(
      std::string_view path) const;
  infrastructure::DdsResult<infrastructure::qos::SubscriberQos> get_subscriber_qos_from_profile(
      std::string_view path) const;
  infrastructure::DdsResult<infrastructure::qos::TopicQos> get_topic_qos_from_profile(
      std::string_view path) const;
  infrastructure::DdsResult<infrastructure::qos::DataWriterQos> get_datawriter_qos_from_profile(
      std::string_view path) const;
  infrastructure::DdsResult<infrastructure::qos::DataReaderQos> get_datareader_qos_from_profile(
      std::string_view path) const;

  // `create_participant` with the participant QoS of the profile; its lookup failure is
  // answered (so the empty path fails when no default profile is configured), and the listener
  // is then dropped.
  infrastructure::DdsResult<std::shared_ptr<DomainParticipant>> create_participant_with_profile(
      std::int32_t domain_id, std::string_view profile_path,
      std::shared_ptr<DomainParticipantListener> listener, infrastructure::StatusMask mask);

  // A participant with everything the declaration at "ParticipantLibrary::Participant"
  // declares (factory_declarations.cpp). The provider lock is held only while the declaration
  // is resolved: Error "Participant declaration not found: <path as given>" when it does not
  // resolve. Then as `create_participant_from_declaration`.
  infrastructure::DdsResult<ConfiguredParticipant> create_participant_from_config(
      std::string_view path);
  // The participant of the resolved declaration in its domain, then per publisher its writers,
  // per subscriber its readers, each topic made once and shared (no listeners, mask 0x7fff).
  // The first failure is answered unchanged; what was made before it stays, the participant
  // registered and running in the factory's retention, and a warning names `path`, the error
  // and the domain.
  infrastructure::DdsResult<ConfiguredParticipant> create_participant_from_declaration(
      std::string_view path, const config::json::ResolvedParticipant& resolved);

  // The configuration stores, for the profile loading that adds files after start-up.
  common::Mutexed<config::json::QosProvider>& qos_provider() const { return qos_provider_; }
  common::Mutexed<config::xml::XmlTypeRegistry>& xml_type_registry() const {
    return xml_type_registry_;
  }
  // How many participants are retained (a diagnostic).
  std::size_t retained_count() const { return retained_participants_.lock()->size(); }

  DomainParticipantFactory(const DomainParticipantFactory&) = delete;
  DomainParticipantFactory& operator=(const DomainParticipantFactory&) = delete;

 private:
  DomainParticipantFactory() = default;
  void load_profile_files(const std::vector<std::string>& paths);
  infrastructure::qos::DomainParticipantQos choose_participant_qos(
      std::optional<infrastructure::qos::DomainParticipantQos> given) const;
  // The failure step of deletion: the participant is retained and `error` answered.
  infrastructure::DdsResult<void> restore(const std::shared_ptr<DomainParticipant>& participant,
                                          infrastructure::DdsError error);
  // The entities of the declaration into `configured`, stopping at the first failure.
  infrastructure::DdsResult<void> build_declared_entities(
      ConfiguredParticipant& configured, const config::json::ResolvedParticipant& resolved) const;
  template <class Qos, class Getter>
  infrastructure::DdsResult<Qos> qos_from_profile(std::string_view path, Getter getter) const;

  mutable common::Mutexed<std::vector<std::shared_ptr<DomainParticipant>>> retained_participants_;
  mutable common::Mutexed<std::map<std::int32_t, std::vector<std::weak_ptr<DomainParticipant>>>>
      participants_by_domain_;
  mutable common::Mutexed<bool> autoenable_created_entities_{true};
  mutable common::Mutexed<std::optional<infrastructure::qos::DomainParticipantQos>>
      default_participant_qos_;
  mutable common::Mutexed<config::json::QosProvider> qos_provider_;
  mutable common::Mutexed<config::xml::XmlTypeRegistry> xml_type_registry_;
};

}  // namespace zorvane::dcps::domain
