/*
 * Writes and reads a GUID as plain consecutive bytes, prefix, key, then kind, with no length in
 * front. Reader and writer must keep this same order, as nothing in the stream marks where a field
 * begins.
 */
#include "types/guid_xcdr1_codec.hpp"

#include <algorithm>

#include "serialize/cdr/primitives.hpp"
#include "serialize/cdr/xcdr1_reader.hpp"
#include "serialize/cdr/xcdr1_writer.hpp"
#include "types/guid.hpp"

namespace zorvane::serialize::cdr {

using types::EntityKind;
using types::Guid;

void serialize_xcdr1(const Guid& guid, Xcdr1Writer& w) {
  write_octet_array(w, guid.prefix);
  write_octet_array(w, guid.entity_id.entity_key);
  w.write_u8(guid.entity_id.entity_kind.value);
}

template <>
SerializeResult<Guid> deserialize_xcdr1<Guid>(Xcdr1Reader& in) {
  Guid guid;
  auto prefix = in.read_octet_array<12>();
  // The first error is passed on as it is, and the half-filled local GUID is dropped.
  if (!prefix) return tl::unexpected(prefix.error());
  // GuidPrefix is a type of its own, so the array is copied in; the key is a plain array and can
  // be assigned.
  std::copy(prefix->begin(), prefix->end(), guid.prefix.begin());
  auto key = in.read_octet_array<3>();
  if (!key) return tl::unexpected(key.error());
  guid.entity_id.entity_key = *key;
  auto kind = in.read_u8();
  if (!kind) return tl::unexpected(kind.error());
  guid.entity_id.entity_kind = EntityKind{*kind};
  return guid;
}

}  // namespace zorvane::serialize::cdr
