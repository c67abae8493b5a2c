/*
 * Turns type-lookup requests into bytes and back: sample identity, instance name, then the call.
 * The call is a DHEADER around a discriminator and a second DHEADER around its members; unlike a
 * reply it has no result code, so that second DHEADER is the one read_type_lookup_members reads.
 * Writing picks a write_arguments overload by the alternative held, and reading picks the
 * alternative by the discriminator and hands its members to read_argument.
 */
#include <fmt/format.h>

#include <type_traits>
#include <utility>

#include "serialize/cdr/primitives.hpp"
#include "serialize/cdr/xcdr2_reader.hpp"
#include "xtypes/type_lookup.hpp"
#include "xtypes/type_lookup_internal.hpp"

namespace zorvane::xtypes {

namespace {

using serialize::SerializeError;
using serialize::SerializeResult;
using serialize::cdr::Xcdr2Reader;
using serialize::cdr::Xcdr2Writer;

// Both calls carry their identifiers under the same member id, so they share this writer.
void write_type_ids(Xcdr2Writer& w, const std::vector<TypeIdentifier>& ids) {
  write_type_lookup_member(w, kTypeIdsMemberId,
                           [&](Xcdr2Writer& w) { write_type_identifier_seq(w, ids); });
}

void write_arguments(Xcdr2Writer& w, const TypeLookupCall::GetTypes& call) {
  write_type_ids(w, call.type_ids);
}

void write_arguments(Xcdr2Writer& w, const TypeLookupCall::GetTypeDependencies& call) {
  write_type_ids(w, call.type_ids);
  write_type_lookup_member(w, kContinuationPointMemberId,
                           [&](Xcdr2Writer& w) { write_byte_list(w, call.continuation_point); });
}

// A longer point than this system writes could only select a page beyond any list.
SerializeResult<std::vector<std::uint8_t>> read_continuation_point(Xcdr2Reader& r) {
  auto point = r.read_octet_sequence();
  if (!point) return point;
  // A point of 32 bytes passes; one of 33 fails the whole request, because the error travels up
  // through read_into.
  if (point->size() > kContinuationPointLength) {
    return tl::unexpected(SerializeError::deserialization(
        fmt::format("TypeLookup continuation point of {} bytes exceeds {} bytes", point->size(),
                    kContinuationPointLength)));
  }
  return point;
}

// Reads the member into `call` when it is one of its arguments.
template <class Call>
SerializeResult<bool> read_argument(Xcdr2Reader& r, std::uint32_t member_id, Call& call) {
  if (member_id == kTypeIdsMemberId) return read_into(r, call.type_ids, read_type_identifier_seq);
  // Has to be decided at compile time, as GetTypes has no continuation_point field. In a get-types
  // call such a member answers false and is skipped by its length.
  if constexpr (std::is_same_v<Call, TypeLookupCall::GetTypeDependencies>) {
    if (member_id == kContinuationPointMemberId) {
      return read_into(r, call.continuation_point, read_continuation_point);
    }
  }
  return false;
}

SerializeResult<TypeLookupCall> read_call(Xcdr2Reader& r) {
  auto header = r.read_dheader();
  if (!header) return tl::unexpected(header.error());
  auto kind = r.read_u32();
  if (!kind) return tl::unexpected(kind.error());
  auto call = read_type_lookup_selection<TypeLookupCall>(
      r, *kind, "call",
      [](Xcdr2Reader& r, std::uint32_t id, auto& call) { return read_argument(r, id, call); });
  if (!call) return call;
  // Closes the outer DHEADER; the inner one was checked along with the members.
  if (auto end = r.finish_dheader(*header); !end) return tl::unexpected(end.error());
  return call;
}

SerializeResult<TypeLookupRequest> read_request(std::span<const std::uint8_t> payload) {
  auto envelope = open_type_lookup_payload(payload);
  if (!envelope) return tl::unexpected(envelope.error());
  // Refers into the envelope, so reading goes on right behind the identity, and the envelope has
  // to outlive this reference.
  Xcdr2Reader& r = envelope->reader;
  TypeLookupRequest request;
  request.request_id = envelope->identity;
  auto name = r.read_string();
  if (!name) return tl::unexpected(std::move(name.error()));
  request.instance_name = std::move(*name);
  auto call = read_call(r);
  if (!call) return tl::unexpected(std::move(call.error()));
  request.call = std::move(*call);
  return request;
}

}  // namespace

// The fields go out in the order in which read_request takes them in, so a change here needs the
// same change there.
std::vector<std::uint8_t> TypeLookupRequest::serialize() const {
  Xcdr2Writer w = begin_type_lookup_payload(128);
  write_sample_identity(w, request_id);
  serialize::cdr::write_string(w, instance_name);
  write_type_lookup_selection(w, call.value,
                              [](Xcdr2Writer& w, const auto& call) { write_arguments(w, call); });
  return std::move(w).into_bytes();
}

SerializeResult<TypeLookupRequest> TypeLookupRequest::deserialize(
    std::span<const std::uint8_t> payload) {
  return read_request(payload);
}

}  // namespace zorvane::xtypes
