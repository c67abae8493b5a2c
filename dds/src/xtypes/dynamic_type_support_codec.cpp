// Payloads, keys and instance handles of the samples of a dynamic type support.
#include "xtypes/dynamic_flat_write_internal.hpp"
#include "xtypes/dynamic_key.hpp"
#include "xtypes/dynamic_serialization_internal.hpp"
#include "xtypes/dynamic_type_support.hpp"

namespace zorvane::xtypes {
namespace {

using infrastructure::AnyValueRef;
using infrastructure::DdsError;
using infrastructure::DdsResult;
using types::InstanceHandle;
using xtypes::BoxedSample;
using xtypes::RepresentationRequest;

tl::unexpected<DdsError> wrong_sample() {
  return infrastructure::fail_with("Expected DynamicData type");
}

// No request means XCDR1.
SerializationFormat format_of(const RepresentationRequest* request) {
  if (request == nullptr) return SerializationFormat{};
  return SerializationFormat{request->representation, request->extensibility};
}

// Wraps the codec's error text in a DdsError and moves the finished bytes into shared storage
// without copying them.
DdsResult<serialize::SharedBytes> payload_of(const DynamicData& sample,
                                             SerializationFormat format) {
  auto bytes = serialize_dynamic_data(sample, format);
  if (!bytes) return infrastructure::fail_with(std::move(bytes.error()));
  return serialize::SharedBytes(std::move(*bytes));
}

// Key counterpart of `payload_of`: no format is passed, as the bytes do not depend on a request.
DdsResult<serialize::SharedBytes> key_of(const DynamicData& sample) {
  auto key = serialize_key_members(sample);
  if (!key) return infrastructure::fail_with(std::move(key.error()));
  return serialize::SharedBytes(std::move(*key));
}

}  // namespace

// The sample is written by the type it carries itself; this support's own type is not consulted.
DdsResult<serialize::SharedBytes> DynamicTypeSupport::serialize(AnyValueRef sample,
                                                                Request request) const {
  const DynamicData* data = sample.get<DynamicData>();
  if (data == nullptr) return wrong_sample();
  return payload_of(*data, format_of(request));
}

DdsResult<void> DynamicTypeSupport::serialize_into(AnyValueRef sample,
                                                   std::vector<std::uint8_t>& out,
                                                   Request request) const {
  const DynamicData* data = sample.get<DynamicData>();
  if (data == nullptr) return wrong_sample();
  // Encodes straight into the caller's buffer instead of going through `payload_of`, which would
  // allocate a shared block first.
  auto written = serialize_dynamic_data_into(*data, format_of(request), out);
  if (!written) return infrastructure::fail_with(std::move(written.error()));
  return {};
}

// The request is left unnamed because it has no say here: the decoder works from the payload and
// the type alone.
DdsResult<BoxedSample> DynamicTypeSupport::deserialize(Bytes data, Request) const {
  auto sample = deserialize_dynamic_data(data, dynamic_type_);
  if (!sample) return infrastructure::fail_with(std::move(sample.error()));
  return BoxedSample::of(std::move(*sample));
}

// Constructs an empty sample of the type inside the result and fills it there, so that success
// needs no move of the sample.
DdsResult<DynamicData> DynamicTypeSupport::deserialize_data(Bytes data) const {
  // Read where it is returned: moving a sample costs about as much as reading a small one.
  DdsResult<DynamicData> sample(tl::in_place, dynamic_type_);
  if (auto read = deserialize_dynamic_data_into(data, *sample); !read) {
    // Replaces the sample with the error, so a partly read one never reaches the caller.
    sample = tl::unexpected(DdsError::error(std::move(read.error())));
  }
  return sample;
}

DdsResult<serialize::SharedBytes> DynamicTypeSupport::serialize_key(AnyValueRef sample) const {
  const DynamicData* data = sample.get<DynamicData>();
  if (data == nullptr) return wrong_sample();
  return key_of(*data);
}

DdsResult<BoxedSample> DynamicTypeSupport::deserialize_key(Bytes key) const {
  // An empty key bypasses the reader and succeeds, where reading absent members could fail.
  if (key.empty()) return BoxedSample::of(DynamicData(dynamic_type_));
  auto r = key_reader(key);
  auto sample = deserialize_key_members(r, dynamic_type_);
  if (!sample) return infrastructure::fail_with(std::move(sample.error()));
  return BoxedSample::of(std::move(*sample));
}

// Tries to build the handle directly from fixed-size key members, and otherwise serializes the key
// and hashes it. Both ways must give the same handle for the same key, because the choice between
// them depends on the plan and on which type object the sample holds.
InstanceHandle DynamicTypeSupport::instance_handle(AnyValueRef sample) const {
  const DynamicData* data = sample.get<DynamicData>();
  if (data == nullptr) return types::HANDLE_NIL;
  // A key of fixed-size members within a hash is written into the handle itself.
  if (const FlatWritePlan* plan = dynamic_type_->flat_write_plan();
      plan != nullptr && data->dynamic_type().get() == dynamic_type_.get()) {
    std::array<std::uint8_t, 16> hash;
    // A false answer is not an error; `hash` is then ignored and the general path runs.
    if (flat_key_hash(*plan, *data, hash)) return InstanceHandle{hash, true};
  }
  ScratchBytes key;
  // The order of the two tests matters, since the buffer is filled by the first and examined by
  // the second. A failed write and a key without bytes both give the nil handle, so a keyless type
  // has no instances to tell apart.
  if (!serialize_key_members_into(*data, key.bytes()) || key.bytes().empty()) {
    return types::HANDLE_NIL;
  }
  return InstanceHandle{key_hash(*dynamic_type_, key.bytes()), true};
}

}  // namespace zorvane::xtypes
