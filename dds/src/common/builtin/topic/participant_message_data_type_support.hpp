#pragma once

#include "dcps/topic/type_support.hpp"

namespace zorvane::common::builtin::topic {

// The type support of `ParticipantMessageData`, type name "ParticipantMessageData". Encodes its
// own samples as XCDR1 (no request or XCDR1 asked) or XCDR2 little-endian, and the four
// discovery records as their parameter lists. Decodes XCDR1 and XCDR2 payloads; an XCDR2 body
// that fails behind its DHEADER is tried without delimiters, but only a reading that accounts
// for the whole body is taken, so a damaged payload is refused rather than read from its
// leading octets. The type has no key: every key operation fails and every handle is nil.
// Stateless; serves any number of threads.
class ParticipantMessageDataTypeSupport final : public dcps::topic::TypeSupport {
 public:
  const std::type_info& type_id() const override;
  std::string_view type_name() const override;
  dcps::infrastructure::DdsResult<serialize::SharedBytes> serialize(
      dcps::topic::sql::AnyValueRef sample, Request request) const override;
  dcps::infrastructure::DdsResult<dcps::topic::BoxedSample> deserialize(
      Bytes data, Request request) const override;
  dcps::infrastructure::DdsResult<dcps::topic::BoxedSample> deserialize_segments(
      std::span<const Bytes> segments, Request request) const override;
  dcps::infrastructure::DdsResult<void> serialize_into(dcps::topic::sql::AnyValueRef sample,
                                                       std::vector<std::uint8_t>& out,
                                                       Request request) const override;
  dcps::infrastructure::DdsResult<serialize::SharedBytes> serialize_key(
      dcps::topic::sql::AnyValueRef sample) const override;
  dcps::infrastructure::DdsResult<dcps::topic::BoxedSample> deserialize_key(
      Bytes key) const override;
  dcps::infrastructure::DdsResult<dcps::topic::BoxedSample> deserialize_key_payload(
      Bytes payload) const override;
  dcps::infrastructure::DdsResult<serialize::SharedBytes> serialize_key_payload(
      dcps::topic::sql::AnyValueRef sample,
      const dcps::topic::RepresentationRequest& request) const override;
  rtps::common::InstanceHandle instance_handle(dcps::topic::sql::AnyValueRef sample) const override;
  bool has_key() const override;
  serialize::cdr::ExtensibilityKind extensibility() const override;
  dcps::infrastructure::DdsResult<std::pair<serialize::SharedBytes, serialize::SharedBytes>>
  serialize_key_and_sample(dcps::topic::sql::AnyValueRef sample) const override;
  std::optional<xtypes::TypeIdentifier> type_identifier() const override;
  std::optional<xtypes::TypeObject> type_object() const override;
  xtypes::TypeObjectPairs collect_type_objects() const override;
};

}  // namespace zorvane::common::builtin::topic
