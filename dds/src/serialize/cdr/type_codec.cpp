/*
 * Writes a type identifier as a counted octet block, the same for both writer types.
 */
#include "serialize/cdr/type_codec.hpp"

#include <vector>

#include "serialize/cdr/xcdr1_writer.hpp"
#include "serialize/cdr/xcdr2_writer.hpp"
#include "xtypes/type_identifier.hpp"

namespace zorvane::serialize::cdr {

namespace {

void write_counted(CdrWriter& w, const std::vector<std::uint8_t>& bytes) {
  w.align(4);
  w.write_u32(static_cast<std::uint32_t>(bytes.size()));
  w.write_bytes(bytes);
}

void write_identifier(const xtypes::TypeIdentifier& id, CdrWriter& w) {
  // Serialized into a separate vector first, because the count must go out before the bytes and is
  // known only once the form is complete.
  std::vector<std::uint8_t> bytes;
  id.serialize(bytes);
  write_counted(w, bytes);
}

}  // namespace

void serialize_xcdr1(const xtypes::TypeIdentifier& id, Xcdr1Writer& w) { write_identifier(id, w); }
void serialize_xcdr2(const xtypes::TypeIdentifier& id, Xcdr2Writer& w) { write_identifier(id, w); }

}  // namespace zorvane::serialize::cdr
