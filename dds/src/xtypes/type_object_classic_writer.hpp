#pragma once

// Writers of the classic byte form of type objects, the form carried by discovery parameters
// and XCDR1 members: fields packed in record order with no alignment and no length words,
// multi-byte numbers little-endian, flags as held in memory, strings as a count (bytes + 1),
// the UTF-8 bytes and a zero, optional values behind a presence byte, lists behind a u32
// count, identifiers in their compact form. The fields of each record are listed in
// type_object_classic_members_internal.hpp. The entry points are `TypeObject::serialize` and
// `TypeObject::serialize_without_header`.

#include <cstdint>
#include <vector>

#include "xtypes/type_object.hpp"

namespace zorvane::xtypes {

using ClassicBytes = std::vector<std::uint8_t>;

// Appends one record to `out`; cannot fail. Defined for the records that `read_classic` reads
// (type_object_classic_reader.hpp). A builtin-annotation record whose fields are all absent is
// written as absent, so it reads back as no record at all.
template <class T>
void write_classic(const T& record, ClassicBytes& out);

}  // namespace zorvane::xtypes
