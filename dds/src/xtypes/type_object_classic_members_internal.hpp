#pragma once

// The fields of each record of the classic type-object form, in byte order: the one list the
// reader (type_object_classic_reader.cpp, over a record to fill) and the writer
// (type_object_classic_writer.cpp, over a record to write) both walk. `describe(record, v)`
// calls, field by field:
//   v.field(number, text)                 a number (bool: one byte, non-zero reads as true);
//   v.field(record)                       a nested record, an identifier in its compact form, a
//                                         type object or an annotation parameter value (the
//                                         variants, whose tag byte each visitor handles);
//   v.field(string, count_text, text)     a u32 count c (bytes + 1), the UTF-8 bytes and a zero;
//                                         c = 0 reads as the empty string and nothing more;
//   v.field(optional, flag_text, ...)     a presence byte, then the value as v.field(value, ...);
//   v.field(records, count_text)          a u32 count, then the records: the reader grows the
//                                         list as they arrive (each takes at least one byte);
//   v.field(numbers, count_text, text)    a u32 count, then the numbers: the reader checks them
//                                         against the remaining bytes and reserves up front;
//   v.block(text, numbers...)             numbers checked as one run of bytes.
// Each text is the reader's answer when the bytes end within that field; the writer ignores
// them. The reader visits records to fill and the writer const ones: `Is<R...>` takes either.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "xtypes/type_object.hpp"

namespace zorvane::xtypes::classic {

// S is one of the records R, const or not.
template <class S, class... R>
concept Is = (std::same_as<std::remove_const_t<S>, R> || ...);

// What `v.field(number, text)` and `v.block` take.
template <class T>
concept Number = std::is_arithmetic_v<T>;

// The kind byte of the classic form, shared by the minimal and complete forms. These differ
// from the kind bytes of the XCDR2 form (there 0x53 is a bitset).
enum class Kind : std::uint8_t {
  Struct = 0x51,
  Union = 0x52,
  Alias = 0x53,
  Enum = 0x54,
  Bitset = 0x55,
  Bitmask = 0x59,
};

// The kind byte of each alternative of `MinimalTypeObject` and `CompleteTypeObject`, in order.
inline constexpr Kind kKinds[] = {Kind::Struct, Kind::Enum,    Kind::Union,
                                  Kind::Alias,  Kind::Bitmask, Kind::Bitset};
static_assert(std::size(kKinds) == std::variant_size_v<MinimalTypeObject>);

inline constexpr const char* kTypeFlag = "Insufficient data for TypeFlag";
inline constexpr const char* kMemberFlag = "Insufficient data for MemberFlag";
inline constexpr const char* kAnnotationsFlag = "Insufficient data for annotations flag";
inline constexpr const char* kCustomCount = "Insufficient data for custom annotations count";

// Bodies. Structs, enums and bitmasks have the same fields in both forms.

void describe(Is<MinimalStructType, CompleteStructType> auto& t, auto& v) {
  v.field(t.struct_flags.value, kTypeFlag);
  v.field(t.header);
  v.field(t.member_seq, "Insufficient data for member_seq length");
}
void describe(Is<MinimalEnumeratedType, CompleteEnumeratedType> auto& t, auto& v) {
  v.field(t.enum_flags.value, kTypeFlag);
  v.field(t.header);
  v.field(t.literal_seq, "Insufficient data for literal_seq length");
}
void describe(Is<MinimalBitmaskType, CompleteBitmaskType> auto& t, auto& v) {
  v.field(t.bitmask_flags.value, kTypeFlag);
  v.field(t.header);
  v.field(t.flag_seq, "Insufficient data for flag_seq length");
}
void describe(Is<MinimalUnionType> auto& t, auto& v) {
  v.field(t.union_flags.value, kTypeFlag);
  v.field(t.discriminator);
  v.field(t.member_seq, "Insufficient data for union member_seq length");
}
// The discriminator comes before the header's detail here, unlike the XCDR2 form.
void describe(Is<CompleteUnionType> auto& t, auto& v) {
  v.field(t.union_flags.value, kTypeFlag);
  v.field(t.discriminator);
  v.field(t.header);
  v.field(t.member_seq, "Insufficient data for union member_seq length");
}
void describe(Is<MinimalAliasType> auto& t, auto& v) {
  v.field(t.alias_flags.value, kTypeFlag);
  v.field(t.body);
}
void describe(Is<CompleteAliasType> auto& t, auto& v) {
  v.field(t.alias_flags.value, kTypeFlag);
  v.field(t.header);
  v.field(t.body);
}
void describe(Is<MinimalBitsetType> auto& t, auto& v) {
  v.field(t.bitset_flags.value, kTypeFlag);
  v.field(t.field_seq, "Insufficient data for field_seq length");
}
void describe(Is<CompleteBitsetType> auto& t, auto& v) {
  v.field(t.bitset_flags.value, kTypeFlag);
  v.field(t.header);
  v.field(t.field_seq, "Insufficient data for field_seq length");
}

// Headers.

void describe(Is<MinimalStructHeader> auto& h, auto& v) {
  v.field(h.base_type, "Insufficient data for MinimalStructHeader");
}
void describe(Is<CompleteStructHeader> auto& h, auto& v) {
  v.field(h.base_type, "Insufficient data for CompleteStructHeader");
  v.field(h.detail);
}
void describe(Is<CommonEnumeratedHeader> auto& h, auto& v) {
  v.field(h.bit_bound, "Insufficient data for CommonEnumeratedHeader");
}
void describe(Is<MinimalEnumeratedHeader> auto& h, auto& v) { v.field(h.common); }
void describe(Is<CompleteEnumeratedHeader> auto& h, auto& v) {
  v.field(h.common);
  v.field(h.detail);
}

// Members, literals, flags and fields: the common part, then the minimal form's name hash or the
// complete form's detail.

void describe(Is<CommonStructMember> auto& m, auto& v) {
  v.block("Insufficient data for CommonStructMember", m.member_id, m.member_flags.value);
  v.field(m.member_type_id);
}
void describe(Is<CommonUnionMember> auto& m, auto& v) {
  v.block("Insufficient data for CommonUnionMember", m.member_id, m.member_flags.value);
  v.field(m.member_type_id);
  v.field(m.label_seq, "Insufficient data for label_seq length", "Insufficient data for label_seq");
}
void describe(Is<CommonDiscriminatorMember> auto& d, auto& v) {
  v.field(d.member_flags.value, kMemberFlag);
  v.field(d.type_id);
}
void describe(Is<CommonEnumeratedLiteral> auto& l, auto& v) {
  v.block("Insufficient data for CommonEnumeratedLiteral", l.value, l.flags.value);
}
void describe(Is<CommonAliasBody> auto& b, auto& v) {
  v.field(b.related_flags.value, kMemberFlag);
  v.field(b.related_type);
}
void describe(Is<CommonBitflag> auto& f, auto& v) {
  v.block("Insufficient data for CommonBitflag", f.position, f.flags.value);
}
void describe(Is<CommonBitfield> auto& f, auto& v) {
  v.block("Insufficient data for CommonBitfield", f.position, f.flags.value, f.bitcount);
  v.field(f.holder_type);
}

void describe(Is<MinimalStructMember> auto& m, auto& v) {
  v.field(m.common);
  v.field(m.name_hash, "Insufficient data for MinimalStructMember name_hash");
}
void describe(Is<MinimalUnionMember> auto& m, auto& v) {
  v.field(m.common);
  v.field(m.name_hash, "Insufficient data for MinimalUnionMember name_hash");
}
void describe(Is<MinimalEnumeratedLiteral> auto& l, auto& v) {
  v.field(l.common);
  v.field(l.name_hash, "Insufficient data for MinimalEnumeratedLiteral name_hash");
}
void describe(Is<MinimalBitflag> auto& f, auto& v) {
  v.field(f.common);
  v.field(f.name_hash, "Insufficient data for MinimalBitflag name_hash");
}
void describe(Is<MinimalBitfield> auto& f, auto& v) {
  v.field(f.common);
  v.field(f.name_hash, "Insufficient data for MinimalBitfield name_hash");
}

template <class S>
concept CompleteMember = Is<S, CompleteStructMember, CompleteUnionMember, CompleteEnumeratedLiteral,
                            CompleteBitflag, CompleteBitfield>;
void describe(CompleteMember auto& m, auto& v) {
  v.field(m.common);
  v.field(m.detail);
}

// Details and annotations. The writer sends a builtin-annotation record whose fields are all
// absent as absent.

void describe(Is<CompleteTypeDetail> auto& d, auto& v) {
  v.field(d.type_name, "Insufficient data for CompleteTypeDetail",
          "Insufficient data for CompleteTypeDetail type_name");
  v.field(d.ann_builtin, kAnnotationsFlag);
  v.field(d.ann_custom, kCustomCount);
}
void describe(Is<CompleteMemberDetail> auto& d, auto& v) {
  v.field(d.name, "Insufficient data for CompleteMemberDetail",
          "Insufficient data for CompleteMemberDetail name");
  v.field(d.ann_builtin, kAnnotationsFlag);
  v.field(d.ann_custom, kCustomCount);
}

void describe(Is<AppliedBuiltinTypeAnnotations> auto& a, auto& v) {
  v.field(a.verbatim, "Insufficient data for verbatim flag", "Missing verbatim value");
  v.field(a.nested, "Insufficient data for nested flag", "Missing nested value");
  v.field(a.data_representation, "Insufficient data for data_representation flag",
          "Missing data_representation value");
}
void describe(Is<AppliedBuiltinMemberAnnotations> auto& a, auto& v) {
  v.field(a.unit);
  v.field(a.min, "Insufficient data for min flag");
  v.field(a.max, "Insufficient data for max flag");
  v.field(a.hash_id);
}

void describe(Is<AppliedAnnotation> auto& a, auto& v) {
  v.field(a.annotation_typeid);
  v.field(a.param_seq, "Insufficient data for param_seq length");
}
void describe(Is<AppliedAnnotationParameter> auto& p, auto& v) {
  v.field(p.paramname_hash, "Insufficient data for param name_hash");
  v.field(p.value);
}

// The presence byte, then the string when present.
void describe(Is<std::optional<std::string>> auto& text, auto& v) {
  v.field(text, "Insufficient data for optional string flag", "Insufficient data for string length",
          "Insufficient data for string");
}

// The value of alternative `index` of an annotation parameter value, after its discriminator
// byte (the position plus one). Wide strings go as their UTF-8 text too.
inline constexpr const char* kMissingValue[] = {
    "Missing boolean value", "Missing byte value",    "Missing int16 value", "Missing uint16 value",
    "Missing int32 value",   "Missing uint32 value",  "Missing int64 value", "Missing uint64 value",
    "Missing float32 value", "Missing float64 value", "Missing char value",  "Missing wchar value",
    "Missing string length", "Missing string length", "Missing enum value"};
static_assert(std::size(kMissingValue) ==
              std::variant_size_v<decltype(AnnotationParameterValue::value)>);

template <class Value>
void describe_parameter_value(Value& value, std::size_t index, auto& v) {
  if constexpr (Is<Value, std::string>) {
    v.field(value, kMissingValue[index], "Insufficient data for string value");
  } else {
    v.field(value, kMissingValue[index]);
  }
}

}  // namespace zorvane::xtypes::classic
