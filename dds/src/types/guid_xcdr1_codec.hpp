#pragma once

#include "serialize/cdr/generated_codec.hpp"
#include "serialize/error.hpp"

namespace zorvane::types {
struct Guid;
}  // namespace zorvane::types

namespace zorvane::serialize::cdr {

class Xcdr1Writer;

// The XCDR1 form of a GUID: its 16 raw bytes (12 of prefix, 3 of entity key, the kind byte),
// no alignment, the same in both byte orders. Writing cannot fail; reading fails with
// `InsufficientData` when any byte is missing. The XCDR2 form is in identity_codec.hpp.
void serialize_xcdr1(const types::Guid& guid, Xcdr1Writer& w);
template <>
SerializeResult<types::Guid> deserialize_xcdr1<types::Guid>(Xcdr1Reader& in);

}  // namespace zorvane::serialize::cdr
