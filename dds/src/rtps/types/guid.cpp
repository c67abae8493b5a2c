/*
 * Converts a GUID to and from its flat 16-byte form and answers SQL field lookups on it. The byte
 * form also feeds the hash, so equal GUIDs hash alike.
 */
#include "rtps/types/guid.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "common/siphash.hpp"
#include "dcps/infrastructure/sql_value.hpp"
#include "rtps/types/instance_handle.hpp"

namespace zorvane::rtps::types {

namespace sql = dcps::infrastructure;

// Bytes 0 to 11 are the prefix, 12 to 14 the entity key and 15 the entity kind; `to_c_guid` writes
// the same layout, so the two must change together.
Guid Guid::from_instance_handle(const InstanceHandle& handle) {
  Guid guid;
  const auto& v = handle.value;
  std::copy_n(v.begin(), 12, guid.prefix.begin());
  std::copy_n(v.begin() + 12, 3, guid.entity_id.entity_key.begin());
  guid.entity_id.entity_kind.value = v[15];
  return guid;
}

std::array<std::uint8_t, 16> Guid::to_c_guid() const {
  std::array<std::uint8_t, 16> out{};
  std::copy(prefix.begin(), prefix.end(), out.begin());
  std::copy(entity_id.entity_key.begin(), entity_id.entity_key.end(), out.begin() + 12);
  out[15] = entity_id.entity_kind.value;
  return out;
}

dcps::infrastructure::DdsResult<sql::SqlValue> Guid::sql_field_value(sql::AnyValueRef value,
                                                                     std::string_view path) {
  const Guid* guid = value.get<Guid>();
  if (guid == nullptr) return sql::sql_type_mismatch_error();
  const sql::FieldPath p = sql::split_field_path(path);
  // Only `entity_id` can be descended into, and the rest of the path is resolved there. `prefix`
  // exists but has no inner fields, hence its separate error.
  if (p.nested) {
    if (p.head == "entity_id")
      return EntityId::sql_field_value(sql::AnyValueRef(guid->entity_id), p.rest);
    if (p.head == "prefix") return sql::sql_no_nested_field_error(p.rest);
    return sql::sql_not_nested_type_error(p.head);
  }
  // Both names are real fields but cannot be used as whole values, which is a different error from
  // an unknown name.
  if (path == "prefix" || path == "entity_id") return sql::sql_unsupported_field_type_error();
  return sql::sql_field_not_found_error(path);
}

// Must accept the same names as `sql_field_value`: a bare `prefix` exists even though reading its
// value is an error.
bool Guid::sql_has_field(std::string_view path) {
  const sql::FieldPath p = sql::split_field_path(path);
  if (p.nested) return p.head == "entity_id" && EntityId::sql_has_field(p.rest);
  return path == "prefix" || path == "entity_id";
}

std::string debug_string(const Guid& guid) {
  return fmt::format("Guid {{ prefix: {}, entity_id: {} }}", debug_string(guid.prefix),
                     debug_string(guid.entity_id));
}

}  // namespace zorvane::rtps::types

std::size_t std::hash<zorvane::rtps::types::Guid>::operator()(
    const zorvane::rtps::types::Guid& guid) const noexcept {
  return zorvane::common::table_hash(guid.to_c_guid());
}
