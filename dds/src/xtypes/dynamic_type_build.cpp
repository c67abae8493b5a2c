// Building a dynamic type from a complete type object.
#include <fmt/format.h>

#include <algorithm>

#include "xtypes/dynamic_flat_read_internal.hpp"
#include "xtypes/dynamic_flat_write_internal.hpp"
#include "xtypes/dynamic_key.hpp"
#include "xtypes/dynamic_type.hpp"
#include "xtypes/dynamic_type_resolution.hpp"
#include "xtypes/type_object_xcdr2_writer.hpp"

namespace zorvane::xtypes {
namespace {

// The kind byte of alias type objects, named in the refusal.
constexpr unsigned kAliasKindByte = 0x53;

// What the builder makes of one type object, before it is wrapped into a `DynamicType`.
struct Built {
  std::string type_name;
  DynamicTypeKind kind;
  ExtensibilityKind extensibility = ExtensibilityKind::Final;
};
using BuildResult = tl::expected<Built, DynamicError>;

bool has_flag(MemberFlag flags, std::uint16_t bit) { return (flags.value & bit) != 0; }

// The members of the base structure, or nothing when the base is not a resolved structure.
tl::expected<void, DynamicError> inherit_members(const CompleteStructType& type,
                                                 ResolutionContext* context,
                                                 StructDescriptor& out) {
  // The base is copied only when no own member carries the same type identifier. If one does, the
  // function succeeds with nothing added, so the caller goes on with the own members alone.
  const auto& base = type.header.base_type;
  if (!base) return {};
  for (const auto& member : type.member_seq) {
    if (member.common.member_type_id == *base) return {};
  }
  // A base that cannot be resolved fails the whole build, while one that resolves to something
  // other than a structure reference merely adds nothing.
  auto resolved = resolve_type_identifier(*base, context);
  if (!resolved) return tl::unexpected(std::move(resolved.error()));
  const auto* ref = resolved->get_if<DynamicTypeKind::Tag::TypeRef>();
  if (ref == nullptr) return {};
  const StructDescriptor* base_struct = ref->type->struct_descriptor();
  if (base_struct == nullptr) return {};
  // Room for both parts is taken before the copy, so the own members appended later by
  // `build_struct` cause no reallocation.
  out.members.reserve(base_struct->members.size() + type.member_seq.size());
  // The list of a base built here already holds what that base inherited, so one copy flattens a
  // whole chain: with A{a}, B : A{b} and C : B{c}, C copies a and b from B and then adds c. The
  // copies still carry the base's index and slot until `index_members` renumbers them.
  out.members.insert(out.members.end(), base_struct->members.begin(), base_struct->members.end());
  return {};
}

// Inherited members go in before the own ones, so positions count from the root of the hierarchy
// down. The first member type that fails to resolve ends the build with its error, and the partly
// filled descriptor is dropped.
BuildResult build_struct(const CompleteStructType& type, ResolutionContext* context) {
  StructDescriptor descriptor;
  descriptor.members.reserve(type.member_seq.size());
  if (auto inherited = inherit_members(type, context, descriptor); !inherited) {
    return tl::unexpected(std::move(inherited.error()));
  }
  for (const auto& member : type.member_seq) {
    auto member_type = resolve_type_identifier(member.common.member_type_id, context);
    if (!member_type) return tl::unexpected(std::move(member_type.error()));
    const MemberFlag flags = member.common.member_flags;
    MemberDescriptor d;
    d.name = SharedName(member.detail.name);
    d.member_id = member.common.member_id;
    d.member_type = std::move(*member_type);
    d.is_key = has_flag(flags, MemberFlag::kKey);
    d.is_optional = has_flag(flags, MemberFlag::kOptional);
    d.is_must_understand = has_flag(flags, MemberFlag::kMustUnderstand);
    descriptor.members.push_back(std::move(d));
  }
  // Has to follow the last push_back: it numbers the members by position and builds the name and
  // id maps from those positions, so a member added afterwards would not be found by name or id.
  descriptor.index_members();
  return Built{type.header.detail.type_name, DynamicTypeKind{std::move(descriptor)},
               type.struct_flags.extensibility()};
}

BuildResult build_enum(const CompleteEnumeratedType& type) {
  EnumDescriptor descriptor;
  descriptor.bit_bound = type.header.common.bit_bound;
  descriptor.literals.reserve(type.literal_seq.size());
  for (const auto& literal : type.literal_seq) {
    // Taken before the push, so it equals the position the literal is about to get: 0 for the
    // first, 1 for the second.
    const std::size_t index = descriptor.literals.size();
    // Only the lowest flag bit decides whether the literal is the default: flags of 1 or 3 give
    // true, 0 or 2 give false.
    descriptor.literals.push_back(EnumLiteralDescriptor{
        literal.detail.name, literal.common.value, (literal.common.flags.value & 1) != 0, index});
  }
  using Literal = EnumLiteralDescriptor;
  // The maps hold positions, not pointers, so they stay right when the descriptor is moved into
  // the kind. The lookups index `literals` with them, so its order must not change afterwards.
  descriptor.literal_by_name = PositionMap<std::string, NameLess>::of(
      descriptor.literals, [](const Literal& l) { return l.name; });
  descriptor.literal_by_value =
      PositionMap<std::int32_t>::of(descriptor.literals, [](const Literal& l) { return l.value; });
  return Built{type.header.detail.type_name, DynamicTypeKind{std::move(descriptor)},
               type.enum_flags.extensibility()};
}

BuildResult build_union(const CompleteUnionType& type, ResolutionContext* context) {
  // The discriminator is resolved ahead of the members, so its error is the one reported when both
  // would fail.
  auto discriminator = resolve_type_identifier(type.discriminator.type_id, context);
  if (!discriminator) return tl::unexpected(std::move(discriminator.error()));
  UnionDescriptor descriptor{Indirect<DynamicTypeKind>(std::move(*discriminator)), {}, {}};
  for (const auto& member : type.member_seq) {
    auto member_type = resolve_type_identifier(member.common.member_type_id, context);
    if (!member_type) return tl::unexpected(std::move(member_type.error()));
    const MemberFlag flags = member.common.member_flags;
    const std::size_t index = descriptor.members.size();
    UnionMemberDescriptor d;
    d.name = SharedName(member.detail.name);
    d.member_id = member.common.member_id;
    d.member_type = std::move(*member_type);
    // `select_union_member` compares these labels with the discriminator value in member order and
    // turns to the member marked as default only when none matches.
    d.labels = member.common.label_seq;
    d.is_default = has_flag(flags, MemberFlag::kDefault);
    d.is_must_understand = has_flag(flags, MemberFlag::kMustUnderstand);
    d.index = index;
    descriptor.members.push_back(std::move(d));
  }
  descriptor.member_by_id = PositionMap<std::uint32_t>::of(
      descriptor.members, [](const UnionMemberDescriptor& m) { return m.member_id; });
  return Built{type.header.type_name, DynamicTypeKind{std::move(descriptor)},
               type.union_flags.extensibility()};
}

// Flags hold just a name and a position and refer to no other type, so no context is needed and
// this builder returns no error of its own.
BuildResult build_bitmask(const CompleteBitmaskType& type) {
  BitmaskDescriptor descriptor;
  descriptor.bit_bound = type.header.common.bit_bound;
  for (const auto& flag : type.flag_seq) {
    descriptor.flags.push_back(
        BitflagDescriptor{SharedName(flag.detail.name), flag.common.position});
  }
  return Built{type.header.detail.type_name, DynamicTypeKind{std::move(descriptor)},
               type.bitmask_flags.extensibility()};
}

BuildResult build_bitset(const CompleteBitsetType& type) {
  BitsetDescriptor descriptor;
  for (const auto& field : type.field_seq) {
    descriptor.fields.push_back(BitfieldDescriptor{SharedName(field.detail.name),
                                                   field.common.position, field.common.bitcount});
    // Kept in 16 bits like the field positions themselves.
    const auto end = static_cast<std::uint16_t>(field.common.position + field.common.bitcount);
    // The width is the furthest end of a field, not the sum of the widths, so gaps count and field
    // order does not matter: 3 bits at position 0 and 4 bits at position 8 end at 3 and 12, giving
    // 12.
    if (end > descriptor.total_bits) descriptor.total_bits = end;
  }
  return Built{type.header.type_name, DynamicTypeKind{std::move(descriptor)},
               type.bitset_flags.extensibility()};
}

BuildResult build_kind(const CompleteTypeObject& object, ResolutionContext* context) {
  // The variant index is read as a `TypeKindIndex`, so the enumerators must keep the order of the
  // variant's alternatives; otherwise `std::get` would throw for the mismatched type.
  switch (static_cast<TypeKindIndex>(object.index())) {
    case TypeKindIndex::Struct:
      return build_struct(std::get<CompleteStructType>(object), context);
    case TypeKindIndex::Enum:
      return build_enum(std::get<CompleteEnumeratedType>(object));
    case TypeKindIndex::Union:
      return build_union(std::get<CompleteUnionType>(object), context);
    case TypeKindIndex::Bitmask:
      return build_bitmask(std::get<CompleteBitmaskType>(object));
    case TypeKindIndex::Bitset:
      return build_bitset(std::get<CompleteBitsetType>(object));
    // Leaves the switch for the refusal below, whose text then reads "TypeObject kind 0x53 not yet
    // supported for DynamicType".
    case TypeKindIndex::Alias:
      break;
  }
  return tl::unexpected(DynamicError::unsupported_type(
      fmt::format("TypeObject kind 0x{:02X} not yet supported for DynamicType", kAliasKindByte)));
}

}  // namespace

DynamicTypeResult DynamicType::build(std::shared_ptr<const CompleteTypeObject> type_object,
                                     std::optional<TypeIdentifier> type_identifier,
                                     ResolutionContext* context) {
  // `type_object` must not be null, as it is dereferenced at once. `context` may be null, which is
  // what `create` passes.
  auto built = build_kind(*type_object, context);
  if (!built) return tl::unexpected(std::move(built.error()));
  // The type object is handed over only now, after the descriptors were built from it, and the new
  // type shares ownership of it. An absent identifier is passed on as absent, which makes
  // `type_identifier` compute one on demand.
  return std::make_shared<const DynamicType>(Made{}, std::move(built->type_name),
                                             std::move(built->kind), built->extensibility,
                                             std::move(type_identifier), std::move(type_object));
}

DynamicTypeResult DynamicType::create(CompleteTypeObject type_object,
                                      TypeIdentifier type_identifier) {
  return build(std::make_shared<const CompleteTypeObject>(std::move(type_object)),
               std::move(type_identifier), nullptr);
}

DynamicTypeResult DynamicType::with_registry(std::shared_ptr<const CompleteTypeObject> type_object,
                                             std::optional<TypeIdentifier> type_identifier,
                                             const CompleteTypeSource& registry) {
  // The context lives on the stack for this one build. It serves the resolution of referenced
  // types and is not given to the new type's constructor.
  ResolutionContext context(registry);
  return build(std::move(type_object), std::move(type_identifier), &context);
}

// Moving the value out of `type_identifier` leaves the optional engaged, so the later test for
// `hash_identifier_` still tells whether the caller gave an identifier.
DynamicType::DynamicType(Made, std::string type_name, DynamicTypeKind kind,
                         ExtensibilityKind extensibility,
                         std::optional<TypeIdentifier> type_identifier,
                         std::shared_ptr<const CompleteTypeObject> type_object)
    : type_name_(std::move(type_name)),
      kind_(std::move(kind)),
      extensibility_(extensibility),
      type_identifier_(type_identifier ? std::move(*type_identifier) : TypeIdentifier()),
      hash_identifier_(!type_identifier),
      type_object_(std::move(type_object)) {
  // What every key write and key hash asks of the type, worked out once; the types it refers
  // to are complete before it.
  if (const StructDescriptor* descriptor = struct_descriptor()) {
    // The collected pointers lead into the member vector held by `kind_`, so that vector must not
    // grow or be reordered during the life of the type.
    for (const MemberDescriptor& member : descriptor->members) {
      if (member.is_key) key_members_.push_back(&member);
    }
    // Key members are ordered by id, not by declaration, and the stable sort keeps equal ids in
    // declaration order: ids 7, 2, 7 become 2, then the first 7, then the second.
    std::stable_sort(key_members_.begin(), key_members_.end(),
                     [](const auto* a, const auto* b) { return a->member_id < b->member_id; });
  }
  // Stays last because it receives the whole object, which must already have its kind and its
  // sorted key members.
  flat_read_plan_ = make_flat_read_plan(*this);
}

const DynamicType::Writing& DynamicType::writing() const {
  // The key bound asks for the key members, never for these, so the once cannot recurse.
  std::call_once(writing_once_, [this] {
    const KeySizeBound bound = key_size_bound(*this);
    // An unbounded key never fits, whatever its size field says; a bounded one fits at 16 and no
    // longer at 17.
    writing_.key_fits_hash = bound.bounded && bound.size <= 16;
    // Runs inside the same once, so the plan maker must not call `writing` on this type either:
    // entering `call_once` again on the same flag deadlocks.
    writing_.flat_write_plan = make_flat_write_plan(*this);
  });
  return writing_;
}

const TypeIdentifier& DynamicType::type_identifier() const {
  // The flag is set by the constructor alone, so it can be read without locking. A type given an
  // identifier skips the once, and for the others concurrent first callers wait until one of them
  // has stored the hash.
  if (hash_identifier_) {
    std::call_once(identifier_once_, [this] {
      type_identifier_ =
          TypeIdentifier::complete(compute_equivalence_hash(TypeObject{*type_object_}));
    });
  }
  return type_identifier_;
}

}  // namespace zorvane::xtypes
