/*
 * Turns type-lookup replies into bytes and back. Behind the sample identity and the remote
 * exception come three nested DHEADERs: the outer one covers the discriminator and the result, the
 * next the result code and the members, the innermost the members alone. Writing picks a
 * write_members overload by the alternative held; reading picks the alternative by the
 * discriminator and offers it the members through read_member. The two directions must keep the
 * same order of fields.
 */
#include <utility>

#include "serialize/cdr/xcdr2_reader.hpp"
#include "xtypes/type_lookup.hpp"
#include "xtypes/type_lookup_internal.hpp"

namespace zorvane::xtypes {

namespace {

using serialize::SerializeResult;
using serialize::cdr::Xcdr2Reader;
using serialize::cdr::Xcdr2Writer;
using Types = TypeLookupReturn::Types;
using Dependencies = TypeLookupReturn::Dependencies;

void write_members(Xcdr2Writer& w, const Types& result) {
  // The list writers begin with a DHEADER, which is the length word that an EMHEADER of length
  // code 5 counts on.
  write_type_lookup_member(w, kTypesMemberId, [&](Xcdr2Writer& w) {
    write_type_identifier_type_object_pair_seq(w, result.types);
  });
  write_type_lookup_member(w, kCompleteToMinimalMemberId, [&](Xcdr2Writer& w) {
    write_type_identifier_pair_seq(w, result.complete_to_minimal);
  });
}

void write_members(Xcdr2Writer& w, const Dependencies& result) {
  write_type_lookup_member(w, kDependentTypeidsMemberId, [&](Xcdr2Writer& w) {
    write_type_identifier_with_size_seq(w, result.dependent_typeids);
  });
  // Here the byte count of write_byte_list serves as the length word behind the EMHEADER.
  write_type_lookup_member(w, kContinuationPointMemberId,
                           [&](Xcdr2Writer& w) { write_byte_list(w, result.continuation_point); });
}

SerializeResult<bool> read_member(Xcdr2Reader& r, std::uint32_t member_id, Types& result) {
  if (member_id == kTypesMemberId) {
    return read_into(r, result.types, read_type_identifier_type_object_pair_seq);
  }
  if (member_id == kCompleteToMinimalMemberId) {
    return read_into(r, result.complete_to_minimal, read_type_identifier_pair_seq);
  }
  // Not an error: false makes read_type_lookup_members skip the member by its length.
  return false;
}

SerializeResult<bool> read_member(Xcdr2Reader& r, std::uint32_t member_id, Dependencies& result) {
  if (member_id == kDependentTypeidsMemberId) {
    return read_into(r, result.dependent_typeids, read_type_identifier_with_size_seq);
  }
  if (member_id == kContinuationPointMemberId) {
    return read_into(r, result.continuation_point,
                     [](Xcdr2Reader& r) { return r.read_octet_sequence(); });
  }
  return false;
}

SerializeResult<TypeLookupReply> read_reply(std::span<const std::uint8_t> payload) {
  auto envelope = open_type_lookup_payload(payload);
  if (!envelope) return tl::unexpected(envelope.error());
  Xcdr2Reader& r = envelope->reader;
  TypeLookupReply reply;
  reply.related_request_id = envelope->identity;
  auto remote_exception = r.read_u32();
  if (!remote_exception) return tl::unexpected(remote_exception.error());
  reply.remote_exception = *remote_exception;
  auto return_header = r.read_dheader();
  if (!return_header) return tl::unexpected(return_header.error());
  auto kind = r.read_u32();
  if (!kind) return tl::unexpected(kind.error());
  auto result_header = r.read_dheader();
  if (!result_header) return tl::unexpected(result_header.error());
  // The code's value is dropped, but it has to be consumed so that the reader stands at the
  // members' DHEADER.
  if (auto code = r.read_i32(); !code) return tl::unexpected(code.error());

  // Members may arrive in any order. One that is absent leaves its list empty, and a repeated one
  // replaces the earlier value.
  auto result = read_type_lookup_selection<TypeLookupReturn>(
      r, *kind, "return",
      [](Xcdr2Reader& r, std::uint32_t id, auto& result) { return read_member(r, id, result); });
  if (!result) return tl::unexpected(std::move(result.error()));
  reply.result = std::move(*result);
  // Closed from the inside out; the members' own DHEADER was already checked by
  // read_type_lookup_members.
  if (auto end = r.finish_dheader(*result_header); !end) return tl::unexpected(end.error());
  if (auto end = r.finish_dheader(*return_header); !end) return tl::unexpected(end.error());
  return reply;
}

}  // namespace

std::vector<std::uint8_t> TypeLookupReply::serialize() const {
  Xcdr2Writer w = begin_type_lookup_payload(256);
  write_sample_identity(w, related_request_id);
  w.write_u32(remote_exception);
  write_type_lookup_selection(w, result.value, [](Xcdr2Writer& w, const auto& result) {
    // The result code sits inside the DHEADER that write_type_lookup_selection has opened, ahead
    // of the members, so these need a further DHEADER of their own.
    w.write_i32(0);
    const std::size_t members = w.reserve_dheader();
    write_members(w, result);
    w.finish_dheader(members);
  });
  return std::move(w).into_bytes();
}

SerializeResult<TypeLookupReply> TypeLookupReply::deserialize(
    std::span<const std::uint8_t> payload) {
  return read_reply(payload);
}

}  // namespace zorvane::xtypes
