/*
 * Default behaviour for type supports, composed from their other virtual operations. A keyless
 * type ends in the same error for its key operations, while one that overrides `serialize_key` and
 * `deserialize_key` gets working key payloads from the code here. Errors of an inner call are
 * passed on unchanged.
 */
#include "xtypes/type_support_defaults.hpp"

namespace zorvane::xtypes {

using infrastructure::AnyValueRef;
using infrastructure::DdsError;
using infrastructure::DdsResult;

namespace {
constexpr std::size_t kHeaderSize = 4;
}  // namespace

// Sizes are summed first so that the joined array is allocated once.
std::vector<std::uint8_t> join_segments(std::span<const TypeSupport::Bytes> segments) {
  std::size_t total = 0;
  for (const TypeSupport::Bytes& segment : segments) total += segment.size();
  std::vector<std::uint8_t> joined;
  joined.reserve(total);
  for (const TypeSupport::Bytes& segment : segments) {
    joined.insert(joined.end(), segment.begin(), segment.end());
  }
  return joined;
}

tl::unexpected<DdsError> no_key_field() {
  return infrastructure::fail_with("No key field defined for this type");
}

DdsResult<BoxedSample> TypeSupportDefaults::deserialize_segments(std::span<const Bytes> segments,
                                                                 Request request) const {
  // This buffer dies on return, so the sample that `deserialize` builds must not keep views into
  // its input.
  const std::vector<std::uint8_t> joined = join_segments(segments);
  return deserialize(joined, request);
}

DdsResult<void> TypeSupportDefaults::serialize_into(AnyValueRef sample,
                                                    std::vector<std::uint8_t>& out,
                                                    Request request) const {
  auto bytes = serialize(sample, request);
  if (!bytes) return tl::unexpected(std::move(bytes.error()));
  // Reached only on success, which is why a failed call leaves the caller's buffer as it was.
  out.assign(bytes->begin(), bytes->end());
  return {};
}

DdsResult<serialize::SharedBytes> TypeSupportDefaults::serialize_key(AnyValueRef) const {
  return no_key_field();
}

DdsResult<BoxedSample> TypeSupportDefaults::deserialize_key(Bytes) const { return no_key_field(); }

DdsResult<BoxedSample> TypeSupportDefaults::deserialize_key_payload(Bytes payload) const {
  // The size check keeps `subspan` within bounds: 12 octets give the last 8 as the key, exactly 4
  // give an empty key, and 3 are passed on unchanged.
  return deserialize_key(payload.size() < kHeaderSize ? payload : payload.subspan(kHeaderSize));
}

DdsResult<serialize::SharedBytes> TypeSupportDefaults::serialize_key_payload(
    AnyValueRef sample, const RepresentationRequest&) const {
  auto key = serialize_key(sample);
  if (!key) return tl::unexpected(std::move(key.error()));
  // Parentheses matter: they make four zero octets, where braces would make a two-element list.
  std::vector<std::uint8_t> out(kHeaderSize, 0x00);
  out.insert(out.end(), key->begin(), key->end());
  return serialize::SharedBytes(std::move(out));
}

types::InstanceHandle TypeSupportDefaults::instance_handle(AnyValueRef) const {
  return types::HANDLE_NIL;
}

DdsResult<std::pair<serialize::SharedBytes, serialize::SharedBytes>>
TypeSupportDefaults::serialize_key_and_sample(AnyValueRef sample) const {
  // The key comes first, so a type without one fails before its payload is serialized.
  auto key = serialize_key(sample);
  if (!key) return tl::unexpected(std::move(key.error()));
  auto payload = serialize(sample, nullptr);
  if (!payload) return tl::unexpected(std::move(payload.error()));
  return std::pair(std::move(*key), std::move(*payload));
}

}  // namespace zorvane::xtypes
