/*
 * Builds the type information of a root type and its dependents from a list of identifier and
 * object pairs, whose first pair is the root. The minimal forms of the complete objects are
 * computed in one batch and kept in a table under their complete hash; the root and the dependents
 * then look up their minimal identifier and size there.
 */
#include "xtypes/type_information.hpp"

#include "xtypes/canonical_form_internal.hpp"
#include "xtypes/minimal_form.hpp"

namespace zorvane::xtypes {

std::optional<TypeIdentifierWithSize> minimal_typeid_with_size(const MinimalFormTable& table,
                                                               const TypeIdentifier& id) {
  // The table is keyed by hash, so an identifier without one has no entry to find.
  if (!id.is_hashed()) return std::nullopt;
  const auto it = table.find(id.hash());
  if (it == table.end()) return std::nullopt;
  TypeIdentifierWithSize out;
  out.type_id = TypeIdentifier::minimal(it->second.minimal_hash);
  out.typeobject_serialized_size = it->second.minimal_serialized_size;
  return out;
}

std::optional<TypeInformation> TypeInformation::from_type_objects(
    std::span<const std::pair<TypeIdentifier, TypeObject>> objects) {
  if (objects.empty()) return std::nullopt;
  const auto& [root_id, root_object] = objects.front();

  std::vector<std::pair<TypeIdentifier, CompleteTypeObject>> batch;
  for (const auto& [id, object] : objects) {
    if (!object.is_minimal()) batch.emplace_back(id, std::get<CompleteTypeObject>(object.value));
  }
  MinimalFormTable table;
  for (MinimalForm& form : compute_minimal_forms(batch)) {
    const EquivalenceHash key = form.complete_hash;
    table.insert_or_assign(key, std::move(form));  // a later form of the same hash wins
  }

  const CanonicalForm root = canonical_form(root_object);
  TypeInformation info;
  info.complete.typeid_with_size.type_id = root_id;
  info.complete.typeid_with_size.typeobject_serialized_size = root.size;

  std::vector<TypeIdentifierWithSize> minimal_dependents;
  EquivalenceHashSet seen;
  for (const auto& [id, object] : objects.subspan(1)) {
    const CanonicalForm form = canonical_form(object);
    // Compared by canonical hash, so a repeated root object is not listed as its own dependent,
    // whatever identifier it came with.
    if (form.hash == root.hash) continue;
    // Hashed identifiers are listed once, the first occurrence winning; others are appended each
    // time they occur.
    if (id.is_hashed() && !seen.insert(id.hash()).second) continue;
    TypeIdentifierWithSize& dependent = info.complete.dependent_typeids.emplace_back();
    dependent.type_id = id;
    dependent.typeobject_serialized_size = form.size;
    if (auto minimal = minimal_typeid_with_size(table, id)) {
      minimal_dependents.push_back(std::move(*minimal));
    }
  }

  if (auto minimal_root = minimal_typeid_with_size(table, root_id)) {
    info.minimal.typeid_with_size = std::move(*minimal_root);
    info.minimal.dependent_typeids = std::move(minimal_dependents);
  } else {
    // Without a minimal form of the root, the minimal half repeats the complete one, and the
    // minimal dependents gathered above are dropped.
    info.minimal = info.complete;
  }
  return info;
}

}  // namespace zorvane::xtypes
