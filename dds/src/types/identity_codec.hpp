#pragma once

#include "serialize/error.hpp"

namespace zorvane::types {
struct EntityId;
struct Guid;
}  // namespace zorvane::types

namespace zorvane::serialize::cdr {

class Xcdr2Reader;
class Xcdr2Writer;

// XCDR2 forms of the identity records, both appendable structures behind a DHEADER:
// an entity id is the DHEADER 4, the 3 key bytes and the kind byte (8 bytes); a GUID is the
// DHEADER 20, the 12 prefix bytes and the nested entity id (24 bytes). Writing cannot fail.
void serialize_xcdr2(const types::EntityId& id, Xcdr2Writer& w);
void serialize_xcdr2(const types::Guid& guid, Xcdr2Writer& w);

// Readers of the same forms: a DHEADER exhausted before a member fails with the
// missing-field text naming it, trailing bytes inside the DHEADER are skipped.
SerializeResult<types::EntityId> deserialize_entity_id_xcdr2(Xcdr2Reader& r);
SerializeResult<types::Guid> deserialize_guid_xcdr2(Xcdr2Reader& r);

}  // namespace zorvane::serialize::cdr
