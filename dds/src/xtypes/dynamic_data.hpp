#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <variant>

#include <tl/expected.hpp>

#include "dcps/infrastructure/error.hpp"
#include "dcps/infrastructure/sql_value.hpp"
#include "xtypes/dynamic_error.hpp"
#include "xtypes/dynamic_value.hpp"
#include "xtypes/shared_name.hpp"

namespace zorvane::xtypes {

class DynamicType;
class DynamicTypeSupport;

// Why `DynamicData::set_value` refused a value: a name the structure has no member of
// (`FieldNotFound` carrying the name), or a value the member's type cannot hold (`BadParameter`).
using SetValueError = std::variant<DynamicError, dcps::infrastructure::DdsError>;

// One sample of a dynamic type: the member values set so far, keyed by member name. Members
// never set are absent; writers take their defaults. A plain value owned by one thread at a
// time: copies copy the values and share the immutable type.
class DynamicData {
 public:
  // A sample of `type` with no member set. `type` must not be null.
  explicit DynamicData(std::shared_ptr<const DynamicType> type);
  // A sample of the support's type with no member set.
  explicit DynamicData(const DynamicTypeSupport& support);

  // The per-type operations of dynamic data when no type support is known. Decoding needs
  // the type, so `from_serialized` refuses with `Error`; the field access reads the sample's
  // own member map (paths step into nested structures at "."), and no path is known to exist
  // without a type.
  static dcps::infrastructure::DdsResult<DynamicData> from_serialized(
      std::span<const std::uint8_t> payload);
  static dcps::infrastructure::DdsResult<dcps::infrastructure::SqlValue> sql_field_value(
      dcps::infrastructure::AnyValueRef sample, std::string_view path);
  static bool sql_has_field(std::string_view path);

  const std::shared_ptr<const DynamicType>& dynamic_type() const { return type_; }
  const SharedNameMap<DynamicValue>& values() const { return values_; }

  // The value stored under the exact name; null when none was set.
  const DynamicValue* get_value(std::string_view name) const;

  // Stores the value under the name, replacing an earlier one. On a structure the name must be
  // a member's and the value must fit the member's type: lossless conversions are applied (an
  // `Int16` into an `Int32` member, a `Float32` into a `Float64` one), strings must be valid
  // UTF-8 within the bound, collections must match element by element, enum values must name
  // their literal, unions must select a member, nested structures must be of the member's type.
  // An optional member takes a plain value or an `Optional`, whose emptiness removes the
  // member. A refused value is dropped and the sample is unchanged. On any other type every
  // name and value is accepted.
  tl::expected<void, SetValueError> set_value(std::string_view name, DynamicValue value);

  // Stores a value read from a payload or key against the sample's own type, under the
  // member's name, without the checks of `set_value`; for the readers of the byte forms.
  void insert_value(SharedName name, DynamicValue value);

  friend bool operator==(const DynamicData& a, const DynamicData& b);

 private:
  std::shared_ptr<const DynamicType> type_;
  SharedNameMap<DynamicValue> values_;
};

}  // namespace zorvane::xtypes
