#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "xtypes/canonical_form_internal.hpp"
#include "xtypes/equivalence_hash_map.hpp"
#include "xtypes/type_identifier.hpp"
#include "xtypes/type_object.hpp"

namespace zorvane::xtypes {

// The hash a (identifier, object) pair is registered under: the identifier's 14 bytes when it
// is hashed, whatever its variant, else the equivalence hash of the object.
EquivalenceHash registration_hash(const TypeIdentifier& id, const TypeObject& object);

// A hashed identifier whose bytes are a key of the table becomes the mapped `MinimalTypeId`;
// plain collections map their element (and key) and take their header's kind from the result;
// every other identifier is returned unchanged.
TypeIdentifier to_minimal(const TypeIdentifier& id, const MinimalHashTable& table);

// The same kind of type with its identifiers passed through `to_minimal` (bitfield holders
// excepted), names reduced to their `name_hash`, the type name and all annotations dropped.
MinimalTypeObject to_minimal_type_object(const CompleteTypeObject& object,
                                         const MinimalHashTable& table);

// The hashes of every reference the minimal form converts: a structure's base, then its members
// in order (a union's discriminator first, collections walked to their key and element).
// Duplicates and the type's own hash stay.
std::vector<EquivalenceHash> dependencies(const CompleteTypeObject& object);

// The type name held in the header detail of whatever kind the object is.
std::string type_name(const CompleteTypeObject& object);

// One derived minimal form of a batch.
struct MinimalForm {
  EquivalenceHash complete_hash{};
  EquivalenceHash minimal_hash{};
  MinimalTypeObject minimal;
  // Byte length of the canonical form of `minimal`, known from hashing it.
  std::uint32_t minimal_serialized_size = 0;
};

// Complete hash to the derived minimal form of the same type.
using MinimalFormTable = EquivalenceHashMap<MinimalForm>;

// Derives the minimal form of every entry, the types an entry uses within the batch (its base
// among them) first. A reference to a type outside the batch keeps its complete identifier.
// Entries that lie on or behind a dependency cycle are converted last, all from the same table,
// so that members of a cycle refer to each other by their complete identifiers. One form per
// entry, in the order of conversion. Cannot fail.
std::vector<MinimalForm> compute_minimal_forms(
    std::span<const std::pair<TypeIdentifier, CompleteTypeObject>> entries);

}  // namespace zorvane::xtypes
