#pragma once

#include <memory>
#include <optional>
#include <string>

#include "dcps/topic/zorvane_data.hpp"
#include "xtypes/type_identifier.hpp"
#include "xtypes/type_object.hpp"
#include "xtypes/type_support_defaults.hpp"

namespace zorvane::xtypes {
class DynamicTypeSupport;
}  // namespace zorvane::xtypes

namespace zorvane::dcps::topic {

// The type support of topics whose samples the application hands over already serialized
// (`ZorvaneData`). It never encodes: data writers of such topics write the application's
// bytes as they are, so `serialize` and `serialize_into` fail with `Error` "RawTypeSupport: use
// write_serialized() instead". Keys and instance handles are read out of the bytes by the
// dynamic type support built from the type object, when there is one; without it a sample's
// key is empty, its handle nil, and decoding a key fails with `PreconditionNotMet`. Immutable;
// serves any number of threads.
class RawTypeSupport final : public xtypes::TypeSupportDefaults {
 public:
  struct Attributes {
    std::string type_name{};
    std::optional<xtypes::TypeObject> type_object{};
    std::optional<xtypes::TypeIdentifier> type_identifier{};
    FieldDescriptors field_descriptors{};                                      // null: none
    std::shared_ptr<const xtypes::DynamicTypeSupport> dynamic_type_support{};  // null: none
    bool has_key = false;
    serialize::cdr::ExtensibilityKind extensibility = serialize::cdr::ExtensibilityKind::Final;
  };

  explicit RawTypeSupport(Attributes attributes) : attributes_(std::move(attributes)) {}

  const FieldDescriptors& field_descriptors() const { return attributes_.field_descriptors; }
  const std::shared_ptr<const xtypes::DynamicTypeSupport>& dynamic_type_support() const {
    return attributes_.dynamic_type_support;
  }

  const std::type_info& type_id() const override;
  std::string_view type_name() const override { return attributes_.type_name; }
  infrastructure::DdsResult<serialize::SharedBytes> serialize(infrastructure::AnyValueRef sample,
                                                              Request request) const override;
  // Never fails: a `ZorvaneData` with a copy of the bytes when something can read them (field
  // descriptors or a dynamic type support), else without bytes; it shares the field layout.
  infrastructure::DdsResult<xtypes::BoxedSample> deserialize(Bytes data,
                                                             Request request) const override;
  infrastructure::DdsResult<void> serialize_into(infrastructure::AnyValueRef sample,
                                                 std::vector<std::uint8_t>& out,
                                                 Request request) const override;
  // The dynamic type support's key of the decoded bytes, or its error. Empty for anything it
  // cannot read: another sample type, no bytes, no dynamic type support, undecodable bytes.
  infrastructure::DdsResult<serialize::SharedBytes> serialize_key(
      infrastructure::AnyValueRef sample) const override;
  // A `DynamicData` holding the key.
  infrastructure::DdsResult<xtypes::BoxedSample> deserialize_key(Bytes key) const override;
  // As the dynamic type support reads its own key payloads, so that every payload it writes
  // (the length word behind a delimited XCDR2 header included) reads back.
  infrastructure::DdsResult<xtypes::BoxedSample> deserialize_key_payload(
      Bytes payload) const override;
  // The dynamic type support's key payload of a key sample (a `DynamicData`).
  infrastructure::DdsResult<serialize::SharedBytes> serialize_key_payload(
      infrastructure::AnyValueRef sample,
      const xtypes::RepresentationRequest& request) const override;
  // The dynamic type support's handle of the decoded bytes; nil where `serialize_key` is empty.
  types::InstanceHandle instance_handle(infrastructure::AnyValueRef sample) const override;
  bool has_key() const override { return attributes_.has_key; }
  serialize::cdr::ExtensibilityKind extensibility() const override {
    return attributes_.extensibility;
  }
  std::optional<xtypes::TypeIdentifier> type_identifier() const override {
    return attributes_.type_identifier;
  }
  std::optional<xtypes::TypeObject> type_object() const override { return attributes_.type_object; }
  // The one pair of identifier and object when both are there; dependencies are not listed.
  xtypes::TypeObjectPairs collect_type_objects() const override;

 private:
  // The sample's bytes decoded by the dynamic type support, when it is a `ZorvaneData` with
  // bytes, there is one and they decode.
  std::optional<xtypes::BoxedSample> decode_dynamic(infrastructure::AnyValueRef sample) const;

  Attributes attributes_;
};

}  // namespace zorvane::dcps::topic
