/*
 * Writes and reads the start that both type-lookup payloads share: the encapsulation header, then
 * the 24-byte sample identity. A writer comes from begin_type_lookup_payload with its header in
 * place, and the identity has to be written next, since open_type_lookup_payload reads it directly
 * behind the header.
 */
#include <algorithm>

#include "serialize/cdr/encapsulation.hpp"
#include "xtypes/type_lookup_internal.hpp"

namespace zorvane::xtypes {

using serialize::SerializeResult;
using serialize::cdr::Xcdr2Reader;
using serialize::cdr::Xcdr2Writer;

Xcdr2Writer begin_type_lookup_payload(std::size_t capacity) {
  Xcdr2Writer w(true, serialize::cdr::ExtensibilityKind::Final, capacity);
  w.write_encapsulation_header();
  return w;
}

void write_sample_identity(Xcdr2Writer& w, const SampleIdentity& id) {
  const auto& guid = id.writer_guid;
  w.write_bytes(guid.prefix);
  w.write_bytes(guid.entity_id.entity_key);
  w.write_u8(guid.entity_id.entity_kind.value);
  w.write_i32(id.sequence_number.high);
  w.write_u32(id.sequence_number.low);
}

void write_byte_list(Xcdr2Writer& w, std::span<const std::uint8_t> bytes) {
  w.write_u32(static_cast<std::uint32_t>(bytes.size()));
  w.write_bytes(bytes);
}

namespace {

SerializeResult<SampleIdentity> read_sample_identity(Xcdr2Reader& r) {
  auto guid = r.read_octet_array<16>();
  if (!guid) return tl::unexpected(guid.error());
  auto high = r.read_i32();
  if (!high) return tl::unexpected(high.error());
  auto low = r.read_u32();
  if (!low) return tl::unexpected(low.error());

  SampleIdentity id;
  auto& g = id.writer_guid;
  // The 16 bytes split into 12 of prefix, 3 of entity key and 1 of entity kind, the order
  // write_sample_identity writes.
  std::copy_n(guid->begin(), 12, g.prefix.begin());
  std::copy_n(guid->begin() + 12, 3, g.entity_id.entity_key.begin());
  g.entity_id.entity_kind.value = (*guid)[15];
  id.sequence_number = {*high, *low};
  return id;
}

}  // namespace

SerializeResult<TypeLookupEnvelope> open_type_lookup_payload(
    std::span<const std::uint8_t> payload) {
  auto encapsulation = serialize::cdr::read_encapsulation(payload);
  if (!encapsulation) return tl::unexpected(encapsulation.error());
  // Dropping 4 bytes stays within bounds because read_encapsulation has already refused shorter
  // payloads. The identity starts empty and is read through the envelope's own reader, so that the
  // returned reader stands behind it.
  TypeLookupEnvelope envelope{
      Xcdr2Reader::for_payload_body(payload.subspan(4), encapsulation->little_endian), {}};
  auto identity = read_sample_identity(envelope.reader);
  if (!identity) return tl::unexpected(identity.error());
  envelope.identity = *identity;
  return envelope;
}

}  // namespace zorvane::xtypes
