#include "xtypes/type_registry.hpp"

#include <optional>

#include "xtypes/minimal_form.hpp"
#include "xtypes/type_object_xcdr2_writer.hpp"

namespace zorvane::xtypes {

namespace {

// The hash a received object is stored under: the one of the identifier it came with, or
// nothing when the identifier is of another form. The object is not hashed again here: other
// implementations set flags that take no part in our own forms (an enum's extensibility, an
// alias's related flags), so a re-serialized object need not give back the hash its sender
// computed over the bytes it sent. The `None` identifier stands for "no identifier": the
// object's own hash is taken.
std::optional<EquivalenceHash> received_hash(const TypeIdentifier& id, const TypeObject& object) {
  if (id.kind() == TypeIdentifier::Kind::None) return compute_equivalence_hash(object);
  if (!id.is_hashed() || id.equivalence_kind() != object.equivalence_kind()) return std::nullopt;
  return id.hash();
}

}  // namespace

bool TypeRegistry::insert_remote_type_object(const TypeIdentifier& id, const TypeObject& object) {
  const std::optional<EquivalenceHash> hash = received_hash(id, object);
  if (!hash) return false;
  if (object.is_minimal()) {
    // Equal hashes mean equal canonical forms: what is held already is kept.
    minimal_objects_.try_emplace(*hash, std::get<MinimalTypeObject>(object.value));
    return true;
  }
  if (complete_objects_.contains(*hash)) return true;
  const auto& complete = std::get<CompleteTypeObject>(object.value);
  std::string name = type_name(complete);
  const auto named = hash_by_name_.find(name);
  const bool take_name = named == hash_by_name_.end() || !local_complete_.contains(named->second);
  store_complete(*hash, complete, take_name ? std::optional(std::move(name)) : std::nullopt);
  return true;
}

bool TypeRegistry::record_remote_minimal_pair(const TypeIdentifier& complete_id,
                                              const TypeIdentifier& minimal_id) {
  if (complete_id.kind() != TypeIdentifier::Kind::CompleteTypeId ||
      minimal_id.kind() != TypeIdentifier::Kind::MinimalTypeId) {
    return false;
  }
  // Only a minimal form derived here is recorded; the peer's claim has to agree with it.
  if (!register_minimal_form(complete_id.hash())) return false;
  return complete_to_minimal_.at(complete_id.hash()) == minimal_id.hash();
}

void TypeRegistry::link_hashes(const EquivalenceHash& complete, const EquivalenceHash& minimal) {
  complete_to_minimal_.try_emplace(complete, minimal);
  minimal_to_complete_.try_emplace(minimal, complete);
}

std::size_t TypeRegistry::register_remote_type_objects(
    std::span<const std::pair<TypeIdentifier, TypeObject>> objects) {
  std::size_t accepted = 0;
  std::vector<EquivalenceHash> waiting;
  for (const auto& [id, object] : objects) {
    if (!insert_remote_type_object(id, object)) continue;
    ++accepted;
    if (object.is_minimal()) continue;
    const EquivalenceHash hash = id.is_hashed() ? id.hash() : compute_equivalence_hash(object);
    if (!register_minimal_form(hash)) waiting.push_back(hash);
  }
  // Each pass that derives something may unblock the types that refer to it.
  for (bool progress = true; progress && !waiting.empty();) {
    const std::size_t before = waiting.size();
    std::erase_if(waiting, [this](const EquivalenceHash& h) { return register_minimal_form(h); });
    progress = waiting.size() < before;
  }
  return accepted;
}

}  // namespace zorvane::xtypes
