// Instance keys: the key of a key-only payload, a handle's key bytes and the instance of key
// bytes.

#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/instance_keys_internal.hpp"
#include "dcps/topic/raw_type_support.hpp"
#include "xtypes/boxed_sample.hpp"
#include "xtypes/dynamic_type_support.hpp"
#include "xtypes/type_support.hpp"

namespace zorvane::dcps::subscription {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;

DdsResult<DecodedKey> decode_key_payload(const xtypes::TypeSupport& type_support,
                                         std::span<const std::uint8_t> payload) {
  auto sample = type_support.deserialize_key_payload(payload);
  if (!sample) return tl::unexpected(std::move(sample.error()));
  const xtypes::TypeSupport* codec = &type_support;
  if (const auto* raw = dynamic_cast<const topic::RawTypeSupport*>(&type_support);
      raw && raw->dynamic_type_support()) {
    codec = raw->dynamic_type_support().get();
  }
  // A key that does not serialize leaves the key unknown; the handle is still the type's.
  return DecodedKey{.key = codec->serialize_key(sample->ref()).value_or(serialize::SharedBytes()),
                    .handle = codec->instance_handle(sample->ref())};
}

DdsResult<serialize::SharedBytes> DataReader::get_key_value(
    const types::InstanceHandle& handle) const {
  if (is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  if (!is_enabled()) return fail(DdsError::Kind::NotEnabled);
  if (auto reader = get_rtps_reader(); !reader) return tl::unexpected(std::move(reader.error()));
  if (handle.is_nil()) return fail(DdsError::Kind::BadParameter);
  // One record is looked at: no copy of the table.
  auto infos = instance_infos_.lock();
  const auto found = infos->infos().find(handle);
  if (found == infos->infos().end()) return fail(DdsError::Kind::BadParameter);
  if (found->second.key.empty()) return infrastructure::fail_with("Unknown Key");
  return found->second.key;
}

DdsResult<types::InstanceHandle> DataReader::lookup_instance(
    std::span<const std::uint8_t> key) const {
  if (is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  if (key.empty()) return types::HANDLE_NIL;
  auto infos = instance_infos_.lock();
  const types::InstanceHandle* found = infos->handle_of_key(key);
  return found ? *found : types::HANDLE_NIL;
}

}  // namespace zorvane::dcps::subscription
