#pragma once

// Small helpers shared by the type object, type information and dynamic type tests, and
// through the dynamic fixtures by the fuzz targets.

#include <cstddef>
#include <cstdint>
#include <utility>

#include "xtypes/type_identifier.hpp"
#include "xtypes/type_information.hpp"
#include "xtypes/type_object.hpp"

namespace zorvane::xtypes::test {

// A hash made of one repeated byte: enough to tell the test types apart, and lets a fixture
// name types that refer to each other in a cycle.
inline EquivalenceHash fake_hash(std::uint8_t seed) {
  EquivalenceHash hash;
  hash.fill(seed);
  return hash;
}

// A hash whose bytes count up from `first`, so that its text shows each byte's place.
inline EquivalenceHash counting_hash(std::uint8_t first) {
  EquivalenceHash hash;
  for (std::size_t i = 0; i < hash.size(); ++i) hash[i] = static_cast<std::uint8_t>(first + i);
  return hash;
}

inline TypeObject minimal(MinimalTypeObject object) { return TypeObject{std::move(object)}; }
inline TypeObject complete(CompleteTypeObject object) { return TypeObject{std::move(object)}; }

inline TypeIdentifierWithSize with_size(TypeIdentifier id, std::uint32_t size) {
  TypeIdentifierWithSize out;
  out.type_id = std::move(id);
  out.typeobject_serialized_size = size;
  return out;
}

}  // namespace zorvane::xtypes::test
