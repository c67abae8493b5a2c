/*
 * Turns a catalogue description into the complete type object from which the type's identifier is
 * hashed. `build_type_object` chooses a builder by shape; the builders copy ids, flags and names
 * as they stand, and `member_type_identifier` resolves the member types. A member of a described
 * type leads back into `type_identifier`, which may have to build that type's object first, so the
 * work recurses through the member types. Fields that the builders do not set keep their defaults.
 */
#include <string>
#include <utility>

#include "xtypes/own_type_catalogue_internal.hpp"
#include "xtypes/own_types.hpp"
#include "xtypes/type_object.hpp"

namespace zorvane::xtypes {
namespace {

using own::Description;
using own::MemberType;
using Kind = TypeIdentifier::Kind;

// Element flags 0 and the element's own equivalence kind: `Complete` for a described element,
// `Minimal` when its placeholder was answered on recursion.
PlainCollectionHeader header_for(const TypeIdentifier& element) {
  PlainCollectionHeader header;
  header.equiv_kind = element.equivalence_kind();
  return header;
}

TypeIdentifier unbounded_sequence(TypeIdentifier element) {
  // Taken in its own statement because function arguments are evaluated in no fixed order: within
  // the call, the element could already be moved from when its kind is read.
  const auto header = header_for(element);
  return TypeIdentifier::plain_sequence_small(header, 0, std::move(element));
}

TypeIdentifier member_type_identifier(const MemberType& type) {
  switch (type.form) {
    case MemberType::Form::Primitive:
      return TypeIdentifier(type.primitive);
    case MemberType::Form::OctetSequence:
      return unbounded_sequence(TypeIdentifier(Kind::Byte));
    case MemberType::Form::StringSequence:
      return unbounded_sequence(TypeIdentifier(Kind::String8));
    case MemberType::Form::OctetArray: {
      TypeIdentifier element(Kind::Byte);
      const auto header = header_for(element);
      return TypeIdentifier::plain_array_small(header, {type.array_bound}, std::move(element));
    }
    case MemberType::Form::GuidPrefix:
      return guid_prefix_type_identifier();
    case MemberType::Form::Described:
      return type_identifier(type.described);
    case MemberType::Form::SequenceOfDescribed:
      return unbounded_sequence(type_identifier(type.described));
    case MemberType::Form::NameHash:
      return type_name_identifier(type.name);
  }
  // Reached only by a value outside the enumeration, and yields a default identifier.
  return {};
}

CompleteTypeDetail type_detail(const Description& d) {
  CompleteTypeDetail detail;
  // The module path stays out of the object; it only serves the qualified name by which recursion
  // is tracked.
  detail.type_name = std::string(d.short_name);
  return detail;
}

CompleteMemberDetail member_detail(std::string_view name) {
  CompleteMemberDetail detail;
  detail.name = std::string(name);
  return detail;
}

CompleteTypeObject build_struct(const Description& d) {
  CompleteStructType type;
  type.struct_flags.value = d.type_flags;
  type.header.detail = type_detail(d);
  for (const auto& m : d.members) {
    CompleteStructMember member;
    member.common.member_id = m.id;
    member.common.member_flags.value = m.flags;
    member.common.member_type_id = member_type_identifier(m.type);
    member.detail = member_detail(m.name);
    type.add_member(std::move(member));
  }
  // The index selects the alternative of the object variant (0 structure, 1 enumeration, 2 union),
  // so it must follow the order in which those are declared.
  return CompleteTypeObject(std::in_place_index<0>, std::move(type));
}

CompleteTypeObject build_enum(const Description& d) {
  CompleteEnumeratedType type;
  // The same for every enumeration, wide enough for the 32-bit `Literal::value`. `type_flags` is
  // not read for this shape.
  type.header.common.bit_bound = 32;
  type.header.detail = type_detail(d);
  for (const auto& l : d.literals) {
    CompleteEnumeratedLiteral literal;
    literal.common.value = l.value;
    literal.detail = member_detail(l.name);
    type.add_literal(std::move(literal));
  }
  return CompleteTypeObject(std::in_place_index<1>, std::move(type));
}

CompleteTypeObject build_union(const Description& d) {
  CompleteUnionType type;
  type.union_flags.value = d.type_flags;
  // Fixed for every described union, and as wide as `Member::label`.
  type.discriminator.type_id = TypeIdentifier(Kind::Int32);
  type.header = type_detail(d);
  for (const auto& m : d.members) {
    CompleteUnionMember member;
    member.common.member_id = m.id;
    member.common.member_flags.value = m.flags;
    member.common.member_type_id = member_type_identifier(m.type);
    // One label per member: `KeepLast` of the history union gets the sequence {0}.
    member.common.label_seq = {m.label};
    member.detail = member_detail(m.name);
    type.member_seq.push_back(std::move(member));
  }
  return CompleteTypeObject(std::in_place_index<2>, std::move(type));
}

}  // namespace

// Builds afresh on every call; only the identifiers of the member types come from a cache.
TypeObject build_type_object(OwnType type) {
  const auto& d = own::description(type);
  TypeObject object;
  switch (d.shape) {
    case own::Shape::Struct:
      object.value = build_struct(d);
      break;
    case own::Shape::Enum:
      object.value = build_enum(d);
      break;
    case own::Shape::Union:
      object.value = build_union(d);
      break;
  }
  return object;
}

}  // namespace zorvane::xtypes
