/*
 * Writes the four list values of type-lookup payloads. Each public function hands its element form
 * to write_seq, which frames the list with a DHEADER and a count; identifiers pass through a byte
 * buffer that the elements of one list share.
 */
#include "xtypes/type_lookup_sequences.hpp"

#include <cstdint>
#include <vector>

#include "serialize/cdr/xcdr2_writer.hpp"
#include "xtypes/type_codec.hpp"

namespace zorvane::xtypes {

namespace {

using serialize::cdr::Xcdr2Writer;

// The DHEADER, the count, each element by `write_element`, then the DHEADER's value.
template <class T, class F>
void write_seq(Xcdr2Writer& w, std::span<const T> list, F&& write_element) {
  // The size is known once the elements are written, so its place is reserved first and filled at
  // the end; the count falls inside it.
  const std::size_t dheader = w.reserve_dheader();
  w.write_u32(static_cast<std::uint32_t>(list.size()));
  for (const T& element : list) write_element(element);
  w.finish_dheader(dheader);
}

void write_identifier(Xcdr2Writer& w, const TypeIdentifier& id, std::vector<std::uint8_t>& tmp) {
  // Clearing keeps the capacity, so later identifiers of a list can reuse the allocation.
  tmp.clear();
  id.serialize(tmp);
  w.write_bytes(tmp);
}

}  // namespace

void write_type_identifier_seq(Xcdr2Writer& w, std::span<const TypeIdentifier> list) {
  std::vector<std::uint8_t> tmp;
  write_seq(w, list, [&](const TypeIdentifier& id) { write_identifier(w, id, tmp); });
}

void write_type_identifier_with_size_seq(Xcdr2Writer& w,
                                         std::span<const TypeIdentifierWithSize> list) {
  write_seq(w, list, [&](const TypeIdentifierWithSize& element) { element.serialize_xcdr2(w); });
}

void write_type_identifier_type_object_pair_seq(
    Xcdr2Writer& w, std::span<const TypeIdentifierTypeObjectPair> list) {
  std::vector<std::uint8_t> tmp;
  write_seq(w, list, [&](const TypeIdentifierTypeObjectPair& pair) {
    // No padding is written here; the zero bytes up to a multiple of 4 come with the object.
    write_identifier(w, pair.type_identifier, tmp);
    serialize::cdr::write_type_object_xcdr2(pair.type_object, w);
  });
}

void write_type_identifier_pair_seq(Xcdr2Writer& w, std::span<const TypeIdentifierPair> list) {
  std::vector<std::uint8_t> tmp;
  write_seq(w, list, [&](const TypeIdentifierPair& pair) {
    write_identifier(w, pair.type_identifier1, tmp);
    write_identifier(w, pair.type_identifier2, tmp);
  });
}

}  // namespace zorvane::xtypes
