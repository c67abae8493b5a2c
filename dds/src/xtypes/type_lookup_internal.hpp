#pragma once

// The envelope parts that type-lookup requests and replies share.

#include <fmt/format.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "fatal.hpp"
#include "serialize/cdr/xcdr2_reader.hpp"
#include "serialize/cdr/xcdr2_writer.hpp"
#include "serialize/error.hpp"
#include "xtypes/type_lookup.hpp"

namespace zorvane::xtypes {

// A little-endian final writer holding the encapsulation header 00 07 00 00.
serialize::cdr::Xcdr2Writer begin_type_lookup_payload(std::size_t capacity);

// The 16 GUID bytes as they are, then the sequence number's high and low words.
void write_sample_identity(serialize::cdr::Xcdr2Writer& w, const SampleIdentity& id);

// A u32 count and the bytes.
void write_byte_list(serialize::cdr::Xcdr2Writer& w, std::span<const std::uint8_t> bytes);

// An argument or result member: its EMHEADER (length code 5, must-understand clear), then the
// value, which starts with its own length word. Only the member ids of type_lookup.hpp are used,
// so the write cannot fail.
template <class F>
void write_type_lookup_member(serialize::cdr::Xcdr2Writer& w, std::uint32_t member_id,
                              F&& value_writer) {
  auto written = w.write_member(member_id, false, serialize::cdr::LengthHint::Dheader,
                                std::forward<F>(value_writer));
  if (!written) fatal("type-lookup member id out of range: " + written.error().to_string());
}

// The start that requests and replies share: a reader of the body in the byte order the
// encapsulation id gives, positioned after the sample identity it has read.
struct TypeLookupEnvelope {
  serialize::cdr::Xcdr2Reader reader;
  SampleIdentity identity;
};

// Checks the encapsulation header (`InsufficientData` for fewer than 4 bytes,
// `InvalidEncapsulation` for an id that no XCDR edition uses), then reads the identity.
serialize::SerializeResult<TypeLookupEnvelope> open_type_lookup_payload(
    std::span<const std::uint8_t> payload);

// Reads a DHEADER and the EMHEADERs of the members behind it until the position reaches the
// end its size gives, then checks the DHEADER. `read_known(member_id, r)` reads a member it
// knows and answers true, or answers false, and the member is skipped by its length; a skip
// past the data is `InsufficientData`. Each round consumes at least the 4-byte EMHEADER, so
// the loop ends with the data.
template <class F>
serialize::SerializeResult<void> read_type_lookup_members(serialize::cdr::Xcdr2Reader& r,
                                                          F&& read_known) {
  auto members = r.read_dheader();
  if (!members) return tl::unexpected(members.error());
  const std::uint64_t end = std::uint64_t{members->start} + members->size;
  while (r.pos() < end) {
    auto header = r.read_emheader();
    if (!header) return tl::unexpected(header.error());
    auto known = read_known(header->member_id, r);
    if (!known) return tl::unexpected(known.error());
    if (*known) continue;
    if (!r.fits(header->member_size, 1)) return serialize::insufficient_data();
    r.set_pos(r.pos() + header->member_size);
  }
  return r.finish_dheader(*members);
}

// The alternatives of calls and returns: index 0 answers get-types, index 1 get-dependencies.
template <class Variant>
std::uint32_t type_lookup_discriminator(const Variant& value) {
  return value.index() == 0 ? kTypeLookupGetTypesHash : kTypeLookupGetDependenciesHash;
}

// A DHEADER, the discriminator of `value`'s alternative, then a DHEADER around what
// `write_body(w, alternative)` writes.
template <class Variant, class F>
void write_type_lookup_selection(serialize::cdr::Xcdr2Writer& w, const Variant& value,
                                 F&& write_body) {
  const std::size_t outer = w.reserve_dheader();
  w.write_u32(type_lookup_discriminator(value));
  const std::size_t inner = w.reserve_dheader();
  std::visit([&](const auto& alternative) { write_body(w, alternative); }, value);
  w.finish_dheader(inner);
  w.finish_dheader(outer);
}

// The members of the alternative of `Result::value` that `discriminator` selects, each offered
// to `read_member(r, member_id, alternative)`. Another discriminator is a
// `DeserializationError` "Unknown TypeLookup <what> discriminator: 0x" + 8 hex digits.
template <class Result, class F>
serialize::SerializeResult<Result> read_type_lookup_selection(serialize::cdr::Xcdr2Reader& r,
                                                              std::uint32_t discriminator,
                                                              std::string_view what,
                                                              F&& read_member) {
  using Value = decltype(Result::value);
  auto read_as = [&](auto alternative) -> serialize::SerializeResult<Result> {
    auto read = read_type_lookup_members(r, [&](std::uint32_t id, serialize::cdr::Xcdr2Reader& r) {
      return read_member(r, id, alternative);
    });
    if (!read) return tl::unexpected(std::move(read.error()));
    return Result{std::move(alternative)};
  };
  if (discriminator == kTypeLookupGetTypesHash)
    return read_as(std::variant_alternative_t<0, Value>{});
  if (discriminator == kTypeLookupGetDependenciesHash) {
    return read_as(std::variant_alternative_t<1, Value>{});
  }
  return tl::unexpected(serialize::SerializeError::deserialization(
      fmt::format("Unknown TypeLookup {} discriminator: 0x{:08x}", what, discriminator)));
}

// Reads a member's value with `read(r)` into `target`; answers true, the member being known.
template <class T, class Read>
serialize::SerializeResult<bool> read_into(serialize::cdr::Xcdr2Reader& r, T& target, Read&& read) {
  auto value = read(r);
  if (!value) return tl::unexpected(std::move(value.error()));
  target = std::move(*value);
  return true;
}

}  // namespace zorvane::xtypes
