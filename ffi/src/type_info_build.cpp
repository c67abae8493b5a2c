/*
 * Turns a type description gathered piece by piece into a complete XTypes type object, and
 * supplies the type identifiers its members use. The free functions map scalar codes, string
 * bounds, collections and names to identifiers, while the add methods collect literals, flags and
 * nested types. build_type_object reads that state without changing it, so it can run again after
 * more has been added. A nested type is hashed and stored together with its own dependencies, so
 * its identifier reflects what it held when it was added. field_descriptors offers the same fields
 * in a narrower form, or nothing when one does not fit.
 */
#include <algorithm>
#include <cstring>
#include <iterator>

#include "type_info.hpp"
#include "xtypes/md5.hpp"
#include "xtypes/type_object_xcdr2_writer.hpp"

namespace zorvane::ffi {

using dcps::topic::FieldDescriptor;
using xtypes::EquivalenceKind;
using xtypes::MemberFlag;
using xtypes::PlainCollectionHeader;
using xtypes::TypeIdentifier;
using xtypes::TypeObject;
using IdKind = TypeIdentifier::Kind;

std::optional<TypeIdentifier> identifier_of_code(std::uint32_t code) {
  // The code is the index into this table, so the order of the entries is the mapping: 0 gives
  // Boolean, 5 Int32, 15 String16. type_code_of in type_object.cpp answers the same numbers for
  // these kinds, so the two must change together.
  static constexpr IdKind kKinds[] = {IdKind::Boolean, IdKind::Byte,    IdKind::Char8,  IdKind::Int8,
                                    IdKind::Int16,   IdKind::Int32,   IdKind::Int64,  IdKind::Uint8,
                                    IdKind::Uint16,  IdKind::Uint32,  IdKind::Uint64, IdKind::Float32,
                                    IdKind::Float64, IdKind::String8, IdKind::Char16, IdKind::String16};
  if (code >= std::size(kKinds)) return std::nullopt;
  return TypeIdentifier(kKinds[code]);
}

TypeIdentifier string_identifier(std::uint32_t max_length, bool wide) {
  // 0 stands for no bound and gives the plain string kind. Bounds 1 to 255 fit the one-byte small
  // form and larger ones take the large form: 255 is small, 256 is large.
  if (max_length == 0) return TypeIdentifier(wide ? IdKind::String16 : IdKind::String8);
  if (max_length <= 255) {
    const auto bound = static_cast<std::uint8_t>(max_length);
    return wide ? TypeIdentifier::string16_small(bound) : TypeIdentifier::string8_small(bound);
  }
  return wide ? TypeIdentifier::string16_large(max_length)
              : TypeIdentifier::string8_large(max_length);
}

namespace {

PlainCollectionHeader header_for(const TypeIdentifier& element) {
  return {.equiv_kind = element.equivalence_kind(), .element_flags = {}};
}

}  // namespace

TypeIdentifier sequence_identifier(TypeIdentifier element, std::uint32_t bound) {
  // Read before the element is moved into the result; afterwards its equivalence kind could no
  // longer be relied on. Unlike string_identifier, a bound of 0 has no case of its own and is
  // stored as 0 in the small form.
  const auto header = header_for(element);
  if (bound > 255) return TypeIdentifier::plain_sequence_large(header, bound, std::move(element));
  return TypeIdentifier::plain_sequence_small(header, static_cast<std::uint8_t>(bound),
                                              std::move(element));
}

TypeIdentifier array_identifier(TypeIdentifier element, std::uint32_t length) {
  const auto header = header_for(element);
  // The braces make a list of one dimension, so an array of arrays is built by passing an array
  // identifier as the element. Lengths up to 255 are stored in one byte.
  if (length > 255) return TypeIdentifier::plain_array_large(header, {length}, std::move(element));
  return TypeIdentifier::plain_array_small(header, {static_cast<std::uint8_t>(length)},
                                           std::move(element));
}

TypeIdentifier named_identifier(std::string_view type_name) {
  // The hash covers the name alone, so two types of the same name get the same identifier whatever
  // their members are. Only as many leading digest bytes are kept as an EquivalenceHash holds.
  const auto digest = xtypes::md5(type_name);
  xtypes::EquivalenceHash hash;
  std::memcpy(hash.data(), digest.data(), hash.size());
  return TypeIdentifier::minimal(hash);
}

TypeIdentifier complete_type_identifier_of(const TypeObject& object) {
  // Here the hash covers the whole type object, so a change to a member or a name in it gives
  // another identifier.
  return TypeIdentifier::complete(xtypes::compute_equivalence_hash(object));
}

MemberFlag member_flags_of(std::uint32_t field_flags) {
  std::uint16_t flags = 0;
  // A key is marked must-understand as well. A field with only kFieldKey set therefore reads back
  // through c_flags_of as 1 | 4 = 5.
  if (field_flags & kFieldKey) flags |= MemberFlag::kKey | MemberFlag::kMustUnderstand;
  if (field_flags & 2) flags |= MemberFlag::kOptional;
  if (field_flags & 4) flags |= MemberFlag::kMustUnderstand;
  if (field_flags & 8) flags |= MemberFlag::kExternal;
  return {flags};
}

void TypeInfo::add_literal(std::string_view name, std::int32_t value, bool is_default) {
  // A literal added to anything but an enumeration is dropped without a report; add_flag does the
  // same outside a bitmask.
  if (kind_ == Kind::Enum) literals_.push_back({std::string(name), value, is_default});
}

void TypeInfo::add_flag(std::string_view name, std::uint16_t position) {
  if (kind_ == Kind::Bitmask) flags_.push_back({std::string(name), position});
}

TypeIdentifier TypeInfo::add_nested_type(const TypeInfo& nested) {
  auto object = nested.build_type_object();
  // Taken while the object is still whole, since it is moved into the list below.
  auto id = complete_type_identifier_of(object);
  // Copied first: the nested builder may be this one.
  xtypes::TypeObjectPairs incoming = nested.dependencies_;
  incoming.insert(incoming.begin(), {id, std::move(object)});
  for (auto& entry : incoming) {
    // Entries are matched by identifier and the one already held stays, so adding the same nested
    // type twice stores it once. If the nested builder has changed in between, its hash differs
    // and it is stored as a further entry.
    const bool held = std::any_of(dependencies_.begin(), dependencies_.end(),
                                  [&](const auto& known) { return known.first == entry.first; });
    if (!held) dependencies_.push_back(std::move(entry));
  }
  return id;
}

bool TypeInfo::has_key() const {
  // Looks at the flags of this type's own fields only, not into nested types; with no fields the
  // answer is false.
  return std::any_of(fields_.begin(), fields_.end(),
                     [](const Field& field) { return (field.flags & kFieldKey) != 0; });
}

TypeObject TypeInfo::build_type_object() const {
  xtypes::CompleteTypeObject complete;
  switch (kind_) {
    case Kind::Struct: {
      xtypes::CompleteStructType type;
      type.struct_flags.value = extensibility_;
      type.header.detail.type_name = type_name_;
      std::uint32_t id = 0;
      for (const Field& field : fields_) {
        xtypes::CompleteStructMember member;
        // Member ids follow the order of the fields from 0, so the third field gets 2. Putting a
        // field in front of others renumbers them and changes the type's hash.
        member.common.member_id = id++;
        member.common.member_flags = member_flags_of(field.flags);
        member.common.member_type_id = field.type;
        member.detail.name = field.name;
        type.add_member(std::move(member));
      }
      complete = std::move(type);
      break;
    }
    case Kind::Enum: {
      xtypes::CompleteEnumeratedType type;
      type.header.common.bit_bound = bit_bound_;
      type.header.detail.type_name = type_name_;
      for (const Literal& literal : literals_) {
        xtypes::CompleteEnumeratedLiteral entry;
        entry.common.value = literal.value;
        entry.common.flags.value = literal.is_default ? 1 : 0;
        entry.detail.name = literal.name;
        type.add_literal(std::move(entry));
      }
      complete = std::move(type);
      break;
    }
    case Kind::Bitmask: {
      xtypes::CompleteBitmaskType type;
      type.header.common.bit_bound = bit_bound_;
      type.header.detail.type_name = type_name_;
      for (const Flag& flag : flags_) {
        xtypes::CompleteBitflag entry;
        entry.common.position = flag.position;
        entry.detail.name = flag.name;
        type.add_flag(std::move(entry));
      }
      complete = std::move(type);
      break;
    }
  }
  return TypeObject{std::move(complete)};
}

namespace {

// The descriptor code of a member type a descriptor can name; none for the rest.
std::optional<std::uint32_t> descriptor_code_of(const TypeIdentifier& type) {
  // This numbering is separate from that of identifier_of_code: Int32 is 1 here and 5 there.
  // Information is lost on the way, as a string's bound is dropped and Byte and Uint8 share 8.
  switch (type.kind()) {
    case IdKind::String8:
    case IdKind::String8Small:
    case IdKind::String8Large:
      return 0;
    case IdKind::Int32:
      return 1;
    case IdKind::Uint32:
      return 2;
    case IdKind::Int16:
      return 3;
    case IdKind::Uint16:
      return 4;
    case IdKind::Int64:
      return 5;
    case IdKind::Uint64:
      return 6;
    case IdKind::Int8:
      return 7;
    case IdKind::Byte:
    case IdKind::Uint8:
      return 8;
    case IdKind::Boolean:
      return 9;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<std::vector<FieldDescriptor>> TypeInfo::field_descriptors() const {
  // No value means the type cannot be described this way, which differs from the empty list a
  // structure without fields gets.
  if (kind_ != Kind::Struct || extensibility_ == 2) return std::nullopt;
  std::vector<FieldDescriptor> descriptors;
  descriptors.reserve(fields_.size());
  for (const Field& field : fields_) {
    const auto code = descriptor_code_of(field.type);
    // One field without a code voids the whole list, so a caller does not receive descriptors with
    // a field silently left out.
    if (!code) return std::nullopt;
    descriptors.push_back(
        {.name = field.name, .type_code = *code, .is_key = (field.flags & kFieldKey) != 0});
  }
  return descriptors;
}

}  // namespace zorvane::ffi
