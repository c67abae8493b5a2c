#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include <tl/expected.hpp>

#include "xtypes/type_object.hpp"

namespace zorvane::xtypes {

// Reads a type object in its canonical XCDR2 form from the start of the bytes, which may run
// on past the form. Answers the object and the bytes the form occupies (4 plus its first length
// word), or the text of the first failure; never a partial object.
//
// Stricter than the form strictly needs, so that the work stays linear in the input: every read
// inside a record must end within the record's length word ("<record> overruns its length
// word"), and identifiers nest at most `kMaxTypeNesting` levels. Pure; any thread.
serialize::SerializeResult<std::pair<TypeObject, std::size_t>> deserialize_type_object_xcdr2(
    std::span<const std::uint8_t> bytes);

// The flags held in memory for the 16-bit values the form carries. Unknown bits are dropped,
// except for member flags, which keep every bit above the try-construct rule.
TypeFlag type_flag_from_xcdr2(std::uint16_t wire);  // of struct and union types
MemberFlag member_flag_from_xcdr2(std::uint16_t wire);
CollectionElementFlag collection_flag_from_xcdr2(std::uint16_t wire);
EnumeratedLiteralFlag literal_flag_from_xcdr2(std::uint16_t wire);

}  // namespace zorvane::xtypes
