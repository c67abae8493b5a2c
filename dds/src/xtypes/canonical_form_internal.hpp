#pragma once

#include <cstdint>

#include "xtypes/equivalence_hash_map.hpp"
#include "xtypes/type_identifier.hpp"
#include "xtypes/type_object.hpp"
#include "xtypes/type_registry_arena.hpp"

namespace zorvane::xtypes {

// The equivalence hash and the canonical byte length of one object, from a single
// serialization (callers need both, and serializing is the costly part).
struct CanonicalForm {
  EquivalenceHash hash{};
  std::uint32_t size = 0;
};

// Of `serialize_type_object_xcdr2(object)`, written into a buffer the thread reuses. A bare
// minimal or complete form is taken as the type object holding it, without a copy into one.
CanonicalForm canonical_form(const TypeObject& object);
CanonicalForm canonical_form(const MinimalTypeObject& object);
CanonicalForm canonical_form(const CompleteTypeObject& object);

// Complete hash to the minimal hash of the same type: the references a minimal form may use.
// A registry's own table takes its nodes from the registry's arena; any other from the heap.
using MinimalHashTable = TypeRegistryHashMap<EquivalenceHash>;

// The form `canonical_form(to_minimal_type_object(object, table))` gives, written straight
// from the complete object: no minimal object is built.
CanonicalForm minimal_canonical_form(const CompleteTypeObject& object,
                                     const MinimalHashTable& table);

}  // namespace zorvane::xtypes
