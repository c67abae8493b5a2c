#pragma once

#include <cstdint>
#include <span>

#include "infrastructure/error.hpp"
#include "serialize/shared_bytes.hpp"
#include "types/instance_handle.hpp"

namespace zorvane::xtypes {
class TypeSupport;
}  // namespace zorvane::xtypes

namespace zorvane::dcps::subscription {

// The key of a key-only payload (a dispose or an unregistration): its serialized key members
// and its instance handle. A raw type support decodes such payloads into its dynamic type
// support's samples, whose key that one computes.
struct DecodedKey {
  serialize::SharedBytes key;
  types::InstanceHandle handle;
};
infrastructure::DdsResult<DecodedKey> decode_key_payload(const xtypes::TypeSupport& type_support,
                                                         std::span<const std::uint8_t> payload);

}  // namespace zorvane::dcps::subscription
