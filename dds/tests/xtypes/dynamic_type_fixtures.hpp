/*
 * Turns short lists of specs into complete type objects and, from those, into dynamic types. The
 * builder functions copy names, flags and identifiers across as given and check nothing, so a test
 * can also describe a type that the code under test must refuse. Types that refer to others go
 * through MapTypeSource: add the inner object first, put the identifier it answers into the outer
 * type's specs, then call build_with on the outer object. build_plain is for types that need no
 * look-up.
 */
#pragma once

// Hand-made complete type objects and a map-backed type source for the dynamic type tests.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "xtypes/complete_type_source.hpp"
#include "xtypes/dynamic_type.hpp"
// Found next to this header, so that the fuzz targets can use it too.
#include "type_test_util.hpp"

namespace zorvane::xtypes::test {

using IdKind = TypeIdentifier::Kind;

inline TypeIdentifier prim(IdKind kind) { return TypeIdentifier(kind); }

// Meant for positional braces such as {1, "x", type}, so the field order is part of the interface.
// The flags come last and default to none, which lets plain members leave them out.
struct MemberSpec {
  std::uint32_t id;
  std::string name;
  TypeIdentifier type;
  std::uint16_t flags = 0;
};

// Built field by field: nested brace-initialisation of records holding identifiers upsets g++.
inline CompleteStructType struct_type(std::string name, const std::vector<MemberSpec>& members,
                                      std::uint16_t flags = 0,
                                      std::optional<TypeIdentifier> base = std::nullopt) {
  CompleteStructType type;
  type.struct_flags.value = flags;
  type.header.base_type = std::move(base);
  type.header.detail.type_name = std::move(name);
  // Members are added in the order given, whatever their ids, so a test can declare id 5 before id
  // 2.
  for (const MemberSpec& given : members) {
    CompleteStructMember member;
    member.common.member_id = given.id;
    member.common.member_flags.value = given.flags;
    member.common.member_type_id = given.type;
    member.detail.name = given.name;
    type.add_member(std::move(member));
  }
  return type;
}

struct LiteralSpec {
  std::string name;
  std::int32_t value;
  std::uint8_t flags = 0;
};

inline CompleteEnumeratedType enum_type(std::string name, std::uint16_t bit_bound,
                                        const std::vector<LiteralSpec>& literals) {
  CompleteEnumeratedType type;
  type.header.common.bit_bound = bit_bound;
  type.header.detail.type_name = std::move(name);
  for (const LiteralSpec& given : literals) {
    CompleteEnumeratedLiteral literal;
    literal.common.value = given.value;
    literal.common.flags.value = given.flags;
    literal.detail.name = given.name;
    type.add_literal(std::move(literal));
  }
  return type;
}

struct UnionMemberSpec {
  std::uint32_t id;
  std::string name;
  TypeIdentifier type;
  // One member may be chosen by several discriminator values, hence a list.
  std::vector<std::int32_t> labels;
  std::uint16_t flags = 0;
};

inline CompleteUnionType union_type(std::string name, TypeIdentifier discriminator,
                                    const std::vector<UnionMemberSpec>& members,
                                    std::uint16_t flags = 0) {
  CompleteUnionType type;
  type.union_flags.value = flags;
  type.discriminator.type_id = std::move(discriminator);
  type.header.type_name = std::move(name);
  for (const UnionMemberSpec& given : members) {
    CompleteUnionMember member;
    member.common.member_id = given.id;
    member.common.member_flags.value = given.flags;
    member.common.member_type_id = given.type;
    member.common.label_seq = given.labels;
    member.detail.name = given.name;
    type.member_seq.push_back(std::move(member));
  }
  return type;
}

inline CompleteBitmaskType bitmask_type(
    std::string name, std::uint16_t bit_bound,
    const std::vector<std::pair<std::string, std::uint16_t>>& flags) {
  CompleteBitmaskType type;
  type.header.common.bit_bound = bit_bound;
  type.header.detail.type_name = std::move(name);
  for (const auto& [flag_name, position] : flags) {
    CompleteBitflag flag;
    flag.common.position = position;
    flag.detail.name = flag_name;
    type.add_flag(std::move(flag));
  }
  return type;
}

// A field covers bitcount bits from position upwards: position 3 with bitcount 5 takes bits 3 to
// 7.
struct FieldSpec {
  std::string name;
  std::uint16_t position;
  std::uint8_t bitcount;
};

inline CompleteBitsetType bitset_type(std::string name, const std::vector<FieldSpec>& fields) {
  CompleteBitsetType type;
  type.header.type_name = std::move(name);
  for (const FieldSpec& given : fields) {
    CompleteBitfield field;
    field.common.position = given.position;
    field.common.bitcount = given.bitcount;
    // The holder is the same for each field, whatever its bitcount.
    field.common.holder_type = prim(IdKind::Uint16);
    field.detail.name = given.name;
    type.field_seq.push_back(std::move(field));
  }
  return type;
}

// A registry stand-in: complete type objects by hash, counting the look-ups.
class MapTypeSource : public CompleteTypeSource {
 public:
  // Stores the object under a fake hash and answers its complete identifier.
  TypeIdentifier add(std::uint8_t seed, CompleteTypeObject object) {
    // The hash comes from the seed alone, not from the object's content. Adding under a used seed
    // replaces the earlier object, and identifiers already handed out then lead to the new one.
    objects_.insert_or_assign(fake_hash(seed), std::move(object));
    return TypeIdentifier::complete(fake_hash(seed));
  }
  std::optional<CompleteTypeObject> find_complete_by_hash(
      const EquivalenceHash& hash) const override {
    // Counted before the search, so a miss counts as well as a hit.
    ++lookups;
    auto it = objects_.find(hash);
    if (it == objects_.end()) return std::nullopt;
    return it->second;
  }

  // Mutable because the look-up is const; a plain int, so for use from one thread.
  mutable int lookups = 0;

 private:
  std::map<EquivalenceHash, CompleteTypeObject> objects_;
};

// The error is dropped and null answered; a test that wants the message must call
// DynamicType::create itself. The identifier is the same for any object built here.
inline DynamicTypePtr build_plain(CompleteTypeObject object) {
  auto built = DynamicType::create(std::move(object), TypeIdentifier::complete(fake_hash(0xEE)));
  return built ? *built : nullptr;
}

// Shares the 0xEE identifier with build_plain, so keep that seed out of the source to tell the
// built type from its dependencies.
inline DynamicTypePtr build_with(const MapTypeSource& source, CompleteTypeObject object) {
  auto built =
      DynamicType::with_registry(std::make_shared<const CompleteTypeObject>(std::move(object)),
                                 TypeIdentifier::complete(fake_hash(0xEE)), source);
  return built ? *built : nullptr;
}

}  // namespace zorvane::xtypes::test
