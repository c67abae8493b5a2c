/*
 * Builds complete type objects and their identifiers in memory for tests. The numbered builders
 * derive member ids, member names and literal values from list positions and add elements in list
 * order. A finished struct or enumeration then goes to complete_object for a bare object, or to
 * pair_of for an identifier and object together. Equal input gives an equal identifier, because
 * complete_id hashes the object's content.
 */
#pragma once

// Small hand-built type objects for the registry, minimal-form and type-information tests.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>

#include "xtypes/type_identifier.hpp"
#include "xtypes/type_object.hpp"
#include "xtypes/type_object_xcdr2_writer.hpp"
#include "xtypes/type_test_util.hpp"

namespace zorvane::xtypes::test {

using Kind = TypeIdentifier::Kind;
using TypePair = std::pair<TypeIdentifier, TypeObject>;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

inline CompleteStructMember struct_member(std::uint32_t id, std::string name, TypeIdentifier type,
                                          std::uint16_t flags = 0) {
  CompleteStructMember m;
  m.common.member_id = id;
  m.common.member_flags = {flags};
  m.common.member_type_id = std::move(type);
  m.detail.name = std::move(name);
  return m;
}

// Members numbered from 0, named "m0", "m1", ...
inline CompleteStructType numbered_struct(std::string name,
                                          std::vector<TypeIdentifier> member_types,
                                          std::optional<TypeIdentifier> base = std::nullopt) {
  CompleteStructType t;
  t.struct_flags = {1};
  t.header.detail.type_name = std::move(name);
  t.header.base_type = std::move(base);
  for (std::uint32_t i = 0; i < member_types.size(); ++i) {
    t.add_member(struct_member(i, "m" + std::to_string(i), std::move(member_types[i])));
  }
  return t;
}

inline CompleteEnumeratedType numbered_enum(std::string name, std::vector<std::string> literals) {
  CompleteEnumeratedType t;
  t.header.common.bit_bound = 32;
  t.header.detail.type_name = std::move(name);
  for (std::size_t i = 0; i < literals.size(); ++i) {
    CompleteEnumeratedLiteral l;
    l.common.value = static_cast<std::int32_t>(i);
    // The first literal alone carries flag value 1, the value common_literal gives a default
    // literal; three names give values 0, 1, 2 with flags 1, 0, 0.
    l.common.flags.value = i == 0 ? 1 : 0;
    l.detail.name = std::move(literals[i]);
    t.add_literal(std::move(l));
  }
  return t;
}

inline TypeObject complete_object(CompleteTypeObject object) {
  return TypeObject{std::move(object)};
}

// The identifier a type support would give: the hash of the object itself.
inline TypeIdentifier complete_id(const CompleteTypeObject& object) {
  return TypeIdentifier::complete(compute_equivalence_hash(TypeObject{object}));
}

inline TypePair pair_of(const CompleteTypeObject& object) {
  return {complete_id(object), TypeObject{object}};
}
// Takes the identifier as given and does not check it against the object, so a test can pair an
// object with an identifier other than its hash.
inline TypePair pair_of(TypeIdentifier id, const CompleteTypeObject& object) {
  return {std::move(id), TypeObject{object}};
}

}  // namespace zorvane::xtypes::test
