#pragma once

#include <string_view>
#include <typeinfo>
#include <variant>

#include "dcps/infrastructure/error.hpp"

namespace zorvane::dcps::topic::sql {

// The value of a field reached by a filter expression. Integer fields of every width land in
// the 128-bit integer: signed fields sign-extended, unsigned fields and bytes zero-extended.
struct SqlValue : std::variant<__int128> {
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

  // The value if it is exactly a `T`, else null.
  template <class T>
  const T* get() const {
    return *type_ == typeid(T) ? static_cast<const T*>(value_) : nullptr;
  }
  const std::type_info& type() const { return *type_; }

 private:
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
// "Type has no nested field '<name>'": a path that goes on past a field without sub-fields.
tl::unexpected<infrastructure::DdsError> sql_no_nested_field_error(std::string_view name);

}  // namespace zorvane::dcps::topic::sql
