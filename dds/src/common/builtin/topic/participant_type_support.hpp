#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "dcps/topic/type_support.hpp"

namespace zorvane::common::builtin::topic {

// The type support of `ParticipantBuiltinTopicData` (type name "ParticipantBuiltinTopicData").
// The type has no key: every key operation fails with "No key field defined for this type" and
// every instance handle is nil. Samples are written as parameter lists (any of the four builtin
// records is accepted); payloads are read as parameter lists or as XCDR1 and XCDR2 forms, of
// which only the user data (member 0x002c) counts. Holds no state; serves any number of
// threads.
class ParticipantBuiltinTopicDataTypeSupport final : public dcps::topic::TypeSupport {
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
  bool has_key() const override { return false; }
  serialize::cdr::ExtensibilityKind extensibility() const override {
    return serialize::cdr::ExtensibilityKind::Mutable;
  }
  dcps::infrastructure::DdsResult<std::pair<serialize::SharedBytes, serialize::SharedBytes>>
  serialize_key_and_sample(dcps::topic::sql::AnyValueRef sample) const override;
  std::optional<xtypes::TypeIdentifier> type_identifier() const override;
  std::optional<xtypes::TypeObject> type_object() const override;
  xtypes::TypeObjectPairs collect_type_objects() const override;
};

}  // namespace zorvane::common::builtin::topic
