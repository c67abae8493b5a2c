/*
 * Keeps the entities created for a declared participant and hands out further counted handles of
 * its writers and readers. Those two kinds sit in maps searched by "Group::Entity" key or by bare
 * name, while topics, publishers and subscribers are plain lists. A lookup returns null or an
 * entity whose handle count it has raised, so the caller has a handle of its own to release.
 * Destruction and move assignment only release handles, whereas `release` first asks for the
 * participant and its contents to be deleted.
 */
#include "dcps/domain/configured_participant.hpp"

#include <utility>

#include "dcps/domain/domain_participant.hpp"
#include "dcps/domain/domain_participant_factory.hpp"
#include "dcps/publication/data_writer.hpp"
#include "dcps/publication/publisher.hpp"
#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "dcps/topic/topic.hpp"

namespace zorvane::dcps::domain {

template <class Entity>
void DeclaredEntities<Entity>::store(std::string_view group, std::string name,
                                     std::shared_ptr<Entity> entity) {
  // Built before `name` is moved into the entry on the next line.
  std::string key = std::string(group) + "::" + name;
  Entry entry{std::move(entity), std::move(name), next_++};
  // When the key exists already, `try_emplace` does not move from its arguments, so `entry` is
  // still whole for the swap below.
  auto [at, added] = entries_.try_emplace(std::move(key), std::move(entry));
  if (added) return;
  // The later declaration wins; the earlier entity stays in its group, retained there.
  std::swap(at->second, entry);
  entry.entity->release_handle();
}

template <class Entity>
std::shared_ptr<Entity> DeclaredEntities<Entity>::by_key(std::string_view key) const {
  const auto found = entries_.find(key);
  return found == entries_.end() ? nullptr : found->second.entity;
}

template <class Entity>
std::shared_ptr<Entity> DeclaredEntities<Entity>::by_key_or_name(std::string_view text) const {
  if (auto keyed = by_key(text)) return keyed;
  const Entry* first = nullptr;
  // The map is ordered by key, not by declaration, so all entries are scanned for the lowest
  // number. If "B::w" was declared before "A::w", the scan meets "A::w" first but "w" still finds
  // "B::w".
  for (const auto& [key, entry] : entries_) {
    if (entry.name == text && (first == nullptr || entry.declared < first->declared)) {
      first = &entry;
    }
  }
  return first == nullptr ? nullptr : first->entity;
}

template <class Entity>
std::shared_ptr<Entity> DeclaredEntities<Entity>::only(std::string_view text) const {
  const Entry* found = nullptr;
  for (const auto& [key, entry] : entries_) {
    // Key and name count alike, and an entry matching by both counts once. With "P1::W" and
    // "P2::W" stored, "W" matches two and gives null, while "P1::W" gives the first.
    if (key != text && entry.name != text) continue;
    if (found != nullptr) return nullptr;
    found = &entry;
  }
  return found == nullptr ? nullptr : found->entity;
}

template <class Entity>
void DeclaredEntities<Entity>::release() {
  // Handles are released explicitly before the pointers are dropped. Clearing the map makes a
  // second call, such as the destructor's, do nothing.
  for (auto& [key, entry] : entries_) entry.entity->release_handle();
  entries_.clear();
}

// The member templates are defined only in this source file, so other files link against these
// instantiations; a further entity type needs its own line here.
template class DeclaredEntities<publication::DataWriter>;
template class DeclaredEntities<subscription::DataReader>;

namespace {

// A new application handle of `entity`, or null.
template <class Entity>
std::shared_ptr<Entity> counted(std::shared_ptr<Entity> entity) {
  if (entity) entity->acquire_handle();
  return entity;
}

template <class Entity>
void release_all(std::vector<std::shared_ptr<Entity>>& entities) {
  for (const auto& entity : entities) entity->release_handle();
  entities.clear();
}

}  // namespace

// Acquires no handle: it takes over one the caller already holds on `participant`, which
// release_handles later gives back.
ConfiguredParticipant::ConfiguredParticipant(std::shared_ptr<DomainParticipantFactory> factory,
                                             std::shared_ptr<DomainParticipant> participant)
    : factory_(std::move(factory)), participant_(std::move(participant)) {}

ConfiguredParticipant::ConfiguredParticipant(ConfiguredParticipant&& other) noexcept
    : factory_(std::move(other.factory_)),
      topics_(std::move(other.topics_)),
      publishers_(std::move(other.publishers_)),
      subscribers_(std::move(other.subscribers_)),
      participant_(std::move(other.participant_)),
      writers_(std::move(other.writers_)),
      readers_(std::move(other.readers_)) {}

ConfiguredParticipant& ConfiguredParticipant::operator=(ConfiguredParticipant&& other) noexcept {
  if (this == &other) return *this;
  // Must come before the assignments, which would overwrite the old pointers without releasing
  // their handles. The self-assignment test above keeps this from emptying the object.
  release_handles();
  factory_ = std::move(other.factory_);
  topics_ = std::move(other.topics_);
  publishers_ = std::move(other.publishers_);
  subscribers_ = std::move(other.subscribers_);
  participant_ = std::move(other.participant_);
  writers_ = std::move(other.writers_);
  readers_ = std::move(other.readers_);
  return *this;
}

ConfiguredParticipant::~ConfiguredParticipant() { release_handles(); }

std::shared_ptr<publication::DataWriter> ConfiguredParticipant::get_datawriter(
    std::string_view key) const {
  return counted(writers_.by_key(key));
}

std::shared_ptr<subscription::DataReader> ConfiguredParticipant::get_datareader(
    std::string_view key) const {
  return counted(readers_.by_key(key));
}

std::shared_ptr<publication::DataWriter> ConfiguredParticipant::find_datawriter(
    std::string_view key_or_name) const {
  return counted(writers_.by_key_or_name(key_or_name));
}

std::shared_ptr<subscription::DataReader> ConfiguredParticipant::find_datareader(
    std::string_view key_or_name) const {
  return counted(readers_.by_key_or_name(key_or_name));
}

std::shared_ptr<publication::DataWriter> ConfiguredParticipant::only_datawriter(
    std::string_view text) const {
  return counted(writers_.only(text));
}

std::shared_ptr<subscription::DataReader> ConfiguredParticipant::only_datareader(
    std::string_view text) const {
  return counted(readers_.only(text));
}

void ConfiguredParticipant::release() {
  if (participant_) {
    // Failures are ignored: whatever could not be deleted stays retained where it was.
    (void)participant_->delete_contained_entities();
    // Needs `participant_` and `factory_` still set, so the deletions run before release_handles
    // clears both.
    if (factory_) (void)factory_->delete_participant(participant_);
  }
  release_handles();
}

void ConfiguredParticipant::release_handles() {
  writers_.release();
  readers_.release();
  release_all(topics_);
  release_all(publishers_);
  release_all(subscribers_);
  // The member is nulled before the call, so running this again does not release the participant's
  // handle twice.
  if (participant_) std::exchange(participant_, nullptr)->release_handle();
  factory_.reset();
}

}  // namespace zorvane::dcps::domain
