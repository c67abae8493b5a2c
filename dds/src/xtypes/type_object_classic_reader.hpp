#pragma once

// Readers of the classic byte form of type objects (see type_object_classic_writer.hpp for the
// layout). The entry point is `TypeObject::deserialize`. Each reader takes the bytes that begin
// at its record and answers the record with the number of bytes it occupied, or the one text
// of the first check that failed; bytes after the record are left to the caller. Every bound is
// checked before bytes are touched, lists grow as their elements arrive (nothing is reserved
// from a count read from input), and identifiers are read by `TypeIdentifier::deserialize`,
// whose nesting limit and texts pass through unchanged. Pure functions: no state, any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include <tl/expected.hpp>

#include "xtypes/type_object.hpp"

namespace zorvane::xtypes {

template <class T>
using ClassicRead = serialize::SerializeResult<std::pair<T, std::size_t>>;

// Defined for the records listed below only.
template <class T>
ClassicRead<T> read_classic(std::span<const std::uint8_t> bytes);

// From the kind byte (the byte after the equivalence-kind byte); the count includes it.
template <>
ClassicRead<MinimalTypeObject> read_classic(std::span<const std::uint8_t>);
template <>
ClassicRead<CompleteTypeObject> read_classic(std::span<const std::uint8_t>);

// Bodies, from the byte after the kind byte.
template <>
ClassicRead<MinimalStructType> read_classic(std::span<const std::uint8_t>);
template <>
ClassicRead<MinimalEnumeratedType> read_classic(std::span<const std::uint8_t>);
template <>
ClassicRead<MinimalUnionType> read_classic(std::span<const std::uint8_t>);
template <>
ClassicRead<MinimalAliasType> read_classic(std::span<const std::uint8_t>);
template <>
ClassicRead<MinimalBitmaskType> read_classic(std::span<const std::uint8_t>);
template <>
ClassicRead<MinimalBitsetType> read_classic(std::span<const std::uint8_t>);
template <>
ClassicRead<CompleteStructType> read_classic(std::span<const std::uint8_t>);
template <>
ClassicRead<CompleteEnumeratedType> read_classic(std::span<const std::uint8_t>);
template <>
ClassicRead<CompleteUnionType> read_classic(std::span<const std::uint8_t>);
template <>
ClassicRead<CompleteAliasType> read_classic(std::span<const std::uint8_t>);
template <>
ClassicRead<CompleteBitmaskType> read_classic(std::span<const std::uint8_t>);
template <>
ClassicRead<CompleteBitsetType> read_classic(std::span<const std::uint8_t>);

// Headers.
template <>
ClassicRead<MinimalStructHeader> read_classic(std::span<const std::uint8_t>);
template <>
ClassicRead<CompleteStructHeader> read_classic(std::span<const std::uint8_t>);
template <>
ClassicRead<CommonEnumeratedHeader> read_classic(std::span<const std::uint8_t>);
template <>
ClassicRead<MinimalEnumeratedHeader> read_classic(std::span<const std::uint8_t>);
template <>
ClassicRead<CompleteEnumeratedHeader> read_classic(std::span<const std::uint8_t>);

// Members, literals, flags and fields.
template <>
ClassicRead<CommonStructMember> read_classic(std::span<const std::uint8_t>);
template <>
ClassicRead<MinimalStructMember> read_classic(std::span<const std::uint8_t>);
template <>
ClassicRead<CompleteStructMember> read_classic(std::span<const std::uint8_t>);
template <>
ClassicRead<CommonEnumeratedLiteral> read_classic(std::span<const std::uint8_t>);
template <>
ClassicRead<MinimalEnumeratedLiteral> read_classic(std::span<const std::uint8_t>);
template <>
ClassicRead<CompleteEnumeratedLiteral> read_classic(std::span<const std::uint8_t>);
template <>
ClassicRead<CommonDiscriminatorMember> read_classic(std::span<const std::uint8_t>);
// The one list whose count is checked against the remaining bytes and reserved up front.
template <>
ClassicRead<CommonUnionMember> read_classic(std::span<const std::uint8_t>);
template <>
ClassicRead<MinimalUnionMember> read_classic(std::span<const std::uint8_t>);
template <>
ClassicRead<CompleteUnionMember> read_classic(std::span<const std::uint8_t>);
template <>
ClassicRead<CommonAliasBody> read_classic(std::span<const std::uint8_t>);
template <>
ClassicRead<CommonBitflag> read_classic(std::span<const std::uint8_t>);
template <>
ClassicRead<MinimalBitflag> read_classic(std::span<const std::uint8_t>);
template <>
ClassicRead<CompleteBitflag> read_classic(std::span<const std::uint8_t>);
template <>
ClassicRead<CommonBitfield> read_classic(std::span<const std::uint8_t>);
template <>
ClassicRead<MinimalBitfield> read_classic(std::span<const std::uint8_t>);
template <>
ClassicRead<CompleteBitfield> read_classic(std::span<const std::uint8_t>);

// Details and annotations. Strings are decoded as UTF-8 with each malformed byte replaced by
// U+FFFD; their final byte is skipped unchecked. A non-zero presence byte means present.
template <>
ClassicRead<CompleteTypeDetail> read_classic(std::span<const std::uint8_t>);
template <>
ClassicRead<CompleteMemberDetail> read_classic(std::span<const std::uint8_t>);
template <>
ClassicRead<AppliedBuiltinTypeAnnotations> read_classic(std::span<const std::uint8_t>);
template <>
ClassicRead<AppliedBuiltinMemberAnnotations> read_classic(std::span<const std::uint8_t>);
template <>
ClassicRead<AppliedAnnotation> read_classic(std::span<const std::uint8_t>);
template <>
ClassicRead<AppliedAnnotationParameter> read_classic(std::span<const std::uint8_t>);
template <>
ClassicRead<AnnotationParameterValue> read_classic(std::span<const std::uint8_t>);
// The presence byte, then the string when present.
template <>
ClassicRead<std::optional<std::string>> read_classic(std::span<const std::uint8_t>);

}  // namespace zorvane::xtypes
