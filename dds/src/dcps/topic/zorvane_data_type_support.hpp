#pragma once

#include "xtypes/type_support_defaults.hpp"

namespace zorvane::dcps::topic {

// The type support topic creation offers for `ZorvaneData` topics whose type name nobody
// registered. It knows no layout, so it decodes nothing: every codec slot and `deserialize_key`
// fail with `Error` "ZorvaneDataTypeSupport: Use registered TypeSupport". The key is empty, the
// key payload 00 00 00 00, the handle nil; no type identifier or object. Stateless; serves any
// number of threads.
class ZorvaneDataTypeSupport final : public xtypes::TypeSupportDefaults {
 public:
  const std::type_info& type_id() const override;
  std::string_view type_name() const override { return "ZorvaneData"; }
  infrastructure::DdsResult<serialize::SharedBytes> serialize(infrastructure::AnyValueRef sample,
                                                              Request request) const override;
  infrastructure::DdsResult<xtypes::BoxedSample> deserialize(Bytes data,
                                                             Request request) const override;
  infrastructure::DdsResult<serialize::SharedBytes> serialize_key(
      infrastructure::AnyValueRef sample) const override;
  infrastructure::DdsResult<xtypes::BoxedSample> deserialize_key(Bytes key) const override;
  bool has_key() const override { return false; }
  serialize::cdr::ExtensibilityKind extensibility() const override {
    return serialize::cdr::ExtensibilityKind::Appendable;
  }
  std::optional<xtypes::TypeIdentifier> type_identifier() const override;
  std::optional<xtypes::TypeObject> type_object() const override;
  xtypes::TypeObjectPairs collect_type_objects() const override;
};

// `Error` "ZorvaneDataTypeSupport: Use registered TypeSupport": a raw sample can only be
// decoded by the type support registered for its type.
tl::unexpected<infrastructure::DdsError> use_registered_type_support();

}  // namespace zorvane::dcps::topic
