#include "xtypes/type_object_classic_writer.hpp"

#include <bit>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <variant>

namespace zorvane::xtypes {

namespace {

template <class T>
void put_le(ClassicBytes& out, T value) {
  using U = std::make_unsigned_t<T>;
  const auto bits = static_cast<U>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  }
}

void put_u8(ClassicBytes& out, std::uint8_t v) { out.push_back(v); }
void put_u16(ClassicBytes& out, std::uint16_t v) { put_le(out, v); }
void put_u32(ClassicBytes& out, std::uint32_t v) { put_le(out, v); }

void put_string(ClassicBytes& out, std::string_view text) {
  put_u32(out, static_cast<std::uint32_t>(text.size() + 1));
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

template <class T>
void put_list(ClassicBytes& out, const std::vector<T>& items) {
  put_u32(out, static_cast<std::uint32_t>(items.size()));
  for (const T& item : items) write_classic(item, out);
}

void put_optional_identifier(ClassicBytes& out, const std::optional<TypeIdentifier>& id) {
  put_u8(out, id ? 1 : 0);
  if (id) id->serialize(out);
}

bool any(const AppliedBuiltinTypeAnnotations& a) {
  return a.verbatim || a.nested || a.data_representation;
}
bool any(const AppliedBuiltinMemberAnnotations& a) { return a.unit || a.min || a.max || a.hash_id; }

// An all-absent record goes out as absent: the reader could not tell the two apart anyway.
template <class Builtin>
void put_builtin(ClassicBytes& out, const std::optional<Builtin>& builtin) {
  if (builtin && any(*builtin)) {
    put_u8(out, 1);
    write_classic(*builtin, out);
  } else {
    put_u8(out, 0);
  }
}

template <class T>
void put_optional_value(ClassicBytes& out, const std::optional<T>& value) {
  put_u8(out, value ? 1 : 0);
  if (value) write_classic(*value, out);
}

constexpr ClassicKind kKinds[] = {ClassicKind::Struct, ClassicKind::Enum,    ClassicKind::Union,
                                  ClassicKind::Alias,  ClassicKind::Bitmask, ClassicKind::Bitset};

template <class Object>
void put_object(ClassicBytes& out, const Object& object) {
  put_u8(out, static_cast<std::uint8_t>(kKinds[object.index()]));
  std::visit([&](const auto& type) { write_classic(type, out); }, object);
}

ClassicBytes whole(const TypeObject& object, bool header) {
  ClassicBytes out;
  if (header) out = {0x00, 0x01, 0x00, 0x00};
  put_u8(out, static_cast<std::uint8_t>(object.equivalence_kind()));
  std::visit([&](const auto& inner) { write_classic(inner, out); }, object.value);
  return out;
}

}  // namespace

std::vector<std::uint8_t> TypeObject::serialize() const { return whole(*this, true); }
std::vector<std::uint8_t> TypeObject::serialize_without_header() const {
  return whole(*this, false);
}

void write_classic(const MinimalTypeObject& object, ClassicBytes& out) { put_object(out, object); }
void write_classic(const CompleteTypeObject& object, ClassicBytes& out) { put_object(out, object); }

void write_classic(const MinimalStructType& type, ClassicBytes& out) {
  put_u16(out, type.struct_flags.value);
  write_classic(type.header, out);
  put_list(out, type.member_seq);
}
void write_classic(const MinimalEnumeratedType& type, ClassicBytes& out) {
  put_u16(out, type.enum_flags.value);
  write_classic(type.header, out);
  put_list(out, type.literal_seq);
}
void write_classic(const MinimalUnionType& type, ClassicBytes& out) {
  put_u16(out, type.union_flags.value);
  write_classic(type.discriminator, out);
  put_list(out, type.member_seq);
}
void write_classic(const MinimalAliasType& type, ClassicBytes& out) {
  put_u16(out, type.alias_flags.value);
  write_classic(type.body, out);
}
void write_classic(const MinimalBitmaskType& type, ClassicBytes& out) {
  put_u16(out, type.bitmask_flags.value);
  write_classic(type.header, out);
  put_list(out, type.flag_seq);
}
void write_classic(const MinimalBitsetType& type, ClassicBytes& out) {
  put_u16(out, type.bitset_flags.value);
  put_list(out, type.field_seq);
}

void write_classic(const CompleteStructType& type, ClassicBytes& out) {
  put_u16(out, type.struct_flags.value);
  write_classic(type.header, out);
  put_list(out, type.member_seq);
}
void write_classic(const CompleteEnumeratedType& type, ClassicBytes& out) {
  put_u16(out, type.enum_flags.value);
  write_classic(type.header, out);
  put_list(out, type.literal_seq);
}
// The discriminator comes before the header's detail here, unlike the XCDR2 form.
void write_classic(const CompleteUnionType& type, ClassicBytes& out) {
  put_u16(out, type.union_flags.value);
  write_classic(type.discriminator, out);
  write_classic(type.header, out);
  put_list(out, type.member_seq);
}
void write_classic(const CompleteAliasType& type, ClassicBytes& out) {
  put_u16(out, type.alias_flags.value);
  write_classic(type.header, out);
  write_classic(type.body, out);
}
void write_classic(const CompleteBitmaskType& type, ClassicBytes& out) {
  put_u16(out, type.bitmask_flags.value);
  write_classic(type.header, out);
  put_list(out, type.flag_seq);
}
void write_classic(const CompleteBitsetType& type, ClassicBytes& out) {
  put_u16(out, type.bitset_flags.value);
  write_classic(type.header, out);
  put_list(out, type.field_seq);
}

void write_classic(const MinimalStructHeader& header, ClassicBytes& out) {
  put_optional_identifier(out, header.base_type);
}
void write_classic(const CompleteStructHeader& header, ClassicBytes& out) {
  put_optional_identifier(out, header.base_type);
  write_classic(header.detail, out);
}
void write_classic(const MinimalEnumeratedHeader& header, ClassicBytes& out) {
  write_classic(header.common, out);
}
void write_classic(const CompleteEnumeratedHeader& header, ClassicBytes& out) {
  write_classic(header.common, out);
  write_classic(header.detail, out);
}
void write_classic(const CommonEnumeratedHeader& header, ClassicBytes& out) {
  put_u16(out, header.bit_bound);
}

void write_classic(const CommonStructMember& member, ClassicBytes& out) {
  put_u32(out, member.member_id);
  put_u16(out, member.member_flags.value);
  member.member_type_id.serialize(out);
}
void write_classic(const MinimalStructMember& member, ClassicBytes& out) {
  write_classic(member.common, out);
  put_u32(out, member.name_hash);
}
void write_classic(const CompleteStructMember& member, ClassicBytes& out) {
  write_classic(member.common, out);
  write_classic(member.detail, out);
}

void write_classic(const CommonEnumeratedLiteral& literal, ClassicBytes& out) {
  put_le(out, literal.value);
  put_u8(out, literal.flags.value);
}
void write_classic(const MinimalEnumeratedLiteral& literal, ClassicBytes& out) {
  write_classic(literal.common, out);
  put_u32(out, literal.name_hash);
}
void write_classic(const CompleteEnumeratedLiteral& literal, ClassicBytes& out) {
  write_classic(literal.common, out);
  write_classic(literal.detail, out);
}

void write_classic(const CommonDiscriminatorMember& discriminator, ClassicBytes& out) {
  put_u16(out, discriminator.member_flags.value);
  discriminator.type_id.serialize(out);
}
void write_classic(const CommonUnionMember& member, ClassicBytes& out) {
  put_u32(out, member.member_id);
  put_u16(out, member.member_flags.value);
  member.member_type_id.serialize(out);
  put_u32(out, static_cast<std::uint32_t>(member.label_seq.size()));
  for (std::int32_t label : member.label_seq) put_le(out, label);
}
void write_classic(const MinimalUnionMember& member, ClassicBytes& out) {
  write_classic(member.common, out);
  put_u32(out, member.name_hash);
}
void write_classic(const CompleteUnionMember& member, ClassicBytes& out) {
  write_classic(member.common, out);
  write_classic(member.detail, out);
}

void write_classic(const CommonAliasBody& body, ClassicBytes& out) {
  put_u16(out, body.related_flags.value);
  body.related_type.serialize(out);
}

void write_classic(const CommonBitflag& flag, ClassicBytes& out) {
  put_u16(out, flag.position);
  put_u16(out, flag.flags.value);
}
void write_classic(const MinimalBitflag& flag, ClassicBytes& out) {
  write_classic(flag.common, out);
  put_u32(out, flag.name_hash);
}
void write_classic(const CompleteBitflag& flag, ClassicBytes& out) {
  write_classic(flag.common, out);
  write_classic(flag.detail, out);
}

void write_classic(const CommonBitfield& field, ClassicBytes& out) {
  put_u16(out, field.position);
  put_u16(out, field.flags.value);
  put_u8(out, field.bitcount);
  field.holder_type.serialize(out);
}
void write_classic(const MinimalBitfield& field, ClassicBytes& out) {
  write_classic(field.common, out);
  put_u32(out, field.name_hash);
}
void write_classic(const CompleteBitfield& field, ClassicBytes& out) {
  write_classic(field.common, out);
  write_classic(field.detail, out);
}

void write_classic(const CompleteTypeDetail& detail, ClassicBytes& out) {
  put_string(out, detail.type_name);
  put_builtin(out, detail.ann_builtin);
  put_list(out, detail.ann_custom);
}
void write_classic(const CompleteMemberDetail& detail, ClassicBytes& out) {
  put_string(out, detail.name);
  put_builtin(out, detail.ann_builtin);
  put_list(out, detail.ann_custom);
}

void write_classic(const AppliedBuiltinTypeAnnotations& annotations, ClassicBytes& out) {
  put_u8(out, annotations.verbatim ? 1 : 0);
  if (annotations.verbatim) put_u8(out, *annotations.verbatim ? 1 : 0);
  put_u8(out, annotations.nested ? 1 : 0);
  if (annotations.nested) put_u8(out, *annotations.nested ? 1 : 0);
  put_u8(out, annotations.data_representation ? 1 : 0);
  if (annotations.data_representation) put_u16(out, *annotations.data_representation);
}
void write_classic(const AppliedBuiltinMemberAnnotations& annotations, ClassicBytes& out) {
  write_classic(annotations.unit, out);
  put_optional_value(out, annotations.min);
  put_optional_value(out, annotations.max);
  write_classic(annotations.hash_id, out);
}

void write_classic(const AppliedAnnotation& annotation, ClassicBytes& out) {
  annotation.annotation_typeid.serialize(out);
  put_list(out, annotation.param_seq);
}
void write_classic(const AppliedAnnotationParameter& parameter, ClassicBytes& out) {
  put_u32(out, parameter.paramname_hash);
  write_classic(parameter.value, out);
}

void write_classic(const AnnotationParameterValue& value, ClassicBytes& out) {
  put_u8(out, static_cast<std::uint8_t>(value.value.index() + 1));
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::string>) {
          // Wide strings too: the held UTF-8 text, not UTF-16.
          put_string(out, v);
        } else if constexpr (std::is_same_v<V, bool>) {
          put_u8(out, v ? 1 : 0);
        } else if constexpr (std::is_same_v<V, float>) {
          put_le(out, std::bit_cast<std::uint32_t>(v));
        } else if constexpr (std::is_same_v<V, double>) {
          put_le(out, std::bit_cast<std::uint64_t>(v));
        } else if constexpr (std::is_same_v<V, char16_t>) {
          put_u16(out, static_cast<std::uint16_t>(v));
        } else {
          put_le(out, v);
        }
      },
      value.value);
}

void write_classic(const std::optional<std::string>& text, ClassicBytes& out) {
  put_u8(out, text ? 1 : 0);
  if (text) put_string(out, *text);
}

}  // namespace zorvane::xtypes
