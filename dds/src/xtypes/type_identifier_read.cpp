/*
 * Reads a type identifier carried as a counted byte block: the block is cut out of the stream and
 * handed to `TypeIdentifier::deserialize`, so the stream's byte order and alignment touch only the
 * count.
 */
#include "xtypes/type_identifier_read.hpp"

#include <span>
#include <vector>

#include "serialize/cdr/xcdr1_reader.hpp"
#include "serialize/cdr/xcdr2_reader.hpp"
#include "xtypes/type_identifier.hpp"

namespace zorvane::serialize::cdr {

using xtypes::TypeIdentifier;

namespace {

SerializeResult<TypeIdentifier> parse_identifier(std::span<const std::uint8_t> bytes) {
  auto parsed = TypeIdentifier::deserialize(bytes);
  if (!parsed) return tl::unexpected(std::move(parsed.error()));
  return std::move(parsed->first);
}

}  // namespace

template <>
SerializeResult<TypeIdentifier> deserialize_xcdr1<TypeIdentifier>(Xcdr1Reader& in) {
  auto count = in.read_u32();
  if (!count) return tl::unexpected(count.error());
  // The input may be segmented, so the block is copied out before parsing.
  auto bytes = in.read_octets(*count);
  if (!bytes) return tl::unexpected(bytes.error());
  return parse_identifier(*bytes);
}

template <>
SerializeResult<TypeIdentifier> deserialize_xcdr2<TypeIdentifier>(Xcdr2Reader& r) {
  auto count = r.read_u32();
  if (!count) return tl::unexpected(count.error());
  // Checked before the cut, since `subspan` past the end of the data is undefined.
  if (!r.fits(*count, 1)) return insufficient_data();
  const auto block = r.data().subspan(r.pos(), *count);
  // Moved by the whole count before parsing, so the reader stands behind the block even when
  // parsing fails or uses fewer bytes.
  r.set_pos(r.pos() + *count);
  return parse_identifier(block);
}

}  // namespace zorvane::serialize::cdr
