#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "xtypes/dynamic_data.hpp"
#include "xtypes/dynamic_type.hpp"
#include "xtypes/type_identifier.hpp"
#include "xtypes/type_object.hpp"
#include "xtypes/type_support_defaults.hpp"

namespace zorvane::xtypes {

class TypeRegistry;

// The type support of `DynamicData` samples of one run-time defined type: payloads, keys and
// instance handles of its samples, and the type's name, identifier and type objects for
// discovery. Made from a complete type object, optionally resolving the named types it refers
// to through a registry. Immutable once made; any number of threads share one.
//
// Every operation taking a sample refuses one that is not a `DynamicData` with `Error`
// "Expected DynamicData type" (`instance_handle` answers the nil handle instead). Codec
// failures are `Error` with their text. Key payloads hold the key members alone (the key holder
// type is final, so no DHEADER) in the edition and byte order their header names.
// Segments and the key-and-sample pair take the common defaults; the caller's buffer receives the
// payload as `serialize` makes it, and is left untouched on failure.
class DynamicTypeSupport final : public xtypes::TypeSupportDefaults {
 public:
  // Refuses a minimal object with `Error` "DynamicTypeSupport requires CompleteTypeObject" and a
  // type that cannot be built with `Error` and the display text of its `DynamicError`.
  static infrastructure::DdsResult<DynamicTypeSupport> create(TypeObject type_object);
  // As `create`, resolving named types through `registry` (only read; the caller holds its
  // lock), whose complete dependencies of the type are kept for `collect_type_objects`.
  static infrastructure::DdsResult<DynamicTypeSupport> with_registry(TypeObject type_object,
                                                                     const TypeRegistry& registry);
  // The support of an empty final structure named "DynamicData".
  static DynamicTypeSupport defaults();

  const DynamicTypePtr& dynamic_type() const { return dynamic_type_; }
  const std::vector<std::pair<TypeIdentifier, TypeObject>>& dependencies() const {
    return dependencies_;
  }

  const std::type_info& type_id() const override;
  std::string_view type_name() const override { return type_name_; }
  infrastructure::DdsResult<serialize::SharedBytes> serialize(infrastructure::AnyValueRef sample,
                                                              Request request) const override;
  infrastructure::DdsResult<void> serialize_into(infrastructure::AnyValueRef sample,
                                                 std::vector<std::uint8_t>& out,
                                                 Request request) const override;
  infrastructure::DdsResult<xtypes::BoxedSample> deserialize(Bytes data,
                                                             Request request) const override;
  // The same sample unboxed, for readers that know the support is this one: no box to make
  // and empty again.
  infrastructure::DdsResult<DynamicData> deserialize_data(Bytes data) const;
  infrastructure::DdsResult<serialize::SharedBytes> serialize_key(
      infrastructure::AnyValueRef sample) const override;
  // Empty bytes give an empty sample of the type.
  infrastructure::DdsResult<xtypes::BoxedSample> deserialize_key(Bytes key) const override;
  // Fewer than 4 bytes: as `deserialize_key`. Otherwise the body after the header, less the
  // padding its options count, read in the layout (XCDR1 or XCDR2) and byte order the header
  // names; the DHEADER that earlier releases put before the key under D_CDR2_BE is recognised
  // and skipped; a header of no XCDR edition leaves the body to `deserialize_key`.
  infrastructure::DdsResult<xtypes::BoxedSample> deserialize_key_payload(
      Bytes payload) const override;
  // Big-endian, the key holder alone (no DHEADER), padded to a multiple of 4 with the count in
  // the options' last two bits. XCDR2: 00 06 (final) or 00 08 (appendable, mutable) and the key
  // bytes of `serialize_key`; XCDR1: 00 00 and the key in XCDR1's layout, with zero words after
  // it up to 20 bytes when it would be 16 or fewer. The instance handle is the hash of the key
  // bytes whatever the payload's form.
  infrastructure::DdsResult<serialize::SharedBytes> serialize_key_payload(
      infrastructure::AnyValueRef sample,
      const xtypes::RepresentationRequest& request) const override;
  types::InstanceHandle instance_handle(infrastructure::AnyValueRef sample) const override;
  bool has_key() const override;
  serialize::cdr::ExtensibilityKind extensibility() const override;
  // The identifier is hashed when first asked for, once per type.
  std::optional<TypeIdentifier> type_identifier() const override {
    return dynamic_type_->type_identifier();
  }
  std::optional<TypeObject> type_object() const override {
    return TypeObject{dynamic_type_->type_object()};
  }
  TypeObjectPairs collect_type_objects() const override;

  // Filter field access. A path steps into nested structures at each ".".
  bool sql_has_field(std::string_view path) const;
  // The value at the path in the sample's own member map; `Error` "Expected DynamicData type",
  // "Field not found: <path>", "Cannot convert complex DynamicValue to Parameter".
  infrastructure::DdsResult<infrastructure::SqlValue> sql_field_value(
      infrastructure::AnyValueRef sample, std::string_view path) const;

 private:
  DynamicTypeSupport() = default;
  static infrastructure::DdsResult<DynamicTypeSupport> make(TypeObject type_object,
                                                            const TypeRegistry* registry);

  std::string type_name_;
  // Holds the type object and its identifier.
  DynamicTypePtr dynamic_type_;
  std::vector<std::pair<TypeIdentifier, TypeObject>> dependencies_;
};

}  // namespace zorvane::xtypes
