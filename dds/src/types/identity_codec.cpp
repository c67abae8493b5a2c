/*
 * Writes and reads entity ids and GUIDs as structures that each begin with their own length. The
 * GUID functions call the entity id ones for the nested part, so a GUID carries two lengths, one
 * inside the other. Each reader goes through length, members and end in that order and returns the
 * first error it meets.
 */
#include "types/identity_codec.hpp"

#include "serialize/cdr/primitives.hpp"
#include "serialize/cdr/xcdr2_reader.hpp"
#include "serialize/cdr/xcdr2_writer.hpp"
#include "types/entity_id.hpp"
#include "types/guid.hpp"

namespace zorvane::serialize::cdr {

using types::EntityId;
using types::EntityKind;
using types::Guid;

void serialize_xcdr2(const EntityId& id, Xcdr2Writer& w) {
  // The length precedes the members but is settled after them, so the place is kept here and
  // handed to `finish_dheader` last.
  const std::size_t dheader = w.reserve_dheader();
  write_octet_array(w, id.entity_key);
  w.write_u8(id.entity_kind.value);
  w.finish_dheader(dheader);
}

void serialize_xcdr2(const Guid& guid, Xcdr2Writer& w) {
  const std::size_t dheader = w.reserve_dheader();
  write_octet_array(w, guid.prefix);
  serialize_xcdr2(guid.entity_id, w);
  // Finished after the nested id, whose own DHEADER counts as content: 12 + 4 + 4 = 20.
  w.finish_dheader(dheader);
}

SerializeResult<EntityId> deserialize_entity_id_xcdr2(Xcdr2Reader& r) {
  auto header = r.read_dheader();
  if (!header) return tl::unexpected(header.error());
  EntityId id;
  // Checked before each read, so a short structure is reported by member name instead of taking
  // bytes that follow it. A DHEADER of 3 yields the key, then fails on entity_kind.
  if (auto present = r.check_member_present(*header, "entity_key"); !present) {
    return tl::unexpected(present.error());
  }
  auto key = r.read_octet_array<3>();
  if (!key) return tl::unexpected(key.error());
  id.entity_key = *key;
  if (auto present = r.check_member_present(*header, "entity_kind"); !present) {
    return tl::unexpected(present.error());
  }
  auto kind = r.read_u8();
  if (!kind) return tl::unexpected(kind.error());
  id.entity_kind = EntityKind{*kind};
  // Moves past bytes this reader does not know: with a DHEADER of 6, two are left after the kind.
  // Without this an enclosing GUID would resume in the wrong place.
  if (auto end = r.finish_dheader(*header); !end) return tl::unexpected(end.error());
  return id;
}

SerializeResult<Guid> deserialize_guid_xcdr2(Xcdr2Reader& r) {
  auto header = r.read_dheader();
  if (!header) return tl::unexpected(header.error());
  Guid guid;
  if (auto present = r.check_member_present(*header, "prefix"); !present) {
    return tl::unexpected(present.error());
  }
  auto prefix = r.read_octet_array<12>();
  if (!prefix) return tl::unexpected(prefix.error());
  std::copy(prefix->begin(), prefix->end(), guid.prefix.begin());
  if (auto present = r.check_member_present(*header, "entity_id"); !present) {
    return tl::unexpected(present.error());
  }
  // The nested reader consumes its own DHEADER, and its errors name entity_key or entity_kind, not
  // entity_id.
  auto id = deserialize_entity_id_xcdr2(r);
  if (!id) return tl::unexpected(id.error());
  guid.entity_id = *id;
  if (auto end = r.finish_dheader(*header); !end) return tl::unexpected(end.error());
  return guid;
}

}  // namespace zorvane::serialize::cdr
