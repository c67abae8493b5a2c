#include "infrastructure/sql_value.hpp"

#include <string>

namespace zorvane::infrastructure {

using infrastructure::DdsError;
using infrastructure::fail;
using infrastructure::fail_with;

FieldPath split_field_path(std::string_view path) {
  const auto dot = path.find('.');
  if (dot == std::string_view::npos) return {path, {}, false};
  return {path.substr(0, dot), path.substr(dot + 1), true};
}

tl::unexpected<DdsError> sql_type_mismatch_error() { return fail(DdsError::Kind::BadParameter); }

tl::unexpected<DdsError> sql_field_not_found_error(std::string_view name) {
  return fail_with("Field '" + std::string(name) + "' not found");
}

tl::unexpected<DdsError> sql_not_nested_type_error(std::string_view head) {
  return fail_with("Field '" + std::string(head) + "' not found or not a nested type");
}

tl::unexpected<DdsError> sql_unsupported_field_type_error() {
  return fail_with("Unsupported field type for SQL queries");
}

tl::unexpected<DdsError> sql_octet_list_error() {
  return fail_with("Vec<u8> field type not supported in SQL queries");
}

tl::unexpected<DdsError> sql_no_nested_field_error(std::string_view name) {
  return fail_with("Type has no nested field '" + std::string(name) + "'");
}

tl::unexpected<DdsError> sql_enum_field_error() {
  return fail_with("Enum/Union types do not support field access");
}

}  // namespace zorvane::infrastructure
