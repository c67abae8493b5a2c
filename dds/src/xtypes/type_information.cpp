/*
 * Writes type information as XCDR2 and reads it back from that form or from a plain packed one.
 * Both forms nest alike: a minimal and a complete part, each an identifier with its size followed
 * by a list of dependents of the same shape. The XCDR2 functions pass one writer or reader down,
 * whose position carries the progress. The plain readers instead return the bytes they used, and
 * the caller cuts the input there for the next part. A failure at a lower level ends that pass,
 * and no partial value comes back.
 */
#include "xtypes/type_information.hpp"

#include <cstring>

#include "serialize/byte_order.hpp"
#include "serialize/cdr/encapsulation.hpp"
#include "serialize/cdr/xcdr2_reader.hpp"
#include "serialize/cdr/xcdr2_writer.hpp"

namespace zorvane::xtypes {

namespace cdr = serialize::cdr;
using serialize::SerializeError;
using serialize::SerializeResult;

namespace {

constexpr std::uint32_t kMinimalMemberId = 0x1001;
constexpr std::uint32_t kCompleteMemberId = 0x1002;

template <class T>
using PlainResult = SerializeResult<std::pair<T, std::size_t>>;

// The caller must have checked that 4 bytes are there; the swap happens only where the host is not
// little-endian.
std::uint32_t load_le_u32(const std::uint8_t* p) {
  return serialize::load_value<std::uint32_t>(p, serialize::needs_swap(true));
}

}  // namespace

void TypeIdentifierWithSize::serialize_xcdr2(cdr::Xcdr2Writer& w) const {
  // Holds the place of the length, which `finish_dheader` can fill in only once the content is
  // written.
  const std::size_t dheader = w.reserve_dheader();
  // The identifier's own form is little-endian whatever the writer's byte order.
  std::vector<std::uint8_t> id_bytes;
  type_id.serialize(id_bytes);
  w.write_bytes(id_bytes);
  // The size is aligned to 4, which is where the padding comes from: a hashed identifier takes 1 +
  // 14 = 15 bytes, so one zero byte precedes the size and the DHEADER reads 20.
  w.write_u32(typeobject_serialized_size);
  w.finish_dheader(dheader);
}

SerializeResult<TypeIdentifierWithSize> TypeIdentifierWithSize::deserialize_xcdr2(
    cdr::Xcdr2Reader& r) {
  auto dheader = r.read_dheader();
  if (!dheader) return tl::unexpected(dheader.error());
  // The parser gets all the remaining data, not just this block, because the identifier's length
  // is known only after parsing.
  auto id = TypeIdentifier::deserialize(r.data().subspan(r.pos()));
  if (!id) return tl::unexpected(SerializeError::deserialization("TypeIdentifier"));
  // The parser works on a span and does not move the reader, so its byte count is added here;
  // otherwise the size would be read from the identifier's own bytes.
  r.set_pos(r.pos() + id->second);
  auto size = r.read_u32();
  if (!size) return tl::unexpected(size.error());
  if (auto end = r.finish_dheader(*dheader); !end) return tl::unexpected(end.error());
  TypeIdentifierWithSize value;
  value.type_id = std::move(id->first);
  value.typeobject_serialized_size = *size;
  return value;
}

PlainResult<TypeIdentifierWithSize> TypeIdentifierWithSize::deserialize_plain(
    std::span<const std::uint8_t> bytes) {
  auto id = TypeIdentifier::deserialize(bytes);
  if (!id) return tl::unexpected(std::move(id.error()));
  const std::size_t used = id->second;
  // `used` never exceeds the input, so the subtraction cannot wrap. After a 15-byte identifier, 19
  // bytes of input pass and 18 fail.
  if (bytes.size() - used < 4) {
    return serialize::deserialization_failure("Insufficient data for typeobject_serialized_size");
  }
  TypeIdentifierWithSize value;
  value.type_id = std::move(id->first);
  value.typeobject_serialized_size = load_le_u32(bytes.data() + used);
  return std::pair{std::move(value), used + 4};
}

void TypeIdentifierWithDependencies::serialize_xcdr2(cdr::Xcdr2Writer& w) const {
  const std::size_t outer = w.reserve_dheader();
  typeid_with_size.serialize_xcdr2(w);
  // The count travels twice: as the record's own field and as the sequence length.
  const auto count = static_cast<std::uint32_t>(dependent_typeids.size());
  w.write_i32(static_cast<std::int32_t>(count));
  const std::size_t sequence = w.reserve_dheader();
  w.write_u32(count);
  for (const TypeIdentifierWithSize& dependent : dependent_typeids) dependent.serialize_xcdr2(w);
  // Both blocks end at the same byte, as the sequence is the last field. For an empty list the
  // sequence's DHEADER is 4, covering just the zero length.
  w.finish_dheader(sequence);
  w.finish_dheader(outer);
}

SerializeResult<TypeIdentifierWithDependencies> TypeIdentifierWithDependencies::deserialize_xcdr2(
    cdr::Xcdr2Reader& r) {
  auto dheader = r.read_dheader();
  if (!dheader) return tl::unexpected(dheader.error());
  auto own = TypeIdentifierWithSize::deserialize_xcdr2(r);
  if (!own) return tl::unexpected(own.error());
  // The record's own count and the sequence's DHEADER are read only to step over them; the length
  // after them alone decides how many dependents are read.
  if (auto count = r.read_i32(); !count) return tl::unexpected(count.error());
  if (auto sequence = r.read_u32(); !sequence) return tl::unexpected(sequence.error());
  auto length = r.read_i32();
  if (!length) return tl::unexpected(length.error());
  TypeIdentifierWithDependencies value;
  value.typeid_with_size = std::move(*own);
  // Each element takes at least its own 4-byte DHEADER, so a false length ends at the data's
  // end; nothing is reserved from it.
  for (std::int32_t i = 0; i < *length; ++i) {
    auto dependent = TypeIdentifierWithSize::deserialize_xcdr2(r);
    if (!dependent) return tl::unexpected(dependent.error());
    value.dependent_typeids.push_back(std::move(*dependent));
  }
  if (auto end = r.finish_dheader(*dheader); !end) return tl::unexpected(end.error());
  return value;
}

PlainResult<TypeIdentifierWithDependencies> TypeIdentifierWithDependencies::deserialize_plain(
    std::span<const std::uint8_t> bytes) {
  auto own = TypeIdentifierWithSize::deserialize_plain(bytes);
  if (!own) return tl::unexpected(std::move(own.error()));
  std::size_t used = own->second;
  if (bytes.size() - used < 4) {
    return serialize::deserialization_failure("Insufficient data for dependent_typeid_count");
  }
  // Taken as signed, so a value with the top bit set is negative and the loop reads no dependents.
  const auto count = static_cast<std::int32_t>(load_le_u32(bytes.data() + used));
  used += 4;
  TypeIdentifierWithDependencies value;
  value.typeid_with_size = std::move(own->first);
  for (std::int32_t i = 0; i < count; ++i) {
    // Each dependent uses at least 5 bytes, a discriminator and the size, so a count larger than
    // the data holds ends in a failure when the rest runs out.
    auto dependent = TypeIdentifierWithSize::deserialize_plain(bytes.subspan(used));
    if (!dependent) return tl::unexpected(std::move(dependent.error()));
    used += dependent->second;
    value.dependent_typeids.push_back(std::move(dependent->first));
  }
  return std::pair{std::move(value), used};
}

std::vector<std::uint8_t> TypeInformation::serialize_xcdr2() const {
  cdr::Xcdr2Writer w(true, cdr::ExtensibilityKind::Mutable, 128);
  const std::size_t dheader = w.reserve_dheader();
  // Valid member ids and writers that cannot fail: the results carry nothing.
  (void)w.write_member(kMinimalMemberId, false, cdr::LengthHint::Dheader,
                       [&](cdr::Xcdr2Writer& out) { minimal.serialize_xcdr2(out); });
  (void)w.write_member(kCompleteMemberId, false, cdr::LengthHint::Dheader,
                       [&](cdr::Xcdr2Writer& out) { complete.serialize_xcdr2(out); });
  w.finish_dheader(dheader);
  // Gives up the writer's buffer, so `w` must not be used after this.
  return std::move(w).into_bytes();
}

namespace {

SerializeResult<TypeInformation> read_type_information(cdr::Xcdr2Reader& r) {
  if (r.remaining() < 4) return tl::unexpected(SerializeError::insufficient_data());
  auto dheader = r.read_dheader();
  if (!dheader) return tl::unexpected(dheader.error());
  // Added in 64 bits so that a huge length cannot wrap: start 4 and size 0xFFFFFFFF give
  // 0x100000003, where 32 bits would give 3 and the loop would end at once.
  const std::uint64_t end = dheader->start + std::uint64_t{dheader->size};
  TypeInformation value;
  // Members may come in any order. One that is absent keeps its default, a repeated one replaces
  // the earlier, and an unknown id is skipped by its size.
  while (r.pos() < end) {
    auto header = r.read_emheader();
    if (!header) return tl::unexpected(header.error());
    const std::size_t value_pos = r.pos();
    if (header->member_id == kMinimalMemberId || header->member_id == kCompleteMemberId) {
      auto member = TypeIdentifierWithDependencies::deserialize_xcdr2(r);
      if (!member) return tl::unexpected(member.error());
      (header->member_id == kMinimalMemberId ? value.minimal : value.complete) = std::move(*member);
    }
    // The next member starts where the header says, whatever the member's reader used.
    r.set_pos(value_pos + header->member_size);
  }
  return value;
}

}  // namespace

SerializeResult<TypeInformation> TypeInformation::deserialize_xcdr2(
    std::span<const std::uint8_t> bytes) {
  // Each call builds a new reader, so a second attempt starts from the beginning with nothing left
  // over from the first.
  auto read = [](std::span<const std::uint8_t> body, bool little_endian) {
    cdr::Xcdr2Reader r(body, 0, serialize::needs_swap(little_endian), true);
    return read_type_information(r);
  };
  if (const auto header = cdr::known_encapsulation(bytes)) {
    // The header is cut off first, so positions, and with them alignment, count from the byte
    // after it. A bare value with DHEADER 256 also comes here: its bytes 00 01 00 00 look like the
    // header for little-endian CDR.
    auto value = read(bytes.subspan(4), header->little_endian);
    if (value) return std::move(*value);
    // A bare value whose DHEADER is a multiple of 256 below 3072 starts like a header too;
    // our own writer produces such values, so they must still read.
    if (auto bare = read(bytes, true)) return std::move(*bare);
    // When both attempts fail, the error of the first is answered, as the input did start with a
    // known header.
    return tl::unexpected(value.error());
  }
  auto value = read(bytes, true);
  if (!value) return tl::unexpected(value.error());
  return std::move(*value);
}

SerializeResult<std::pair<TypeInformation, std::size_t>> TypeInformation::deserialize_plain(
    std::span<const std::uint8_t> bytes) {
  auto minimal = TypeIdentifierWithDependencies::deserialize_plain(bytes);
  if (!minimal) return tl::unexpected(std::move(minimal.error()));
  // The complete part has no marker of its own; it starts where the minimal part stopped. Two
  // hashed identifiers without dependents take 15 + 4 + 4 = 23 bytes each, so the second starts at
  // 23 and 46 is returned.
  auto complete = TypeIdentifierWithDependencies::deserialize_plain(bytes.subspan(minimal->second));
  if (!complete) return tl::unexpected(std::move(complete.error()));
  TypeInformation value;
  value.minimal = std::move(minimal->first);
  value.complete = std::move(complete->first);
  return std::pair{std::move(value), minimal->second + complete->second};
}

}  // namespace zorvane::xtypes
