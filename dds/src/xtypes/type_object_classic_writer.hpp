#pragma once

// Writers of the classic byte form of type objects, the form carried by discovery parameters
// and XCDR1 members: fields packed in record order with no alignment and no length words,
// multi-byte numbers little-endian, flags as held in memory, strings as a count (bytes + 1),
// the UTF-8 bytes and a zero, optional values behind a presence byte, lists behind a u32
// count, identifiers in their compact form. The entry points are `TypeObject::serialize` and
// `TypeObject::serialize_without_header`; each overload below appends one record to `out` and
// cannot fail.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "xtypes/type_object.hpp"

namespace zorvane::xtypes {

using ClassicBytes = std::vector<std::uint8_t>;

// The kind byte of the classic form, shared by the minimal and complete forms. These differ
// from the kind bytes of the XCDR2 form (there 0x53 is a bitset).
enum class ClassicKind : std::uint8_t {
  Struct = 0x51,
  Union = 0x52,
  Alias = 0x53,
  Enum = 0x54,
  Bitset = 0x55,
  Bitmask = 0x59,
};

// The kind byte, then the body.
void write_classic(const MinimalTypeObject& object, ClassicBytes& out);
void write_classic(const CompleteTypeObject& object, ClassicBytes& out);

// Bodies.
void write_classic(const MinimalStructType& type, ClassicBytes& out);
void write_classic(const MinimalEnumeratedType& type, ClassicBytes& out);
void write_classic(const MinimalUnionType& type, ClassicBytes& out);
void write_classic(const MinimalAliasType& type, ClassicBytes& out);
void write_classic(const MinimalBitmaskType& type, ClassicBytes& out);
void write_classic(const MinimalBitsetType& type, ClassicBytes& out);
void write_classic(const CompleteStructType& type, ClassicBytes& out);
void write_classic(const CompleteEnumeratedType& type, ClassicBytes& out);
void write_classic(const CompleteUnionType& type, ClassicBytes& out);
void write_classic(const CompleteAliasType& type, ClassicBytes& out);
void write_classic(const CompleteBitmaskType& type, ClassicBytes& out);
void write_classic(const CompleteBitsetType& type, ClassicBytes& out);

// Headers.
void write_classic(const MinimalStructHeader& header, ClassicBytes& out);
void write_classic(const CompleteStructHeader& header, ClassicBytes& out);
void write_classic(const MinimalEnumeratedHeader& header, ClassicBytes& out);
void write_classic(const CompleteEnumeratedHeader& header, ClassicBytes& out);
void write_classic(const CommonEnumeratedHeader& header, ClassicBytes& out);

// Members, literals, flags and fields.
void write_classic(const CommonStructMember& member, ClassicBytes& out);
void write_classic(const MinimalStructMember& member, ClassicBytes& out);
void write_classic(const CompleteStructMember& member, ClassicBytes& out);
void write_classic(const CommonEnumeratedLiteral& literal, ClassicBytes& out);
void write_classic(const MinimalEnumeratedLiteral& literal, ClassicBytes& out);
void write_classic(const CompleteEnumeratedLiteral& literal, ClassicBytes& out);
void write_classic(const CommonDiscriminatorMember& discriminator, ClassicBytes& out);
void write_classic(const CommonUnionMember& member, ClassicBytes& out);
void write_classic(const MinimalUnionMember& member, ClassicBytes& out);
void write_classic(const CompleteUnionMember& member, ClassicBytes& out);
void write_classic(const CommonAliasBody& body, ClassicBytes& out);
void write_classic(const CommonBitflag& flag, ClassicBytes& out);
void write_classic(const MinimalBitflag& flag, ClassicBytes& out);
void write_classic(const CompleteBitflag& flag, ClassicBytes& out);
void write_classic(const CommonBitfield& field, ClassicBytes& out);
void write_classic(const MinimalBitfield& field, ClassicBytes& out);
void write_classic(const CompleteBitfield& field, ClassicBytes& out);

// Details and annotations. A builtin-annotation record whose fields are all absent is written
// as absent, so it reads back as no record at all.
void write_classic(const CompleteTypeDetail& detail, ClassicBytes& out);
void write_classic(const CompleteMemberDetail& detail, ClassicBytes& out);
void write_classic(const AppliedBuiltinTypeAnnotations& annotations, ClassicBytes& out);
void write_classic(const AppliedBuiltinMemberAnnotations& annotations, ClassicBytes& out);
void write_classic(const AppliedAnnotation& annotation, ClassicBytes& out);
void write_classic(const AppliedAnnotationParameter& parameter, ClassicBytes& out);
// One discriminator byte (the variant's position plus one), then the value.
void write_classic(const AnnotationParameterValue& value, ClassicBytes& out);
// The presence byte, then the string when present.
void write_classic(const std::optional<std::string>& text, ClassicBytes& out);

}  // namespace zorvane::xtypes
