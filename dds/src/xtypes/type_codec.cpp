/*
 * Carries type identifiers and type objects as members of CDR streams. The XCDR1 forms go through
 * one counted-octets helper, which writes a byte count in the stream's order and then the bytes.
 * The XCDR2 form of a type object already begins with its own little-endian length, so it is
 * written as it stands and measured by that length on reading. Both readers isolate the member's
 * bytes first and parse them afterwards, so reader errors and parser errors stay separate.
 */
#include "xtypes/type_codec.hpp"

#include <vector>

#include "serialize/byte_order.hpp"
#include "serialize/cdr/xcdr1_reader.hpp"
#include "serialize/cdr/xcdr1_writer.hpp"
#include "serialize/cdr/xcdr2_reader.hpp"
#include "serialize/cdr/xcdr2_writer.hpp"
#include "xtypes/type_identifier.hpp"
#include "xtypes/type_object.hpp"
#include "xtypes/type_object_xcdr2_reader.hpp"
#include "xtypes/type_object_xcdr2_writer.hpp"

namespace zorvane::serialize::cdr {

namespace {

// Takes the common writer base, so both editions share it. An empty vector still writes its count,
// 0, and no bytes after it.
void write_counted(CdrWriter& w, const std::vector<std::uint8_t>& bytes) {
  w.align(4);
  w.write_u32(static_cast<std::uint32_t>(bytes.size()));
  w.write_bytes(bytes);
}

void write_identifier(const xtypes::TypeIdentifier& id, CdrWriter& w) {
  std::vector<std::uint8_t> bytes;
  id.serialize(bytes);
  write_counted(w, bytes);
}

}  // namespace

void serialize_xcdr1(const xtypes::TypeIdentifier& id, Xcdr1Writer& w) { write_identifier(id, w); }
void serialize_xcdr2(const xtypes::TypeIdentifier& id, Xcdr2Writer& w) { write_identifier(id, w); }

void serialize_xcdr1(const xtypes::TypeObject& object, Xcdr1Writer& w) {
  write_counted(w, object.serialize_without_header());
}

SerializeResult<xtypes::TypeObject> read_type_object_xcdr1(Xcdr1Reader& in) {
  auto count = in.read_u32();
  if (!count) return tl::unexpected(count.error());
  auto bytes = in.read_octets(*count);
  if (!bytes) return tl::unexpected(bytes.error());
  auto parsed = xtypes::TypeObject::deserialize(*bytes);
  if (!parsed) return tl::unexpected(std::move(parsed.error()));
  return std::move(parsed->first);
}

// The alignment has to come first: the bytes are copied raw, and the reader looks for their
// leading length word at a multiple of 4.
void write_type_object_xcdr2(const xtypes::TypeObject& object, Xcdr2Writer& w) {
  w.align(4);
  w.write_bytes(xtypes::serialize_type_object_xcdr2(object));
}

SerializeResult<xtypes::TypeObject> read_type_object_xcdr2(Xcdr2Reader& r) {
  // Reading the word aligns to 4 from the reader's origin; its bytes are then taken again in
  // the form's own order, so that big-endian streams read back what they were given.
  if (auto word = r.read_u32(); !word) return tl::unexpected(word.error());
  // After the read the position is just past the word, so 4 back is where the member starts,
  // padding excluded. With a length of 20 the parser gets 24 bytes, word included, and the
  // position moves 20 further.
  const std::size_t start = r.pos() - 4;
  const auto member = r.data().subspan(start);
  const std::uint32_t length = load_value<std::uint32_t>(member.data(), needs_swap(true));
  // Must precede the slice below, which may not reach beyond the stream's data.
  if (!r.fits(length, 1)) return insufficient_data();
  r.set_pos(r.pos() + length);
  auto parsed = xtypes::deserialize_type_object_xcdr2(member.first(std::size_t{4} + length));
  if (!parsed) return tl::unexpected(std::move(parsed.error()));
  return std::move(parsed->first);
}

}  // namespace zorvane::serialize::cdr
