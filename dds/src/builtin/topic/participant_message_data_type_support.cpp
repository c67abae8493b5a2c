#include "builtin/topic/participant_message_data_type_support.hpp"

#include <algorithm>
#include <cstdint>

#include "builtin/topic/builtin_deserialize_dispatch_internal.hpp"
#include "builtin/topic/builtin_serializer.hpp"
#include "builtin/topic/described_type_support_internal.hpp"
#include "builtin/topic/participant_message_data.hpp"
#include "serialize/byte_order.hpp"
#include "serialize/cdr/encapsulation.hpp"
#include "serialize/cdr/representation_id.hpp"
#include "serialize/cdr/xcdr1_reader.hpp"
#include "serialize/cdr/xcdr1_writer.hpp"
#include "serialize/cdr/xcdr2_reader.hpp"
#include "serialize/cdr/xcdr2_writer.hpp"
#include "xtypes/own_type_traits.hpp"
#include "xtypes/type_object.hpp"

namespace zorvane::builtin::topic {

namespace cdr = serialize::cdr;
using infrastructure::AnyValueRef;
using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using infrastructure::fail_with;
using serialize::SerializeError;
using serialize::SerializeResult;
using serialize::SharedBytes;
using xtypes::BoxedSample;
using xtypes::RepresentationRequest;

namespace {

constexpr std::size_t kInitialCapacity = 64;

tl::unexpected<DdsError> codec_failure(const SerializeError& error) {
  return fail_with(error.to_string());
}

cdr::ExtensibilityKind requested_extensibility(std::uint8_t value) {
  switch (value) {
    case 0:
      return cdr::ExtensibilityKind::Final;
    case 1:
      return cdr::ExtensibilityKind::Appendable;
    default:
      return cdr::ExtensibilityKind::Mutable;
  }
}

DdsResult<SharedBytes> encode(const ParticipantMessageData& message,
                              const RepresentationRequest* request) {
  if (request == nullptr || request->representation == RepresentationRequest::kXcdr1) {
    cdr::Xcdr1Writer w(cdr::kCdrLe, false, kInitialCapacity);
    if (auto body = cdr::serialize_xcdr1(message, w); !body) return codec_failure(body.error());
    return SharedBytes(std::move(w).into_bytes());
  }
  cdr::Xcdr2Writer w(true, requested_extensibility(request->extensibility), kInitialCapacity);
  w.write_encapsulation_header();
  if (auto body = cdr::serialize_xcdr2(message, w); !body) return codec_failure(body.error());
  return SharedBytes(std::move(w).into_bytes());
}

// The end of a block of `size` octets that starts at `start`: the reader moves there when the
// member left octets of it unread; a block that runs past the input is refused.
SerializeResult<void> skip_to_block_end(cdr::Xcdr2Reader& r, std::size_t start,
                                        std::uint32_t size) {
  const std::uint64_t end = std::uint64_t{start} + size;
  if (end > r.data().size()) return serialize::insufficient_data();
  if (r.pos() < end) r.set_pos(static_cast<std::size_t>(end));
  return {};
}

// A body read without its DHEADER is a guess at the sender's layout; it is taken only when it
// accounts for the whole body, up to the padding of the last member. Otherwise a damaged
// DHEADER body could come out as a record built from its leading octets.
SerializeResult<void> check_body_used(const cdr::Xcdr2Reader& r) {
  if (r.remaining() < 4) return {};
  return tl::unexpected(SerializeError::deserialization("Unexplained bytes after the last member"));
}

// Each member behind a 32-bit count of its octets.
SerializeResult<ParticipantMessageData> read_per_member_layout(cdr::Xcdr2Reader& r) {
  ParticipantMessageData message;
  auto prefix_size = r.read_u32();
  if (!prefix_size) return tl::unexpected(prefix_size.error());
  std::size_t start = r.pos();
  auto prefix = r.read_octet_array<12>();
  if (!prefix) return tl::unexpected(prefix.error());
  std::copy(prefix->begin(), prefix->end(), message.participant_guid_prefix.begin());
  if (auto end = skip_to_block_end(r, start, *prefix_size); !end)
    return tl::unexpected(end.error());

  auto kind_size = r.read_u32();
  if (!kind_size) return tl::unexpected(kind_size.error());
  start = r.pos();
  auto kind = r.read_octet_array<4>();
  if (!kind) return tl::unexpected(kind.error());
  message.kind.value = *kind;
  if (auto end = skip_to_block_end(r, start, *kind_size); !end) return tl::unexpected(end.error());

  auto data_size = r.read_u32();
  if (!data_size) return tl::unexpected(data_size.error());
  start = r.pos();
  auto data = r.read_octet_sequence();
  if (!data) return tl::unexpected(data.error());
  message.data = std::move(*data);
  if (auto end = skip_to_block_end(r, start, *data_size); !end) return tl::unexpected(end.error());
  if (auto used = check_body_used(r); !used) return tl::unexpected(used.error());
  return message;
}

// The members back to back, with no header at all.
SerializeResult<ParticipantMessageData> read_plain_layout(cdr::Xcdr2Reader& r) {
  ParticipantMessageData message;
  auto prefix = r.read_octet_array<12>();
  if (!prefix) return tl::unexpected(prefix.error());
  std::copy(prefix->begin(), prefix->end(), message.participant_guid_prefix.begin());
  auto kind = r.read_octet_array<4>();
  if (!kind) return tl::unexpected(kind.error());
  message.kind.value = *kind;
  auto data = r.read_octet_sequence();
  if (!data) return tl::unexpected(data.error());
  message.data = std::move(*data);
  if (auto used = check_body_used(r); !used) return tl::unexpected(used.error());
  return message;
}

// The record has no parameter-list form: its PL ids take the XCDR1 road.
struct MessageCodec {
  using Sample = ParticipantMessageData;
  static SerializeResult<ParticipantMessageData> read_xcdr1(cdr::Xcdr1Reader& in) {
    return cdr::deserialize_xcdr1<ParticipantMessageData>(in);
  }
  // The DHEADER layout, then on the delimited road each member behind its count, then the
  // members back to back; only the first layout's failure is reported.
  static SerializeResult<ParticipantMessageData> read_xcdr2(const cdr::Xcdr2Reader& body,
                                                            bool delimited) {
    cdr::Xcdr2Reader r = body;
    auto message = cdr::deserialize_xcdr2<ParticipantMessageData>(r);
    if (message) return message;
    if (delimited) {
      r = body;
      if (auto fallback = read_per_member_layout(r)) return fallback;
    }
    r = body;
    if (auto fallback = read_plain_layout(r)) return fallback;
    return message;
  }
};

}  // namespace

std::string_view ParticipantMessageDataTypeSupport::type_name() const {
  return ParticipantMessageData::type_name();
}

DdsResult<SharedBytes> ParticipantMessageDataTypeSupport::serialize(AnyValueRef sample,
                                                                    Request request) const {
  if (const auto* message = sample.get<ParticipantMessageData>()) return encode(*message, request);
  return serialize_builtin_sample(sample);
}

DdsResult<BoxedSample> ParticipantMessageDataTypeSupport::deserialize(Bytes data,
                                                                      Request request) const {
  return deserialize_builtin<MessageCodec>(data, request);
}

DdsResult<BoxedSample> ParticipantMessageDataTypeSupport::deserialize_segments(
    std::span<const Bytes> segments, Request request) const {
  return deserialize_builtin_segments<MessageCodec>(segments, request);
}

template class DescribedTypeSupport<ParticipantMessageData>;
template class KeylessTypeSupport<ParticipantMessageData>;

}  // namespace zorvane::builtin::topic
