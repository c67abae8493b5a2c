#pragma once

// Readers of the classic byte form of type objects (see type_object_classic_writer.hpp for the
// layout and type_object_classic_members_internal.hpp for the fields of each record). The entry
// point is `TypeObject::deserialize`. A reader takes the bytes that begin at its record and
// answers the record with the number of bytes it occupied, or the one text of the first check
// that failed; bytes after the record are left to the caller. Every bound is checked before
// bytes are touched, lists of records grow as their elements arrive (nothing is reserved from a
// count read from input; only the union labels, whose count is first checked against the
// remaining bytes, are reserved), and identifiers are read by `TypeIdentifier::deserialize`,
// whose nesting limit and texts pass through unchanged. Strings are decoded as UTF-8 with each
// malformed byte replaced by U+FFFD; their final byte is skipped unchecked. A non-zero presence
// byte means present. Pure functions: no state, any thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include <tl/expected.hpp>

#include "xtypes/type_object.hpp"

namespace zorvane::xtypes {

template <class T>
using ClassicRead = serialize::SerializeResult<std::pair<T, std::size_t>>;

// Defined for the parts of a type object, from `MinimalTypeObject` and `CompleteTypeObject`
// (read from their kind byte, the byte after the equivalence-kind byte, which the count
// includes) down to `AnnotationParameterValue`, and for `std::optional<std::string>` (the
// presence byte, then the string when present): the records listed at the end of the reader.
template <class T>
ClassicRead<T> read_classic(std::span<const std::uint8_t> bytes);

}  // namespace zorvane::xtypes
