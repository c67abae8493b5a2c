#pragma once

#include "serialize/cdr/generated_codec.hpp"
#include "serialize/error.hpp"

namespace zorvane::xtypes {
class TypeIdentifier;
}  // namespace zorvane::xtypes

namespace zorvane::serialize::cdr {

// A type identifier carried as a member: a 32-bit count (aligned 4), then that many bytes
// holding the identifier's compact form, read the same way in both editions. Fewer bytes than
// the count is `InsufficientData`; bytes the identifier's parser refuses (an empty block too)
// are a `DeserializationError` with the parser's text. The whole counted block is consumed;
// bytes after the parsed identifier are ignored. The writers are in type_codec.hpp.
template <>
SerializeResult<xtypes::TypeIdentifier> deserialize_xcdr1<xtypes::TypeIdentifier>(Xcdr1Reader& in);
template <>
SerializeResult<xtypes::TypeIdentifier> deserialize_xcdr2<xtypes::TypeIdentifier>(Xcdr2Reader& r);

}  // namespace zorvane::serialize::cdr
