/*
 * Stores type objects under their equivalence hashes and links complete forms to the minimal forms
 * derived from them. A complete object goes in with the list of hashes it refers to, and its
 * minimal form is derived once those types have links of their own, so dependencies are best
 * registered first. The single-type calls derive as they store, while the list call stores the
 * whole list and then computes the minimal forms as one batch. Both paths end in the same two link
 * tables, and the table from complete to minimal hashes is also what later derivations use to map
 * references.
 */
#include "xtypes/type_registry.hpp"

#include <algorithm>
#include <cstring>

#include "xtypes/canonical_form_internal.hpp"
#include "xtypes/minimal_form.hpp"
#include "xtypes/type_object_xcdr2_writer.hpp"

namespace zorvane::xtypes {

// The tables allocate from `arena_`, so it has to be built before them. Members are initialised in
// the order the class declares them, not the order written here.
TypeRegistry::TypeRegistry()
    : arena_(std::make_shared<TypeRegistryArena>()),
      complete_objects_(TypeRegistryAllocator<void>(arena_)),
      minimal_objects_(TypeRegistryAllocator<void>(arena_)),
      hash_by_name_(TypeRegistryAllocator<void>(arena_)),
      dependencies_by_hash_(TypeRegistryAllocator<void>(arena_)),
      complete_to_minimal_(TypeRegistryAllocator<void>(arena_)),
      minimal_to_complete_(TypeRegistryAllocator<void>(arena_)) {}

// The view returned becomes a key of `hash_by_name_`, so its bytes must outlive the caller's
// string. An empty name takes no arena space.
std::string_view TypeRegistry::arena_copy(std::string_view name) {
  if (name.empty()) return {};
  auto* copy = static_cast<char*>(arena_->allocate(name.size(), 1));
  std::memcpy(copy, name.data(), name.size());
  return {copy, name.size()};
}

// A name held already keeps its key and only moves to the new hash, so registering it again copies
// nothing more into the arena.
void TypeRegistry::name_type(std::string_view name, const EquivalenceHash& hash) {
  if (const auto held = hash_by_name_.find(name); held != hash_by_name_.end()) {
    held->second = hash;
    return;
  }
  hash_by_name_.emplace(arena_copy(name), hash);
}

void TypeRegistry::store_complete(const EquivalenceHash& hash, CompleteTypeObject object,
                                  std::optional<std::string> name) {
  // Read before the object is moved into its table below.
  std::vector<EquivalenceHash> deps = dependencies(object);
  // An empty list leaves an earlier entry as it was.
  if (!deps.empty()) dependencies_by_hash_[hash] = std::move(deps);
  if (name) name_type(*name, hash);
  complete_objects_.insert_or_assign(hash, std::move(object));
}

void TypeRegistry::record_minimal(const EquivalenceHash& complete_hash,
                                  const EquivalenceHash& minimal_hash, MinimalTypeObject minimal) {
  minimal_objects_[minimal_hash] = std::move(minimal);
  derived_minimal_.insert(minimal_hash);
  link_minimal(complete_hash, minimal_hash);
}

// Several complete types may share one minimal form, so the way back keeps only the latest. If A
// and then B link to M, both A and B lead to M, but M leads to B.
void TypeRegistry::link_minimal(const EquivalenceHash& complete_hash,
                                const EquivalenceHash& minimal_hash) {
  complete_to_minimal_[complete_hash] = minimal_hash;
  minimal_to_complete_[minimal_hash] = complete_hash;
}

// A minimal object is stored as given and not marked as derived, so a later derivation of the same
// hash still builds the form and replaces it.
void TypeRegistry::insert_type_object(const EquivalenceHash& hash, TypeObject object) {
  if (object.is_minimal()) {
    minimal_objects_.insert_or_assign(hash, std::get<MinimalTypeObject>(std::move(object.value)));
    return;
  }
  auto& complete = std::get<CompleteTypeObject>(object.value);
  std::string name = type_name(complete);
  store_complete(hash, std::move(complete), std::move(name));
  local_complete_.insert(hash);
}

// Answers whether the type has a link when the call ends. If A refers to B and comes first, A gets
// false; registering B does not return to A, so this has to be called again for A.
bool TypeRegistry::register_minimal_form(const EquivalenceHash& hash) {
  if (complete_to_minimal_.contains(hash)) return true;
  const auto object = complete_objects_.find(hash);
  if (object == complete_objects_.end()) return false;

  // No entry means no dependencies were found when the object was stored, so the form is derived
  // at once.
  if (const auto deps = dependencies_by_hash_.find(hash); deps != dependencies_by_hash_.end()) {
    for (const EquivalenceHash& dep : deps->second) {
      // A reference to itself keeps the complete identifier.
      if (dep != hash && !complete_to_minimal_.contains(dep)) return false;
    }
  }
  derive_minimal(hash, object->second);
  return true;
}

void TypeRegistry::derive_minimal(const EquivalenceHash& hash, const CompleteTypeObject& object) {
  // The links themselves are the table: every reference has one by now, and the type itself
  // has none yet, so a reference to it stays complete. Types of one shape share their minimal
  // form: it is built only when this registry has not derived that form already.
  const EquivalenceHash minimal_hash = minimal_canonical_form(object, complete_to_minimal_).hash;
  if (derived_minimal_.insert(minimal_hash)) {
    minimal_objects_.insert_or_assign(minimal_hash,
                                      to_minimal_type_object(object, complete_to_minimal_));
  }
  // Linked last: an earlier link would be seen by the two calls above and map the type's reference
  // to itself.
  link_minimal(hash, minimal_hash);
}

bool TypeRegistry::store_local_complete(const EquivalenceHash& hash, CompleteTypeObject object) {
  // As `store_complete` and then `register_minimal_form`, without finding the object and its
  // list again.
  std::vector<EquivalenceHash> deps = dependencies(object);
  bool linked = complete_to_minimal_.contains(hash);
  if (!linked) {
    // True for an empty list, so a type without references is linked straight away.
    linked = std::all_of(deps.begin(), deps.end(), [&](const EquivalenceHash& dep) {
      return dep == hash || complete_to_minimal_.contains(dep);
    });
    if (linked) derive_minimal(hash, object);
  }
  if (!deps.empty()) dependencies_by_hash_[hash] = std::move(deps);
  complete_objects_.insert_or_assign(hash, std::move(object));
  local_complete_.insert(hash);
  return linked;
}

bool TypeRegistry::register_type_object(const TypeIdentifier& id, TypeObject object) {
  const EquivalenceHash hash = registration_hash(id, object);
  // Read here because the next line moves the object away.
  const bool minimal = object.is_minimal();
  insert_type_object(hash, std::move(object));
  // A minimal object has no minimal form to derive.
  return !minimal && register_minimal_form(hash);
}

bool TypeRegistry::register_complete_type(const EquivalenceHash& hash, std::string name,
                                          CompleteTypeObject object) {
  name_type(name, hash);
  return store_local_complete(hash, std::move(object));
}

// The first registration of a name wins. If the name is held, the answer is its hash with an empty
// view, and the new object is dropped even if its hash differs. Otherwise the answer is no hash
// and the arena's view of the name. Whether a minimal form was linked is not reported.
TypeRegistry::OnceRegistration TypeRegistry::register_complete_type_once(
    const EquivalenceHash& hash, std::string_view name, CompleteTypeObject object) {
  if (const auto held = hash_by_name_.find(name); held != hash_by_name_.end()) {
    return {held->second, {}};
  }
  const std::string_view key = arena_copy(name);
  hash_by_name_.emplace(key, hash);
  store_local_complete(hash, std::move(object));
  // The arena's copy stays where it is as the tables grow.
  return {std::nullopt, key};
}

void TypeRegistry::reserve(std::size_t count) {
  reserve_more(complete_objects_, count);
  reserve_more(minimal_objects_, count);
  reserve_more(hash_by_name_, count);
  reserve_more(dependencies_by_hash_, count);
  reserve_more(complete_to_minimal_, count);
  reserve_more(minimal_to_complete_, count);
  local_complete_.reserve_more(count);
}

void TypeRegistry::register_type_objects(
    std::span<const std::pair<TypeIdentifier, TypeObject>> objects) {
  std::vector<std::pair<TypeIdentifier, CompleteTypeObject>> batch;
  for (const auto& [id, object] : objects) {
    const EquivalenceHash hash = registration_hash(id, object);
    insert_type_object(hash, object);
    if (!object.is_minimal()) batch.emplace_back(id, std::get<CompleteTypeObject>(object.value));
  }
  // Runs after the loop, so the whole list is stored before any link is made. Only this list's
  // complete objects are passed in, and the results are recorded without the dependency check of
  // `register_minimal_form`.
  for (MinimalForm& form : compute_minimal_forms(batch)) {
    record_minimal(form.complete_hash, form.minimal_hash, std::move(form.minimal));
  }
}

std::shared_ptr<SharedTypeRegistry> TypeRegistry::new_shared() {
  return std::make_shared<SharedTypeRegistry>();
}

void register_type_objects(SharedTypeRegistry& shared,
                           std::span<const std::pair<TypeIdentifier, TypeObject>> objects) {
  // An empty list returns before write access is requested.
  if (objects.empty()) return;
  shared.write()->register_type_objects(objects);
}

}  // namespace zorvane::xtypes
