/*
 * Turns endpoint discovery records into bytes and back, with the record's GUID as the key. Whole
 * samples go to the shared builtin serializer and deserialize dispatcher; the codec here gives the
 * dispatcher its ways of reading. Keys are handled directly: one helper appends the 16 octets for
 * the bare key and the XCDR1 key payload, another reads a GUID back from a payload by its
 * representation id. The instance handle is a digest of the serialized key, so a change to the key
 * bytes changes the handles too.
 */
#pragma once

// The definitions of `EndpointTypeSupport`, included by the file that instantiates it for the
// publication and the subscription records, each after its `EndpointTraits`.

#include <string_view>
#include <vector>

#include "builtin/topic/builtin_deserialize_dispatch_internal.hpp"
#include "builtin/topic/builtin_serializer.hpp"
#include "builtin/topic/described_type_support_internal.hpp"
#include "builtin/topic/endpoint_members_internal.hpp"
#include "builtin/topic/endpoint_type_support.hpp"
#include "common/log.hpp"
#include "serialize/byte_order.hpp"
#include "serialize/cdr/representation_id.hpp"
#include "types/instance_handle.hpp"
#include "xtypes/md5.hpp"
#include "xtypes/own_type_traits.hpp"

namespace zorvane::builtin::topic {

// What tells the two endpoint supports apart besides the record type: `kTypeName`,
// `kTypePath` (the record's full path, in the key texts) and `kLogTarget`.
template <class Record>
struct EndpointTraits;

namespace endpoint_support {

namespace cdr = serialize::cdr;
using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using infrastructure::fail_with;
using xtypes::BoxedSample;
using Bytes = std::span<const std::uint8_t>;

// A reservation, not a limit: the longest key payload built below takes 32 octets.
inline constexpr std::size_t kKeyCapacity = 64;
// The exact length `deserialize_key` demands.
inline constexpr std::size_t kKeySize = 16;

template <class Record>
struct Codec {
  using Sample = Record;
  static serialize::SerializeResult<Record> from_parameter_list(Bytes data) {
    return Record::from_parameter_list(data);
  }
  static serialize::SerializeResult<Record> read_xcdr1(cdr::Xcdr1Reader& in) {
    return cdr::deserialize_xcdr1<Record>(in);
  }
  // The mutable layout, then on the delimited road the per-member layout, then the plain one;
  // when all fail, the mutable layout's error.
  static serialize::SerializeResult<Record> read_xcdr2(const cdr::Xcdr2Reader& body,
                                                       bool delimited) {
    // Each attempt starts from a fresh copy of `body`, since a failed one leaves the reader
    // somewhere in the middle.
    cdr::Xcdr2Reader r = body;
    // Tried first because it is the strictest: it needs a DHEADER and reports missing required
    // members. The loose layouts keep no record of members met, so they could accept bytes that
    // this one rightly refuses.
    auto mutable_layout = cdr::deserialize_xcdr2<Record>(r);
    if (mutable_layout) return mutable_layout;
    if (delimited) {
      r = body;
      if (auto v = endpoint_xcdr::read_per_member<Record>(r, endpoint_xcdr::members_of<Record>())) {
        return v;
      }
    }
    // The plain layout has neither header nor counts to check the bytes against, so it comes last.
    r = body;
    if (auto v = endpoint_xcdr::read_plain<Record>(r, endpoint_xcdr::members_of<Record>())) {
      return v;
    }
    return mutable_layout;
  }
};

// Writes 12 octets of prefix, 3 of entity key and 1 of kind, 16 in all. No length or padding is
// added, so the GUID can follow a 4-octet header directly.
inline void append_guid(std::vector<std::uint8_t>& out, const types::Guid& guid) {
  out.insert(out.end(), guid.prefix.begin(), guid.prefix.end());
  out.insert(out.end(), guid.entity_id.entity_key.begin(), guid.entity_id.entity_key.end());
  out.push_back(guid.entity_id.entity_kind.value);
}

// Names the field for failures in the GUID itself; trouble with the representation id or the
// DHEADER goes through `codec_failure` instead.
inline tl::unexpected<DdsError> guid_read_failure(const serialize::SerializeError& e) {
  return fail_with("Failed to deserialize field endpoint_guid: " + e.to_string());
}

// The GUID of a key-only payload; the header is there.
inline DdsResult<types::Guid> read_key_payload_guid(Bytes payload) {
  // The id is big-endian whatever the order of the body: octets 00 07 give 7, whose low bit is
  // set, so the body is little-endian. Both octets are read unchecked, so the caller must have
  // compared the size with the header size.
  const std::uint16_t id = static_cast<std::uint16_t>((payload[0] << 8) | payload[1]);
  const Bytes body = payload.subspan(cdr::kEncapsulationHeaderSize);
  const bool little_endian = (id & 1) != 0;
  if (id <= cdr::kPlCdrLe) {
    cdr::Xcdr1Reader in = cdr::Xcdr1Reader::for_payload_body(body, little_endian);
    auto guid = cdr::deserialize_xcdr1<types::Guid>(in);
    if (!guid) return guid_read_failure(guid.error());
    return *guid;
  }
  // Ids 4 and 5, between the two ranges, and those above 11 are refused.
  if (id < cdr::kCdr2Be || id > cdr::kPlCdr2Le) {
    return dispatch::codec_failure(serialize::SerializeError::invalid_encapsulation(id));
  }
  cdr::Xcdr2Reader r = cdr::Xcdr2Reader::for_payload_body(body, little_endian);
  // In the final form the GUID follows the encapsulation header at once; the remaining ids put a
  // DHEADER before it.
  if (id <= cdr::kCdr2Le) {
    auto guid = cdr::deserialize_guid_xcdr2(r);
    if (!guid) return guid_read_failure(guid.error());
    return *guid;
  }
  auto header = r.read_dheader();
  if (!header) return dispatch::codec_failure(header.error());
  auto guid = cdr::deserialize_guid_xcdr2(r);
  if (!guid) return guid_read_failure(guid.error());
  // An error in closing the DHEADER fails the read even though the GUID is already decoded.
  if (auto end = r.finish_dheader(*header); !end) return dispatch::codec_failure(end.error());
  return *guid;
}

}  // namespace endpoint_support

template <class Record>
std::string_view EndpointTypeSupport<Record>::type_name() const {
  return EndpointTraits<Record>::kTypeName;
}

// The request is left unnamed because it has no influence on the bytes written.
template <class Record>
infrastructure::DdsResult<serialize::SharedBytes> EndpointTypeSupport<Record>::serialize(
    infrastructure::AnyValueRef sample, Request) const {
  return serialize_builtin_sample(sample);
}

template <class Record>
infrastructure::DdsResult<xtypes::BoxedSample> EndpointTypeSupport<Record>::deserialize(
    Bytes data, Request request) const {
  return deserialize_builtin<endpoint_support::Codec<Record>>(data, request);
}

template <class Record>
infrastructure::DdsResult<xtypes::BoxedSample> EndpointTypeSupport<Record>::deserialize_segments(
    std::span<const Bytes> segments, Request request) const {
  return deserialize_builtin_segments<endpoint_support::Codec<Record>>(segments, request);
}

// The result has no encapsulation header. `instance_handle` digests exactly these octets.
template <class Record>
infrastructure::DdsResult<serialize::SharedBytes> EndpointTypeSupport<Record>::serialize_key(
    infrastructure::AnyValueRef sample) const {
  const Record* record = sample.get<Record>();
  if (record == nullptr) {
    return endpoint_support::fail_with(
        fmt::format("Type mismatch: expected {}, but received incompatible type for key "
                    "serialization",
                    EndpointTraits<Record>::kTypePath));
  }
  std::vector<std::uint8_t> key;
  key.reserve(endpoint_support::kKeyCapacity);
  endpoint_support::append_guid(key, record->endpoint_guid);
  return serialize::SharedBytes(std::move(key));
}

template <class Record>
infrastructure::DdsResult<xtypes::BoxedSample> EndpointTypeSupport<Record>::deserialize_key(
    Bytes key) const {
  // The length must match exactly: a 20-octet payload, header included, is refused here and
  // belongs to `deserialize_key_payload`.
  if (key.size() != endpoint_support::kKeySize) {
    return endpoint_support::fail_with(
        fmt::format("Failed to deserialize field endpoint_guid: a serialized key has {} octets, "
                    "not {}",
                    key.size(), endpoint_support::kKeySize));
  }
  serialize::cdr::Xcdr1Reader in(key, false);
  auto guid = serialize::cdr::deserialize_xcdr1<types::Guid>(in);
  if (!guid) return endpoint_support::guid_read_failure(guid.error());
  Record record;
  record.endpoint_guid = *guid;
  return xtypes::BoxedSample::of(std::move(record));
}

template <class Record>
infrastructure::DdsResult<xtypes::BoxedSample> EndpointTypeSupport<Record>::deserialize_key_payload(
    Bytes payload) const {
  // Guards `read_key_payload_guid`, which indexes the first two octets and cuts off the header
  // without a check.
  if (payload.size() < serialize::cdr::kEncapsulationHeaderSize) {
    return endpoint_support::fail_with(
        "serializedKey payload shorter than its encapsulation header");
  }
  auto guid = endpoint_support::read_key_payload_guid(payload);
  if (!guid) return tl::unexpected(std::move(guid.error()));
  Record record;
  record.endpoint_guid = *guid;
  return xtypes::BoxedSample::of(std::move(record));
}

template <class Record>
infrastructure::DdsResult<serialize::SharedBytes>
EndpointTypeSupport<Record>::serialize_key_payload(
    infrastructure::AnyValueRef sample, const xtypes::RepresentationRequest& request) const {
  namespace cdr = serialize::cdr;
  const Record* record = sample.get<Record>();
  if (record == nullptr) {
    return endpoint_support::fail_with("Type mismatch for key payload serialization");
  }
  // This form is 20 octets long; `read_key_payload_guid` sees id 0 and takes its XCDR1 branch.
  if (request.representation == xtypes::RepresentationRequest::kXcdr1) {
    std::vector<std::uint8_t> out{0x00, 0x00, 0x00, 0x00};
    out.reserve(endpoint_support::kKeyCapacity);
    endpoint_support::append_guid(out, record->endpoint_guid);
    return serialize::SharedBytes(std::move(out));
  }
  // Values other than 0 and 1 all count as mutable.
  const auto extensibility = request.extensibility == 0   ? cdr::ExtensibilityKind::Final
                             : request.extensibility == 1 ? cdr::ExtensibilityKind::Appendable
                                                          : cdr::ExtensibilityKind::Mutable;
  cdr::Xcdr2Writer w(true, extensibility, endpoint_support::kKeyCapacity);
  w.write_encapsulation_header();
  if (extensibility == cdr::ExtensibilityKind::Final) {
    cdr::serialize_xcdr2(record->endpoint_guid, w);
  } else {
    // The size is known only after the GUID is written, so its place is reserved and filled in
    // afterwards. No EMHEADER is written even for mutable, which matches what
    // `read_key_payload_guid` expects. Header, DHEADER and GUID make 4 + 4 + 24 = 32 octets,
    // against 28 for final.
    const std::size_t dheader = w.reserve_dheader();
    cdr::serialize_xcdr2(record->endpoint_guid, w);
    w.finish_dheader(dheader);
  }
  return serialize::SharedBytes(std::move(w).into_bytes());
}

template <class Record>
types::InstanceHandle EndpointTypeSupport<Record>::instance_handle(
    infrastructure::AnyValueRef sample) const {
  // Asked before `serialize_key`, so that a sample of another type yields nil without an error in
  // the log.
  if (sample.get<Record>() == nullptr) return types::HANDLE_NIL;
  auto key = serialize_key(sample);
  if (!key) {
    ZORVANE_LOG_ERROR(EndpointTraits<Record>::kLogTarget,
                      "Warning: Key serialization failed for type {}: {}. Using NIL instance "
                      "handle.",
                      EndpointTraits<Record>::kTypePath, key.error().to_string());
    return types::HANDLE_NIL;
  }
  // Depends on `endpoint_guid` alone: records that differ in other fields but share the GUID get
  // the same handle.
  return types::InstanceHandle{xtypes::md5(key->view()), true};
}

}  // namespace zorvane::builtin::topic
