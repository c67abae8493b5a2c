#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "builtin/topic/described_type_support.hpp"

namespace zorvane::builtin::topic {

// The type support of an endpoint discovery record (publication or subscription), one design
// for both. Samples are written as their discovery parameter lists whatever was asked (any of
// the four builtin records is accepted); payloads are read as parameter lists, XCDR1 or XCDR2.
// The key is `endpoint_guid`: its 16 octets are the serialized key, and the instance handle is
// their MD5 digest. Holds no state; serves any number of threads. Instantiated for
// `PublicationBuiltinTopicData` and `SubscriptionBuiltinTopicData` only.
template <class Record>
class EndpointTypeSupport final : public DescribedTypeSupport<Record> {
 public:
  using typename xtypes::TypeSupport::Bytes;
  using typename xtypes::TypeSupport::Request;

  std::string_view type_name() const override;
  infrastructure::DdsResult<serialize::SharedBytes> serialize(infrastructure::AnyValueRef sample,
                                                              Request request) const override;
  infrastructure::DdsResult<xtypes::BoxedSample> deserialize(Bytes data,
                                                             Request request) const override;
  infrastructure::DdsResult<xtypes::BoxedSample> deserialize_segments(
      std::span<const Bytes> segments, Request request) const override;
  infrastructure::DdsResult<serialize::SharedBytes> serialize_key(
      infrastructure::AnyValueRef sample) const override;
  // The 16 octets of a serialized key (prefix, entity id) into a default record.
  infrastructure::DdsResult<xtypes::BoxedSample> deserialize_key(Bytes key) const override;
  infrastructure::DdsResult<xtypes::BoxedSample> deserialize_key_payload(
      Bytes payload) const override;
  // XCDR1: 00 00 00 00 and the 16 octets; XCDR2 little-endian: 00 07 and the 24-octet GUID
  // form for final, 00 09 / 00 0b, a DHEADER and the GUID form otherwise.
  infrastructure::DdsResult<serialize::SharedBytes> serialize_key_payload(
      infrastructure::AnyValueRef sample,
      const xtypes::RepresentationRequest& request) const override;
  // A sample of another type gets the nil handle.
  types::InstanceHandle instance_handle(infrastructure::AnyValueRef sample) const override;
  bool has_key() const override { return true; }
  serialize::cdr::ExtensibilityKind extensibility() const override {
    return serialize::cdr::ExtensibilityKind::Mutable;
  }
};

}  // namespace zorvane::builtin::topic
