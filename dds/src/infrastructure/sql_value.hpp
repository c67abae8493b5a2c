#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <variant>

#include "infrastructure/error.hpp"

namespace zorvane::infrastructure {

// One character of the filter language (a Unicode scalar value).
struct CharValue {
  char32_t value = 0;
  friend bool operator==(const CharValue&, const CharValue&) = default;
};

// An enumerator by name; `type_name` names its enumeration when known.
struct EnumeratedValue {
  std::optional<std::string> type_name;
  std::string value;
  friend bool operator==(const EnumeratedValue&, const EnumeratedValue&) = default;
};

// A placeholder %n of an expression: the index into the user's parameter list.
struct Parameter {
  std::uint32_t index = 0;
  friend bool operator==(const Parameter&, const Parameter&) = default;
};

// The value of a field reached by a filter expression, in the declaration order
// IntegerValue, CharValue, FloatValue, String, EnumeratedValue, Parameter. Integer fields of
// every width land in the 128-bit integer: signed fields sign-extended, unsigned fields and
// bytes zero-extended. Equality is per variant (floats by IEEE equality).
struct SqlValue
    : std::variant<__int128, CharValue, double, std::string, EnumeratedValue, Parameter> {
  using variant::variant;
};

// A borrowed, type-erased reference to a value together with its runtime type; what the
// generated field access receives. The referenced value must outlive the reference.
class AnyValueRef {
 public:
  template <class T>
  explicit AnyValueRef(const T& value) : value_(&value), type_(&typeid(T)) {}
  template <class T>
  AnyValueRef(const T&&) = delete;
  // A reference to `value`, whose dynamic type is `type`; for type-erased owners.
  static AnyValueRef from_raw(const void* value, const std::type_info& type) {
    return AnyValueRef(value, type);
  }

  // The value if it is exactly a `T`, else null.
  template <class T>
  const T* get() const {
    return *type_ == typeid(T) ? static_cast<const T*>(value_) : nullptr;
  }
  const std::type_info& type() const { return *type_; }

 private:
  AnyValueRef(const void* value, const std::type_info& type) : value_(value), type_(&type) {}

  const void* value_;
  const std::type_info* type_;
};

// A field path split at its first ".": `head` is the whole path when `nested` is false.
struct FieldPath {
  std::string_view head;
  std::string_view rest;
  bool nested;
};
FieldPath split_field_path(std::string_view path);

// The shared error results of field access.
// The value handed in is not of the accessed type: `BadParameter` without text.
tl::unexpected<infrastructure::DdsError> sql_type_mismatch_error();
// "Field '<name>' not found"
tl::unexpected<infrastructure::DdsError> sql_field_not_found_error(std::string_view name);
// "Field '<head>' not found or not a nested type"
tl::unexpected<infrastructure::DdsError> sql_not_nested_type_error(std::string_view head);
// "Unsupported field type for SQL queries"
tl::unexpected<infrastructure::DdsError> sql_unsupported_field_type_error();
// "Vec<u8> field type not supported in SQL queries": octet lists have no filter value.
tl::unexpected<infrastructure::DdsError> sql_octet_list_error();
// "Type has no nested field '<name>'": a path that goes on past a field without sub-fields.
tl::unexpected<infrastructure::DdsError> sql_no_nested_field_error(std::string_view name);
// "Enum/Union types do not support field access": a path that goes on past an enumerated kind.
tl::unexpected<infrastructure::DdsError> sql_enum_field_error();

}  // namespace zorvane::infrastructure
