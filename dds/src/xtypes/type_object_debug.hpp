#pragma once

#include <string>

#include "xtypes/type_identifier.hpp"
#include "xtypes/type_object.hpp"

namespace zorvane::xtypes {

struct TypeObjectV1;

// Diagnostic texts of identifiers and type objects, in one layout throughout: a record as
// `Name { field: value, ... }` in declaration order, a variant as `Name(payload)` (or the bare
// name without payload), a flag set as `Name(number)`, a list as `[a, b]`, an optional as
// `None` or `Some(value)`, a string as a quoted literal. For logs and test failures only; the
// texts are not parsed back.

std::string debug_string(EquivalenceKind kind);
std::string debug_string(CollectionElementFlag flags);
std::string debug_string(const PlainCollectionHeader& header);
std::string debug_string(const TypeIdentifier& id);

std::string debug_string(TypeFlag flags);
std::string debug_string(MemberFlag flags);
std::string debug_string(EnumeratedLiteralFlag flags);

std::string debug_string(const AnnotationParameterValue& value);
// A parenthesised pair: `(paramname_hash, value)`.
std::string debug_string(const AppliedAnnotationParameter& parameter);
std::string debug_string(const AppliedAnnotation& annotation);
std::string debug_string(const AppliedBuiltinTypeAnnotations& annotations);
std::string debug_string(const AppliedBuiltinMemberAnnotations& annotations);
std::string debug_string(const CompleteTypeDetail& detail);
std::string debug_string(const CompleteMemberDetail& detail);

std::string debug_string(const CommonStructMember& member);
std::string debug_string(const CommonUnionMember& member);
std::string debug_string(const CommonDiscriminatorMember& member);
std::string debug_string(const CommonEnumeratedLiteral& literal);
std::string debug_string(const CommonEnumeratedHeader& header);
std::string debug_string(const CommonBitflag& flag);
std::string debug_string(const CommonBitfield& field);
std::string debug_string(const CommonAliasBody& body);

std::string debug_string(const MinimalStructHeader& header);
std::string debug_string(const MinimalStructMember& member);
std::string debug_string(const MinimalStructType& type);
std::string debug_string(const MinimalEnumeratedHeader& header);
std::string debug_string(const MinimalEnumeratedLiteral& literal);
std::string debug_string(const MinimalEnumeratedType& type);
std::string debug_string(const MinimalUnionMember& member);
std::string debug_string(const MinimalUnionType& type);
std::string debug_string(const MinimalAliasType& type);
std::string debug_string(const MinimalBitflag& flag);
std::string debug_string(const MinimalBitmaskType& type);
std::string debug_string(const MinimalBitfield& field);
std::string debug_string(const MinimalBitsetType& type);

std::string debug_string(const CompleteStructHeader& header);
std::string debug_string(const CompleteStructMember& member);
std::string debug_string(const CompleteStructType& type);
std::string debug_string(const CompleteEnumeratedHeader& header);
std::string debug_string(const CompleteEnumeratedLiteral& literal);
std::string debug_string(const CompleteEnumeratedType& type);
std::string debug_string(const CompleteUnionMember& member);
std::string debug_string(const CompleteUnionType& type);
std::string debug_string(const CompleteAliasType& type);
std::string debug_string(const CompleteBitflag& flag);
std::string debug_string(const CompleteBitmaskType& type);
std::string debug_string(const CompleteBitfield& field);
std::string debug_string(const CompleteBitsetType& type);

// `Struct(...)`, `Enum(...)`, `Union(...)`, `Alias(...)`, `Bitmask(...)`, `Bitset(...)`.
std::string debug_string(const MinimalTypeObject& object);
std::string debug_string(const CompleteTypeObject& object);
// `Minimal(...)` or `Complete(...)`.
std::string debug_string(const TypeObject& object);

// `TypeObjectV1 { raw: [..], little_endian: .., type_names: [..] }`.
std::string debug_string(const TypeObjectV1& object);

}  // namespace zorvane::xtypes
