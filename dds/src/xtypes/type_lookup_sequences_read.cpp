/*
 * Reads the four list values back into vectors. Each public function passes read_seq an element
 * reader and the smallest size its element can have; read_seq takes the DHEADER and the count,
 * then calls that reader once per element. Elements advance the shared reader position, so their
 * fields must be read in the order the writers put them. The first failure ends the list, and its
 * error is returned in place of the elements already read.
 */
#include <algorithm>
#include <cstdint>
#include <utility>

#include "serialize/cdr/xcdr2_reader.hpp"
#include "xtypes/type_codec.hpp"
#include "xtypes/type_lookup_sequences.hpp"

namespace zorvane::xtypes {

namespace {

using serialize::SerializeError;
using serialize::SerializeResult;
using serialize::cdr::Xcdr2Reader;

// The smallest byte size of an element of each list, which bounds what a count may reserve.
constexpr std::size_t kMinIdentifierBytes = 1;  // a lone discriminator
// DHEADER, identifier, padding, size.
constexpr std::size_t kMinIdentifierWithSizeBytes = 12;
// Identifier, then the object's length word.
constexpr std::size_t kMinIdentifierObjectBytes = 5;

SerializeResult<TypeIdentifier> read_lookup_identifier(Xcdr2Reader& r) {
  // A position beyond the data would make the subspan below undefined; one exactly at the end
  // gives an empty span and is left to the parser.
  if (r.pos() > r.data().size()) return serialize::insufficient_data();
  auto parsed = TypeIdentifier::deserialize(r.data().subspan(r.pos()));
  if (!parsed) return tl::unexpected(std::move(parsed.error()));
  // The parser works on raw bytes and reports how many it used, so the reader has to be moved by
  // hand.
  r.set_pos(r.pos() + parsed->second);
  return std::move(parsed->first);
}

// The DHEADER and the count, then `count` elements from `read_element(r)`.
template <class T, class F>
SerializeResult<std::vector<T>> read_seq(Xcdr2Reader& r, std::size_t min_element_bytes,
                                         F&& read_element) {
  if (auto dheader = r.read_dheader(); !dheader) return tl::unexpected(dheader.error());
  auto count = r.read_u32();
  if (!count) return tl::unexpected(count.error());
  std::vector<T> list;
  // The count comes from the payload, so the reservation is bounded by what is left: a count of
  // 1,000,000 with 120 bytes remaining and a minimum of 12 reserves 10 places. The minimum must
  // not be 0, being a divisor.
  list.reserve(std::min<std::size_t>(*count, r.remaining() / min_element_bytes));
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto element = read_element(r);
    if (!element) return tl::unexpected(std::move(element.error()));
    list.push_back(std::move(*element));
  }
  return list;
}

}  // namespace

SerializeResult<std::vector<TypeIdentifier>> read_type_identifier_seq(Xcdr2Reader& r) {
  return read_seq<TypeIdentifier>(r, kMinIdentifierBytes, read_lookup_identifier);
}

SerializeResult<std::vector<TypeIdentifierWithSize>> read_type_identifier_with_size_seq(
    Xcdr2Reader& r) {
  return read_seq<TypeIdentifierWithSize>(r, kMinIdentifierWithSizeBytes,
                                          TypeIdentifierWithSize::deserialize_xcdr2);
}

SerializeResult<std::vector<TypeIdentifierTypeObjectPair>>
read_type_identifier_type_object_pair_seq(Xcdr2Reader& r) {
  return read_seq<TypeIdentifierTypeObjectPair>(
      r, kMinIdentifierObjectBytes,
      [](Xcdr2Reader& r) -> SerializeResult<TypeIdentifierTypeObjectPair> {
        // The identifier may end off a multiple of 4; the padding before the object is left to
        // read_type_object_xcdr2.
        auto id = read_lookup_identifier(r);
        if (!id) return tl::unexpected(std::move(id.error()));
        auto object = serialize::cdr::read_type_object_xcdr2(r);
        if (!object) return tl::unexpected(std::move(object.error()));
        TypeIdentifierTypeObjectPair pair;
        pair.type_identifier = std::move(*id);
        pair.type_object = std::move(*object);
        return pair;
      });
}

SerializeResult<std::vector<TypeIdentifierPair>> read_type_identifier_pair_seq(Xcdr2Reader& r) {
  // A pair takes at least two identifiers, so 60 remaining bytes reserve 30 pairs at most.
  return read_seq<TypeIdentifierPair>(r, 2 * kMinIdentifierBytes,
                                      [](Xcdr2Reader& r) -> SerializeResult<TypeIdentifierPair> {
                                        auto first = read_lookup_identifier(r);
                                        if (!first) return tl::unexpected(std::move(first.error()));
                                        auto second = read_lookup_identifier(r);
                                        if (!second)
                                          return tl::unexpected(std::move(second.error()));
                                        TypeIdentifierPair pair;
                                        pair.type_identifier1 = std::move(*first);
                                        pair.type_identifier2 = std::move(*second);
                                        return pair;
                                      });
}

}  // namespace zorvane::xtypes
