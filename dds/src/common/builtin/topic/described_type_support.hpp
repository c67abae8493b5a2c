#pragma once

#include <cstdint>
#include <optional>
#include <typeinfo>
#include <utility>
#include <vector>

#include "xtypes/type_support.hpp"

namespace zorvane::common::builtin::topic {

// What every type support of the system's own sample types answers alike: the sample type is
// `Record`, its identifier and type objects are those of its XTypes description, and
// `serialize_into` is `serialize` into the caller's buffer (its content replaced, its capacity
// kept). Instantiated next to each support, for the records that have one.
template <class Record>
class DescribedTypeSupport : public xtypes::TypeSupport {
 public:
  const std::type_info& type_id() const override;
  dcps::infrastructure::DdsResult<void> serialize_into(dcps::infrastructure::AnyValueRef sample,
                                                       std::vector<std::uint8_t>& out,
                                                       Request request) const override;
  std::optional<xtypes::TypeIdentifier> type_identifier() const override;
  std::optional<xtypes::TypeObject> type_object() const override;
  xtypes::TypeObjectPairs collect_type_objects() const override;
};

// A type without a key: every key operation fails with "No key field defined for this type"
// (also `serialize_key_and_sample` for a `Record`; another sample gets `BadParameter`), and
// every instance handle is nil.
template <class Record>
class KeylessTypeSupport : public DescribedTypeSupport<Record> {
 public:
  using typename xtypes::TypeSupport::Bytes;

  dcps::infrastructure::DdsResult<serialize::SharedBytes> serialize_key(
      dcps::infrastructure::AnyValueRef sample) const override;
  dcps::infrastructure::DdsResult<xtypes::BoxedSample> deserialize_key(Bytes key) const override;
  dcps::infrastructure::DdsResult<xtypes::BoxedSample> deserialize_key_payload(
      Bytes payload) const override;
  dcps::infrastructure::DdsResult<serialize::SharedBytes> serialize_key_payload(
      dcps::infrastructure::AnyValueRef sample,
      const xtypes::RepresentationRequest& request) const override;
  rtps::types::InstanceHandle instance_handle(dcps::infrastructure::AnyValueRef) const override {
    return rtps::types::HANDLE_NIL;
  }
  bool has_key() const override { return false; }
  dcps::infrastructure::DdsResult<std::pair<serialize::SharedBytes, serialize::SharedBytes>>
  serialize_key_and_sample(dcps::infrastructure::AnyValueRef sample) const override;
};

}  // namespace zorvane::common::builtin::topic
