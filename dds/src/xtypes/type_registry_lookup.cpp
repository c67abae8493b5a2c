/*
 * Read-only searches over the registry's tables: the object behind an identifier, the types
 * reachable from a root, and the hashes referred to but not held. Object lookups try the
 * identifier's own hash first, then cross between the complete and minimal forms through the
 * relation maps. The two graph walks use an explicit stack and a visited set, so types that refer
 * to each other do not loop. Nothing here takes a lock, so a caller sharing the registry holds its
 * guard throughout the call.
 */
#include "xtypes/type_registry.hpp"

#include "xtypes/complete_type_source.hpp"
#include "xtypes/minimal_form.hpp"

namespace zorvane::xtypes {

namespace {

// Points into the map, null when the hash is absent, so a caller copies only the object it
// returns.
template <class Map>
auto find_in(const Map& map, const EquivalenceHash& hash) -> const typename Map::mapped_type* {
  const auto it = map.find(hash);
  return it == map.end() ? nullptr : &it->second;
}

// The object stored under `hash` in the first map, else under the same bytes in the second,
// else under the counterpart hash that `relation` gives in the second.
template <class Own, class Other, class Relation>
std::optional<TypeObject> first_found(const Own& own, const Other& other, const Relation& relation,
                                      const EquivalenceHash& hash) {
  if (const auto* object = find_in(own, hash)) return TypeObject{*object};
  if (const auto* object = find_in(other, hash)) return TypeObject{*object};
  // With C linked to M and only M's object held, asking for C gives M's minimal object, so a
  // caller must check which form it received.
  if (const auto* counterpart = find_in(relation, hash)) {
    if (const auto* object = find_in(other, *counterpart)) return TypeObject{*object};
  }
  return std::nullopt;
}

}  // namespace

std::optional<TypeObject> TypeRegistry::get_type_object(const TypeIdentifier& id) const {
  switch (id.kind()) {
    case TypeIdentifier::Kind::CompleteTypeId:
      return first_found(complete_objects_, minimal_objects_, complete_to_minimal_, id.hash());
    case TypeIdentifier::Kind::MinimalTypeId:
      return first_found(minimal_objects_, complete_objects_, minimal_to_complete_, id.hash());
    default:
      return std::nullopt;
  }
}

std::optional<TypeObject> TypeRegistry::get_complete_type_object(const TypeIdentifier& id) const {
  if (!id.is_hashed()) return std::nullopt;
  if (const auto* object = find_in(complete_objects_, id.hash())) return TypeObject{*object};
  // A complete identifier stops here: unlike `get_type_object`, this lookup never answers with a
  // minimal object.
  if (id.kind() != TypeIdentifier::Kind::MinimalTypeId) return std::nullopt;
  if (const auto* complete = find_in(minimal_to_complete_, id.hash())) {
    if (const auto* object = find_in(complete_objects_, *complete)) return TypeObject{*object};
  }
  return std::nullopt;
}

std::vector<std::pair<TypeIdentifier, CompleteTypeObject>> TypeRegistry::collect_dependencies(
    const CompleteTypeObject& root) const {
  std::vector<std::pair<TypeIdentifier, CompleteTypeObject>> out;
  if (complete_objects_.empty()) return out;
  EquivalenceHashSet visited;
  std::vector<EquivalenceHash> stack = dependencies(root);
  while (!stack.empty()) {
    const EquivalenceHash hash = stack.back();
    stack.pop_back();
    // Hashes are marked when popped, not when pushed, so one may wait on the stack twice. With
    // root references [A, B] and B referring to A, B comes out first, then A, and the second A is
    // skipped here.
    if (!visited.insert(hash).second) continue;
    const auto* object = find_in(complete_objects_, hash);
    if (object == nullptr) continue;
    for (const EquivalenceHash& dep : dependencies(*object)) stack.push_back(dep);
    out.emplace_back(TypeIdentifier::complete(hash), *object);
  }
  return out;
}

std::vector<EquivalenceHash> TypeRegistry::dependency_closure(
    std::span<const EquivalenceHash> hashes) const {
  std::vector<EquivalenceHash> out;
  if (dependencies_by_hash_.empty()) return out;
  // Marking the given hashes up front keeps them out of the result even when a dependency refers
  // back to them. From [A], with A to [B, C] and B to [C, A], the result is [B, C].
  EquivalenceHashSet visited(hashes.begin(), hashes.end());
  std::vector<EquivalenceHash> stack(hashes.begin(), hashes.end());
  while (!stack.empty()) {
    const EquivalenceHash hash = stack.back();
    stack.pop_back();
    const auto* deps = find_in(dependencies_by_hash_, hash);
    if (deps == nullptr) continue;
    for (const EquivalenceHash& dep : *deps) {
      if (!visited.insert(dep).second) continue;
      // Listed even when no object is stored under it; only its own references then stay unknown.
      out.push_back(dep);
      stack.push_back(dep);
    }
  }
  return out;
}

std::vector<EquivalenceHash> TypeRegistry::missing_hashes(
    std::span<const EquivalenceHash> hashes) const {
  std::vector<EquivalenceHash> out;
  for (const EquivalenceHash& hash : hashes) {
    if (!complete_objects_.contains(hash) && !minimal_objects_.contains(hash)) out.push_back(hash);
  }
  return out;
}

std::vector<EquivalenceHash> TypeRegistry::missing_dependencies(const EquivalenceHash& hash) const {
  const auto* deps = find_in(dependencies_by_hash_, hash);
  // A type without references has no list either, so it gives the same empty answer as an unknown
  // hash.
  if (deps == nullptr) return {};
  return missing_hashes(*deps);
}

// Looks among complete objects only, without crossing from a minimal hash, and returns a copy
// independent of the registry.
std::optional<CompleteTypeObject> RegistryTypeSource::find_complete_by_hash(
    const EquivalenceHash& hash) const {
  const auto& objects = registry_.complete_objects();
  auto it = objects.find(hash);
  if (it == objects.end()) return std::nullopt;
  return it->second;
}

}  // namespace zorvane::xtypes
