/*
 * Creates, finds, retains and deletes participants. Creation settles the domain and QoS, builds
 * the participant, enables it if asked, and records a weak reference under its domain. Lookup,
 * retention and deletion search those weak records; a separate list of strong references keeps a
 * participant alive when nobody else does. Deletion drops the strong reference first and the weak
 * record last, and a step that fails between them puts the strong one back.
 */
#include "dcps/domain/domain_participant_factory.hpp"

#include <algorithm>

#include "dcps/domain/domain_id.hpp"
#include "dcps/domain/domain_participant.hpp"
#include "dcps/domain/domain_participant_listener.hpp"
#include "xtypes/dynamic_type_support.hpp"

namespace zorvane::dcps::domain {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using infrastructure::fail_with;
using infrastructure::qos::DomainParticipantQos;

namespace {

// The address test comes first so that a deleted participant still matches itself. Two distinct
// objects match only while both are undeleted and share domain and GUID.
bool same_participant(const DomainParticipant& a, const DomainParticipant& b) {
  return &a == &b || (a.domain_id() == b.domain_id() && !a.is_deleted() && !b.is_deleted() &&
                      a.guid() == b.guid());
}

// Appends `participant` unless the list holds that very object.
void retain_once(std::vector<std::shared_ptr<DomainParticipant>>& retained,
                 std::shared_ptr<DomainParticipant> participant) {
  if (std::find(retained.begin(), retained.end(), participant) == retained.end()) {
    retained.push_back(std::move(participant));
  }
}

}  // namespace

DomainParticipantQos DomainParticipantFactory::choose_participant_qos(
    std::optional<DomainParticipantQos> given) const {
  if (given) return std::move(*given);
  // The stored QoS is copied out under the lock, so moving from the copy leaves the factory's
  // default intact, and the lock is free again before the profile lookup.
  if (auto stored = *default_participant_qos_.lock()) return std::move(*stored);
  // A missing or unknown default profile only selects the built-in default.
  if (auto from_profile = get_participant_qos_from_profile("")) return std::move(*from_profile);
  return DomainParticipantQos{};
}

DdsResult<std::shared_ptr<DomainParticipant>> DomainParticipantFactory::create_participant(
    std::int32_t domain_id, std::optional<DomainParticipantQos> qos,
    std::shared_ptr<DomainParticipantListener> listener, infrastructure::StatusMask mask) {
  // The resolved id becomes the map key. With DDS_DOMAIN_ID=5, a request for domain -1 is
  // registered under 5, and 5 is the id to pass to lookup_participant, which does no resolving.
  const std::int32_t domain = resolve_domain_id(domain_id);
  // The factory is passed weakly: a strong reference would form an ownership cycle with the
  // retained list.
  auto participant = DomainParticipant::create({.domain_id = domain,
                                                .qos = choose_participant_qos(std::move(qos)),
                                                .listener = std::move(listener),
                                                .mask = mask,
                                                .factory = weak_from_this()});
  if (!participant) return participant;
  // Enabling comes before registration, so a participant that fails to enable never enters the
  // domain map and no application handle is counted for it.
  if (get_qos()) {
    if (auto enabled = (*participant)->enable(); !enabled) return tl::unexpected(enabled.error());
  }
  (*participants_by_domain_.lock())[domain].push_back(*participant);
  (*participant)->acquire_handle();
  return participant;
}

DdsResult<void> DomainParticipantFactory::delete_participant(
    const std::shared_ptr<DomainParticipant>& participant) {
  if (!participant) return fail(DdsError::Kind::BadParameter);
  if (!participant->is_deleted()) {
    auto retained = retained_participants_.lock();
    auto found = std::find_if(retained->begin(), retained->end(), [&](const auto& held) {
      return !held->is_deleted() && held->guid() == participant->guid();
    });
    // Only the factory's own strong reference goes here; the caller's pointer is still needed for
    // the steps below.
    if (found != retained->end()) retained->erase(found);
  }
  // A failing check (the participant is deleted) is answered by the next step.
  if (auto contained = participant->has_contained_entities(); contained && *contained) {
    return restore(participant, DdsError(DdsError::Kind::PreconditionNotMet));
  }
  if (participant->is_deleted()) {
    return restore(participant, DdsError(DdsError::Kind::AlreadyDeleted));
  }

  // Held from the search to the erase, because `domain`, `list` and `entry` point into the map and
  // must stay valid while the participant is stopped.
  auto domains = participants_by_domain_.lock();
  auto domain = domains->find(participant->domain_id());
  // A participant this factory does not hold is another factory's: it is left as it is.
  if (domain == domains->end()) return fail_with("Domain not found");
  auto& list = domain->second;
  auto entry = std::find_if(list.begin(), list.end(), [&](const auto& weak) {
    auto registered = weak.lock();
    return registered && same_participant(*registered, *participant);
  });
  if (entry == list.end()) return fail_with("Participant not found");
  if (auto cleared = participant->clear_listeners(); !cleared) {
    // restore() takes the retained list's lock, so the domain lock has to go first to keep the two
    // from being held together.
    domains.unlock();
    return restore(participant, cleared.error());
  }
  // The participant stays registered until its RTPS side has stopped, so a deletion whose
  // shut-down failed can be asked again.
  if (auto disabled = participant->disable(); !disabled) {
    domains.unlock();
    return restore(participant, disabled.error());
  }
  list.erase(entry);
  // Drops the key with its last entry. If domain 7 held one participant, 7 is now gone, and
  // deleting an unregistered participant of domain 7 answers "Domain not found" rather than
  // "Participant not found".
  if (list.empty()) domains->erase(domain);
  return {};
}

DdsResult<void> DomainParticipantFactory::restore(
    const std::shared_ptr<DomainParticipant>& participant, DdsError error) {
  // A deleted participant is not kept: nothing could delete it again, and kept it would never
  // be released.
  if (!participant->is_deleted()) retain_once(*retained_participants_.lock(), participant);
  return tl::unexpected(std::move(error));
}

std::shared_ptr<DomainParticipant> DomainParticipantFactory::lookup_participant(
    std::int32_t domain_id) {
  // Declared outside the block so that the reference outlives the domain lock; the handle is
  // counted after unlocking.
  std::shared_ptr<DomainParticipant> first;
  {
    auto domains = participants_by_domain_.lock();
    auto domain = domains->find(domain_id);
    if (domain == domains->end() || domain->second.empty()) return nullptr;
    first = domain->second.front().lock();
  }
  if (first) first->acquire_handle();
  return first;
}

void DomainParticipantFactory::retain_participant(std::int32_t domain_id, const types::Guid& guid) {
  // Carries the match out of the locked block, since the retained list's lock may be taken only
  // after the domain lock is released. An unknown domain or GUID leaves it null and nothing is
  // retained.
  std::shared_ptr<DomainParticipant> found;
  {
    auto domains = participants_by_domain_.lock();
    auto domain = domains->find(domain_id);
    if (domain == domains->end()) return;
    for (const auto& weak : domain->second) {
      auto participant = weak.lock();
      if (participant && !participant->is_deleted() && participant->guid() == guid) {
        found = std::move(participant);
        break;
      }
    }
  }
  if (found) retain_once(*retained_participants_.lock(), std::move(found));
}

void DomainParticipantFactory::set_qos(bool autoenable_created_entities) {
  *autoenable_created_entities_.lock() = autoenable_created_entities;
}

bool DomainParticipantFactory::get_qos() const { return *autoenable_created_entities_.lock(); }

void DomainParticipantFactory::set_default_participant_qos(
    std::optional<DomainParticipantQos> qos) {
  *default_participant_qos_.lock() = std::move(qos);
}

// Does not consult the default profile, so with nothing stored the answer can differ from the QoS
// create_participant would choose.
DomainParticipantQos DomainParticipantFactory::get_default_participant_qos() const {
  return default_participant_qos_.lock()->value_or(DomainParticipantQos{});
}

DdsResult<std::shared_ptr<const xtypes::DynamicTypeSupport>>
DomainParticipantFactory::get_dynamic_type_support(std::string_view type_name) const {
  return xml_type_registry_.lock()->get_type_support(type_name);
}

}  // namespace zorvane::dcps::domain
