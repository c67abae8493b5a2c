#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "serialize/cdr/extensibility_kind.hpp"
#include "xtypes/dynamic_error.hpp"
#include "xtypes/indirect.hpp"
#include "xtypes/position_map.hpp"
#include "xtypes/shared_name.hpp"
#include "xtypes/type_identifier.hpp"
#include "xtypes/type_object.hpp"

namespace zorvane::xtypes {

class CompleteTypeSource;
class DynamicType;
struct DynamicTypeKind;
struct FlatReadPlan;
struct FlatWritePlan;
struct MemberDescriptor;
struct UnionMemberDescriptor;
struct ResolutionContext;

using serialize::cdr::ExtensibilityKind;
using DynamicTypePtr = std::shared_ptr<const DynamicType>;
using DynamicTypeResult = tl::expected<DynamicTypePtr, DynamicError>;

enum class PrimitiveKind : std::uint8_t {
  Boolean,
  Byte,
  Int8,
  Int16,
  Int32,
  Int64,
  Uint8,
  Uint16,
  Uint32,
  Uint64,
  Float32,
  Float64,
  Float128,
  Char8,
  Char16,
};

// Every `index` below is the entry's position in the list that holds it.

// A name of at most `kMaxSize` bytes as one word, its first byte the lowest and zeros past its
// end, with its length: two names of that size are equal when both words and lengths are.
struct PackedName {
  static constexpr std::size_t kMaxSize = 8;
  // `name` must be at most `kMaxSize` bytes.
  static PackedName of(std::string_view name) {
    PackedName packed{0, static_cast<std::uint32_t>(name.size())};
    for (std::size_t i = 0; i < name.size(); ++i) {
      packed.bytes |= std::uint64_t{static_cast<unsigned char>(name[i])} << (8 * i);
    }
    return packed;
  }
  std::uint64_t bytes = 0;
  std::uint32_t size = 0;
};

struct StructDescriptor {
  // Inherited members first, then the type's own in declaration order. A name or id given twice
  // stays twice in the list; the maps keep the later member.
  std::vector<MemberDescriptor> members;
  PositionMap<SharedName, NameLess> member_by_name;
  PositionMap<std::uint32_t> member_by_id;
  // For a structure of a few names: the names `member_by_name` keeps that fit a `PackedName`,
  // each with its member's position, scanned by a lookup of a name that fits one too, one
  // comparison per name and no name text read. Made by `index_members`; `packed_names_made`
  // tells an empty table from none.
  struct PackedEntry {
    PackedName name;
    std::uint32_t position = 0;
    // The member's `MemberDescriptor::slot`, so that a path read reaches the value without the
    // member.
    std::uint32_t slot = 0;
  };
  std::vector<PackedEntry> packed_names;
  bool packed_names_made = false;

  const MemberDescriptor* find_member_by_name(std::string_view name) const;
  // The entry of the packed name; null when the table holds no such name or was not made.
  const PackedEntry* find_packed_entry(PackedName name) const;
  // The member of the packed name (see `packed_names`); null when the table holds no such name
  // or was not made (where `find_member_by_name` still finds it).
  const MemberDescriptor* find_member_by_packed_name(PackedName name) const;
  // The same member's slot (its `MemberDescriptor::slot`); `kNoSlot` where that finds none.
  static constexpr std::uint32_t kNoSlot = UINT32_MAX;
  std::uint32_t find_slot_by_packed_name(PackedName name) const;
  const MemberDescriptor* find_member_by_id(std::uint32_t member_id) const;
  // Makes both maps of the whole member list (members are all appended first, so that each map
  // is made once); earlier members of a repeated name take the later one's slot.
  void index_members();
};

struct EnumLiteralDescriptor {
  std::string name;
  std::int32_t value = 0;
  bool is_default = false;
  std::size_t index = 0;
};

struct EnumDescriptor {
  std::vector<EnumLiteralDescriptor> literals;
  PositionMap<std::string, NameLess> literal_by_name;
  PositionMap<std::int32_t> literal_by_value;
  std::uint16_t bit_bound = 0;

  const EnumLiteralDescriptor* find_literal_by_value(std::int32_t value) const;
  const EnumLiteralDescriptor* find_literal_by_name(std::string_view name) const;
};

struct UnionDescriptor {
  Indirect<DynamicTypeKind> discriminator_type;
  std::vector<UnionMemberDescriptor> members;
  PositionMap<std::uint32_t> member_by_id;

  const UnionMemberDescriptor* find_member_by_id(std::uint32_t member_id) const;
};

struct BitflagDescriptor {
  SharedName name;
  std::uint16_t position = 0;
};

struct BitmaskDescriptor {
  std::uint16_t bit_bound = 0;
  std::vector<BitflagDescriptor> flags;
};

struct BitfieldDescriptor {
  SharedName name;
  std::uint16_t position = 0;
  std::uint8_t bitcount = 0;
};

struct BitsetDescriptor {
  std::vector<BitfieldDescriptor> fields;
  std::uint16_t total_bits = 0;
};

struct StringKind {
  std::optional<std::uint32_t> bound;
};
struct WStringKind {
  std::optional<std::uint32_t> bound;
};
struct SequenceKind {
  Indirect<DynamicTypeKind> element_type;
  std::optional<std::uint32_t> bound;
};
struct ArrayKind {
  Indirect<DynamicTypeKind> element_type;
  std::vector<std::uint32_t> dimensions;
};
struct MapKind {
  Indirect<DynamicTypeKind> key_type;
  Indirect<DynamicTypeKind> value_type;
  std::optional<std::uint32_t> bound;
};
// A named type that was not resolved.
struct ExternalTypeKind {
  TypeIdentifier type_identifier;
};
// A named type resolved through the registry, shared with every other reference to it.
struct TypeRefKind {
  DynamicTypePtr type;
};

// What a type is. Copies are deep except for `TypeRef`, which shares the referenced type.
struct DynamicTypeKind {
  // The variants, in this order.
  enum class Tag : std::uint8_t {
    Primitive,
    String,
    WString,
    Struct,
    Enum,
    Union,
    Bitmask,
    Bitset,
    Sequence,
    Array,
    Map,
    ExternalType,
    TypeRef,
  };
  std::variant<PrimitiveKind, StringKind, WStringKind, StructDescriptor, EnumDescriptor,
               UnionDescriptor, BitmaskDescriptor, BitsetDescriptor, SequenceKind, ArrayKind,
               MapKind, ExternalTypeKind, TypeRefKind>
      value;

  Tag tag() const { return static_cast<Tag>(value.index()); }
  template <Tag T>
  const auto* get_if() const {
    return std::get_if<static_cast<std::size_t>(T)>(&value);
  }
  // The kind itself, or for a `TypeRef` the referenced type's kind (never itself a `TypeRef`).
  const DynamicTypeKind& target() const;
};

struct MemberDescriptor {
  SharedName name;
  std::uint32_t member_id = 0;
  DynamicTypeKind member_type;
  bool is_key = false;
  bool is_optional = false;
  bool is_must_understand = false;
  std::size_t index = 0;
  // Where a sample of the structure keeps this member's value: the index of the member the
  // name map keeps for the name (the later one when a name is given twice).
  std::size_t slot = 0;
};

inline const StructDescriptor::PackedEntry* StructDescriptor::find_packed_entry(
    PackedName name) const {
  for (const PackedEntry& entry : packed_names) {
    if (entry.name.bytes == name.bytes && entry.name.size == name.size) return &entry;
  }
  return nullptr;
}

inline const MemberDescriptor* StructDescriptor::find_member_by_packed_name(PackedName name) const {
  const PackedEntry* entry = find_packed_entry(name);
  return entry ? &members[entry->position] : nullptr;
}

inline std::uint32_t StructDescriptor::find_slot_by_packed_name(PackedName name) const {
  const PackedEntry* entry = find_packed_entry(name);
  return entry ? entry->slot : kNoSlot;
}

struct UnionMemberDescriptor {
  SharedName name;
  std::uint32_t member_id = 0;
  DynamicTypeKind member_type;
  std::vector<std::int32_t> labels;
  bool is_default = false;
  bool is_must_understand = false;
  std::size_t index = 0;
};

// The run-time description of a structure, enumeration, union, bitmask or bitset, built from
// its complete type object. Immutable once built and always held through `DynamicTypePtr`, so
// samples, type supports and type references share one instance across threads.
class DynamicType {
 public:
  // Builds without a registry: every hashed identifier becomes `ExternalType`.
  static DynamicTypeResult create(CompleteTypeObject type_object, TypeIdentifier type_identifier);
  // Builds resolving hashed identifiers through `registry`, which is only read (a
  // `TypeRegistry` through `RegistryTypeSource`).
  static DynamicTypeResult with_registry(std::shared_ptr<const CompleteTypeObject> type_object,
                                         std::optional<TypeIdentifier> type_identifier,
                                         const CompleteTypeSource& registry);
  // The builder behind both; `type_object` must not be null, `context` is null for a build
  // without a registry. Alias type objects fail with `UnsupportedType`; so does a `None`
  // identifier anywhere in the object. Named types that are unknown, refer back to a type being
  // built or lie more than 64 deep are not errors: they stay `ExternalType`. Without
  // `type_identifier` the type's identifier is the complete one of its object, hashed when it
  // is first asked for: a type only decoded with never pays for the hash.
  static DynamicTypeResult build(std::shared_ptr<const CompleteTypeObject> type_object,
                                 std::optional<TypeIdentifier> type_identifier,
                                 ResolutionContext* context);

  const std::string& type_name() const { return type_name_; }
  const DynamicTypeKind& kind() const { return kind_; }
  ExtensibilityKind extensibility() const { return extensibility_; }
  const TypeIdentifier& type_identifier() const;
  const CompleteTypeObject& type_object() const { return *type_object_; }
  const std::shared_ptr<const CompleteTypeObject>& shared_type_object() const {
    return type_object_;
  }

  // The structure's descriptor; null for any other kind.
  const StructDescriptor* struct_descriptor() const {
    return kind_.get_if<DynamicTypeKind::Tag::Struct>();
  }
  // The key members sorted by member id, equal ids in declaration order; empty for a type that
  // is not a structure. Worked out once when the type is made; the pointers live as long as the
  // type.
  const std::vector<const MemberDescriptor*>& key_members() const { return key_members_; }
  // True when the key of a structure is bounded to at most 16 bytes in the key form, so that
  // its key hash is the key itself, zero-padded (see `key_size_bound`).
  bool key_fits_hash() const { return writing().key_fits_hash; }
  // For the payload reader: the plan of a flat structure (see `dynamic_flat_read_internal.hpp`),
  // worked out when the type is made; null for any other type.
  const FlatReadPlan* flat_read_plan() const { return flat_read_plan_.get(); }
  // For the payload writer: the same for writing (see `dynamic_flat_write_internal.hpp`).
  const FlatWritePlan* flat_write_plan() const { return writing().flat_write_plan.get(); }

  DynamicType(const DynamicType&) = delete;
  DynamicType& operator=(const DynamicType&) = delete;

 private:
  // Only `build` makes one, in a single block with its count.
  struct Made {
    explicit Made() = default;
  };

 public:
  DynamicType(Made, std::string type_name, DynamicTypeKind kind, ExtensibilityKind extensibility,
              std::optional<TypeIdentifier> type_identifier,
              std::shared_ptr<const CompleteTypeObject> type_object);

 private:
  std::string type_name_;
  DynamicTypeKind kind_;
  ExtensibilityKind extensibility_;
  // Given, or hashed from the type object once on first use (`hash_identifier_`).
  mutable TypeIdentifier type_identifier_;
  mutable std::once_flag identifier_once_;
  bool hash_identifier_ = false;
  std::shared_ptr<const CompleteTypeObject> type_object_;
  // What only writers and key hashes ask: a type made to decode one sample never works it out.
  struct Writing {
    bool key_fits_hash = false;
    std::shared_ptr<const FlatWritePlan> flat_write_plan;
  };
  // Worked out once, on first use, whichever thread asks first.
  const Writing& writing() const;

  std::vector<const MemberDescriptor*> key_members_;
  std::shared_ptr<const FlatReadPlan> flat_read_plan_;
  mutable Writing writing_;
  mutable std::once_flag writing_once_;
};

// The kind an identifier stands for. Hashed identifiers become `ExternalType` without a
// context, else `TypeRef` to a type built from the context's registry (or `ExternalType` when
// it is unknown, in progress or more than 64 named types deep).
tl::expected<DynamicTypeKind, DynamicError> resolve_type_identifier(const TypeIdentifier& id,
                                                                    ResolutionContext* context);

// The number of elements of an array of these dimensions (1 for none), computed in 64 bits;
// above 0xFFFFFFFF it is refused with "array dimensions overflow element count: [a, b]".
tl::expected<std::uint64_t, DynamicError> array_element_count(
    std::span<const std::uint32_t> dimensions);

// The member a union label selects: the first member listing it (labels sign-extended), else
// the first default member, else "no union member matches discriminator " + label.
tl::expected<const UnionMemberDescriptor*, std::string> select_union_member(
    std::span<const UnionMemberDescriptor> members, std::int64_t label);

}  // namespace zorvane::xtypes
