#pragma once

// Packed lists in the byte forms: which element types pack, and the bulk writes and reads of
// their elements that both editions share.

#include <cstdint>
#include <optional>

#include "serialize/cdr/cdr_writer.hpp"
#include "xtypes/dynamic_serialization_internal.hpp"

namespace zorvane::xtypes {

// The kind of the packed list that holds elements of `element`: its primitive kind as a value
// kind (`Char16` elements are `Char8` values); none for any other element type and for
// `Float128`, whose elements stay value objects.
std::optional<DynamicValueKind> packed_kind_for(const DynamicTypeKind& element);

// Writes the elements of `list` (its count, header and DHEADER are the caller's) when it is a
// packed list of the kind `element` packs into: true then, false with nothing written else.
bool write_packed_elements(serialize::cdr::CdrWriter& w, const DynamicList& list,
                           const DynamicTypeKind& element);

// Reads `count` elements of `element`, a type `packed_kind_for` packs into `kind`, into `out`,
// which becomes a packed list (holding what was read so far on failure). The count must have
// been checked against the bytes that remain; the value budget is the caller's.
template <class S>
TextResult<void> read_packed_elements(S& s, const DynamicTypeKind& element, DynamicValueKind kind,
                                      std::uint64_t count, DynamicList& out);

}  // namespace zorvane::xtypes
