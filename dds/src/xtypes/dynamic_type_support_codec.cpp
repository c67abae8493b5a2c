// Payloads, keys and instance handles of the samples of a dynamic type support.
#include "serialize/byte_order.hpp"
#include "serialize/error.hpp"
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

tl::unexpected<DdsError> failure(std::string text) {
  return tl::unexpected(DdsError::error(std::move(text)));
}

tl::unexpected<DdsError> wrong_sample() { return failure("Expected DynamicData type"); }

// No request means XCDR1.
SerializationFormat format_of(const RepresentationRequest* request) {
  if (request == nullptr) return SerializationFormat{};
  return SerializationFormat{request->representation, request->extensibility};
}

DdsResult<serialize::SharedBytes> payload_of(const DynamicData& sample,
                                             SerializationFormat format) {
  auto bytes = serialize_dynamic_data(sample, format);
  if (!bytes) return failure(std::move(bytes.error()));
  return serialize::SharedBytes(std::move(*bytes));
}

DdsResult<serialize::SharedBytes> key_of(const DynamicData& sample) {
  auto key = serialize_key_members(sample);
  if (!key) return failure(std::move(key.error()));
  return serialize::SharedBytes(std::move(*key));
}

// Encapsulation identifiers of XCDR2 bodies behind a DHEADER (D_CDR2, PL_CDR2).
bool delimited_xcdr2(std::uint16_t id) { return id >= 0x0008 && id <= 0x000B; }

}  // namespace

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
  auto written = serialize_dynamic_data_into(*data, format_of(request), out);
  if (!written) return failure(std::move(written.error()));
  return {};
}

DdsResult<BoxedSample> DynamicTypeSupport::deserialize(Bytes data, Request) const {
  auto sample = deserialize_dynamic_data(data, dynamic_type_);
  if (!sample) return failure(std::move(sample.error()));
  return BoxedSample::of(std::move(*sample));
}

DdsResult<DynamicData> DynamicTypeSupport::deserialize_data(Bytes data) const {
  return deserialize_dynamic_data(data, dynamic_type_).map_error([](std::string&& text) {
    return DdsError::error(std::move(text));
  });
}

DdsResult<serialize::SharedBytes> DynamicTypeSupport::serialize_key(AnyValueRef sample) const {
  const DynamicData* data = sample.get<DynamicData>();
  if (data == nullptr) return wrong_sample();
  return key_of(*data);
}

DdsResult<BoxedSample> DynamicTypeSupport::deserialize_key(Bytes key) const {
  if (key.empty()) return BoxedSample::of(DynamicData(dynamic_type_));
  auto r = key_reader(key);
  auto sample = deserialize_key_members(r, dynamic_type_);
  if (!sample) return failure(std::move(sample.error()));
  return BoxedSample::of(std::move(*sample));
}

DdsResult<BoxedSample> DynamicTypeSupport::deserialize_key_payload(Bytes payload) const {
  if (payload.size() < 4) return deserialize_key(payload);
  // The encapsulation identifier is big-endian whatever the body's order.
  const auto id =
      serialize::load_value<std::uint16_t>(payload.data(), serialize::needs_swap(false));
  Bytes key = payload.subspan(4);
  if (delimited_xcdr2(id)) {
    // The key form is big-endian, its length word too.
    if (key.size() < 4) return failure(serialize::SerializeError::insufficient_data().to_string());
    const auto length =
        serialize::load_value<std::uint32_t>(key.data(), serialize::needs_swap(false));
    if (length > key.size() - 4) {
      return failure(serialize::SerializeError::insufficient_data().to_string());
    }
    key = key.subspan(4, length);
  }
  return deserialize_key(key);
}

DdsResult<serialize::SharedBytes> DynamicTypeSupport::serialize_key_payload(
    AnyValueRef sample, const RepresentationRequest& request) const {
  const DynamicData* data = sample.get<DynamicData>();
  if (data == nullptr) return wrong_sample();
  auto key = serialize_key_members(*data);
  if (!key) return failure(std::move(key.error()));
  std::vector<std::uint8_t> out;
  out.reserve(8 + key->size());
  if (request.representation == RepresentationRequest::kXcdr1) {
    out = {0x00, 0x00, 0x00, 0x00};
  } else if (request.extensibility != 0) {
    const auto n = static_cast<std::uint32_t>(key->size());
    out = {0x00,
           0x08,
           0x00,
           0x00,
           static_cast<std::uint8_t>(n >> 24),
           static_cast<std::uint8_t>(n >> 16),
           static_cast<std::uint8_t>(n >> 8),
           static_cast<std::uint8_t>(n)};
  } else {
    out = {0x00, 0x06, 0x00, 0x00};
  }
  out.insert(out.end(), key->begin(), key->end());
  return serialize::SharedBytes(std::move(out));
}

InstanceHandle DynamicTypeSupport::instance_handle(AnyValueRef sample) const {
  const DynamicData* data = sample.get<DynamicData>();
  if (data == nullptr) return types::HANDLE_NIL;
  ScratchBytes key;
  if (!serialize_key_members_into(*data, key.bytes()) || key.bytes().empty()) {
    return types::HANDLE_NIL;
  }
  return InstanceHandle{key_hash(*dynamic_type_, key.bytes()), true};
}

}  // namespace zorvane::xtypes
