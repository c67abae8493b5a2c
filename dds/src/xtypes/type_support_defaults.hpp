#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "xtypes/type_support.hpp"

namespace zorvane::xtypes {

// The segments of one payload joined in order into one array of exactly their total size.
std::vector<std::uint8_t> join_segments(std::span<const TypeSupport::Bytes> segments);

// The answer of every key operation of a type without key: `Error` "No key field defined for
// this type".
tl::unexpected<infrastructure::DdsError> no_key_field();

// A type support that answers the slots a type may leave to the common behaviour; implementors
// override what their type does otherwise. Each default is built on the slots it names, so an
// override of those carries into it:
// - `deserialize_segments`: `deserialize` of the joined segments (an empty list decodes empty
//   input);
// - `serialize_into`: `serialize`; on success the buffer holds exactly the payload (its
//   capacity reused), on failure it is untouched;
// - `serialize_key`, `deserialize_key`: the keyless answer (`no_key_field`);
// - `deserialize_key_payload`: `deserialize_key` of what follows the 4-octet header; an input
//   shorter than a header is passed whole;
// - `serialize_key_payload`: 00 00 00 00 and `serialize_key`, whatever the request;
// - `instance_handle`: the nil handle;
// - `serialize_key_and_sample`: `serialize_key`, then `serialize` without request; the first
//   failure is answered.
class TypeSupportDefaults : public TypeSupport {
 public:
  infrastructure::DdsResult<BoxedSample> deserialize_segments(std::span<const Bytes> segments,
                                                              Request request) const override;
  infrastructure::DdsResult<void> serialize_into(infrastructure::AnyValueRef sample,
                                                 std::vector<std::uint8_t>& out,
                                                 Request request) const override;
  infrastructure::DdsResult<serialize::SharedBytes> serialize_key(
      infrastructure::AnyValueRef sample) const override;
  infrastructure::DdsResult<BoxedSample> deserialize_key(Bytes key) const override;
  infrastructure::DdsResult<BoxedSample> deserialize_key_payload(Bytes payload) const override;
  infrastructure::DdsResult<serialize::SharedBytes> serialize_key_payload(
      infrastructure::AnyValueRef sample, const RepresentationRequest& request) const override;
  types::InstanceHandle instance_handle(infrastructure::AnyValueRef sample) const override;
  infrastructure::DdsResult<std::pair<serialize::SharedBytes, serialize::SharedBytes>>
  serialize_key_and_sample(infrastructure::AnyValueRef sample) const override;
};

}  // namespace zorvane::xtypes
