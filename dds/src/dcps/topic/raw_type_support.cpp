/*
 * Carries samples as the bytes they arrived in and leaves questions about their content to a
 * dynamic type support, when one is attached. Decoding a payload only wraps it in a `ZorvaneData`,
 * together with the field layout and extensibility from the attributes. Keys and handles of such
 * samples are then worked out in two steps: `decode_dynamic` turns the wrapped bytes into a
 * dynamic sample, and the attached support computes the answer from that. Nothing decoded is kept,
 * so each of these calls decodes the bytes again.
 */
#include "dcps/topic/raw_type_support.hpp"

#include "xtypes/dynamic_type_support.hpp"

namespace zorvane::dcps::topic {

using infrastructure::AnyValueRef;
using infrastructure::DdsError;
using infrastructure::DdsResult;
using serialize::SharedBytes;
using xtypes::BoxedSample;

namespace {

tl::unexpected<DdsError> write_serialized_instead() {
  return infrastructure::fail_with("RawTypeSupport: use write_serialized() instead");
}

tl::unexpected<DdsError> no_dynamic_type_support() {
  return infrastructure::fail(DdsError::Kind::PreconditionNotMet);
}

}  // namespace

const std::type_info& RawTypeSupport::type_id() const { return typeid(ZorvaneData); }

DdsResult<SharedBytes> RawTypeSupport::serialize(AnyValueRef, Request) const {
  return write_serialized_instead();
}

DdsResult<BoxedSample> RawTypeSupport::deserialize(Bytes data, Request) const {
  ZorvaneData sample;
  // With neither reader attached the copy is saved and `bytes` stays unset, which `decode_dynamic`
  // later takes as unreadable. An empty payload with a reader attached still sets `bytes`, to an
  // empty sequence.
  if (attributes_.field_descriptors || attributes_.dynamic_type_support) {
    sample.bytes.emplace(data.begin(), data.end());
  }
  sample.field_descriptors = attributes_.field_descriptors;
  sample.extensibility = attributes_.extensibility;
  return BoxedSample::of(std::move(sample));
}

DdsResult<void> RawTypeSupport::serialize_into(AnyValueRef, std::vector<std::uint8_t>&,
                                               Request) const {
  return write_serialized_instead();
}

std::optional<BoxedSample> RawTypeSupport::decode_dynamic(AnyValueRef sample) const {
  const ZorvaneData* data = sample.get<ZorvaneData>();
  // Testing the support here is what lets callers that got a decoded sample dereference
  // `attributes_.dynamic_type_support` without a check of their own.
  if (data == nullptr || !data->bytes || !attributes_.dynamic_type_support) return std::nullopt;
  auto decoded = attributes_.dynamic_type_support->deserialize(*data->bytes, nullptr);
  // The decoder's error is dropped here, so callers cannot tell undecodable bytes from a sample of
  // another type.
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

DdsResult<SharedBytes> RawTypeSupport::serialize_key(AnyValueRef sample) const {
  const std::optional<BoxedSample> decoded = decode_dynamic(sample);
  if (!decoded) return SharedBytes();
  return attributes_.dynamic_type_support->serialize_key(decoded->ref());
}

DdsResult<BoxedSample> RawTypeSupport::deserialize_key(Bytes key) const {
  if (!attributes_.dynamic_type_support) return no_dynamic_type_support();
  return attributes_.dynamic_type_support->deserialize_key(key);
}

DdsResult<BoxedSample> RawTypeSupport::deserialize_key_payload(Bytes payload) const {
  if (!attributes_.dynamic_type_support) return no_dynamic_type_support();
  return attributes_.dynamic_type_support->deserialize_key_payload(payload);
}

DdsResult<SharedBytes> RawTypeSupport::serialize_key_payload(
    AnyValueRef sample, const xtypes::RepresentationRequest& request) const {
  if (!attributes_.dynamic_type_support) return no_dynamic_type_support();
  // The application's bytes are read into the sample they hold first: the dynamic type support
  // takes dynamic data only.
  const std::optional<BoxedSample> decoded = decode_dynamic(sample);
  // A sample that `decode_dynamic` cannot read, such as a `DynamicData` key sample, is passed on
  // unchanged and the support's answer stands. `decoded` is a named local so that it outlives the
  // reference taken from it.
  return attributes_.dynamic_type_support->serialize_key_payload(decoded ? decoded->ref() : sample,
                                                                 request);
}

types::InstanceHandle RawTypeSupport::instance_handle(AnyValueRef sample) const {
  const std::optional<BoxedSample> decoded = decode_dynamic(sample);
  if (!decoded) return types::HANDLE_NIL;
  return attributes_.dynamic_type_support->instance_handle(decoded->ref());
}

xtypes::TypeObjectPairs RawTypeSupport::collect_type_objects() const {
  if (!attributes_.type_identifier || !attributes_.type_object) return {};
  return {{*attributes_.type_identifier, *attributes_.type_object}};
}

}  // namespace zorvane::dcps::topic
