/*
 * Gives raw samples a type support that refuses to encode or decode them. Serializing,
 * deserializing and decoding a key return the error of one helper, so their text stays identical,
 * while the type queries answer with nothing. No method reads its arguments or keeps state, so
 * calls need no order.
 */
#include "dcps/topic/zorvane_data_type_support.hpp"

#include "dcps/topic/zorvane_data.hpp"
#include "xtypes/type_identifier.hpp"
#include "xtypes/type_object.hpp"

namespace zorvane::dcps::topic {

using infrastructure::AnyValueRef;
using infrastructure::DdsResult;

tl::unexpected<infrastructure::DdsError> use_registered_type_support() {
  return infrastructure::fail_with("ZorvaneDataTypeSupport: Use registered TypeSupport");
}

// The sample's type, not this class's: the registry thus counts another support for ZorvaneData
// samples as the same kind.
const std::type_info& ZorvaneDataTypeSupport::type_id() const { return typeid(ZorvaneData); }

// The segments, buffer, key payload and key-and-sample slots keep the defaults: each ends in
// one of these refusals, or in the empty key.
DdsResult<serialize::SharedBytes> ZorvaneDataTypeSupport::serialize(AnyValueRef, Request) const {
  return use_registered_type_support();
}

DdsResult<xtypes::BoxedSample> ZorvaneDataTypeSupport::deserialize(Bytes, Request) const {
  return use_registered_type_support();
}

DdsResult<serialize::SharedBytes> ZorvaneDataTypeSupport::serialize_key(AnyValueRef) const {
  // Success with no bytes, not a refusal, which agrees with has_key() being false.
  return serialize::SharedBytes();
}

DdsResult<xtypes::BoxedSample> ZorvaneDataTypeSupport::deserialize_key(Bytes) const {
  return use_registered_type_support();
}

std::optional<xtypes::TypeIdentifier> ZorvaneDataTypeSupport::type_identifier() const {
  return std::nullopt;
}

std::optional<xtypes::TypeObject> ZorvaneDataTypeSupport::type_object() const {
  return std::nullopt;
}

xtypes::TypeObjectPairs ZorvaneDataTypeSupport::collect_type_objects() const { return {}; }

}  // namespace zorvane::dcps::topic
