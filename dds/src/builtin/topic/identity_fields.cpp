// Filter field access of the identity values below the filter layer: builtin topic keys, GUIDs
// and entity ids.
#include "builtin/parameter_list/builtin_topic_key.hpp"
#include "builtin/topic/fields_internal.hpp"
#include "types/entity_id.hpp"
#include "types/guid.hpp"

namespace zorvane::builtin::topic {

namespace sql = zorvane::infrastructure;
namespace types = zorvane::types;

namespace {

using Key = zorvane::builtin::parameter_list::BuiltinTopicKey;

// Both key functions below work from this one table, so the value lookup and the existence check
// cannot disagree about which names exist.
constexpr std::array<infrastructure::SqlField<Key>, 1> kKeyFields = {
    infrastructure::sql_field<Key, &Key::value>("value")};

}  // namespace

infrastructure::DdsResult<infrastructure::SqlValue> BuiltinTopicKeyFields::sql_field_value(
    infrastructure::AnyValueRef value, std::string_view path) {
  return infrastructure::sql_record_field_value<Key>(kKeyFields, value, path);
}

bool BuiltinTopicKeyFields::sql_has_field(std::string_view path) {
  return infrastructure::sql_record_has_field<Key>(kKeyFields, path);
}

// The sample type is checked before the path, so a wrong sample gives the mismatch error even for
// an unknown name. For `entity_kind.0` the split gives head `entity_kind` and rest `0`, and a kind
// byte of 0x02 comes back as the integer 2, the single value this type can yield.
sql::DdsResult<sql::SqlValue> EntityIdFields::sql_field_value(sql::AnyValueRef value,
                                                              std::string_view path) {
  const types::EntityId* id = value.get<types::EntityId>();
  if (id == nullptr) return sql::sql_type_mismatch_error();
  const sql::FieldPath p = sql::split_field_path(path);
  if (p.nested) {
    if (p.head == "entity_kind") {
      // The wrapped byte is the kind's only field, reached as `.0`.
      if (p.rest == "0") return sql::SqlValue(static_cast<__int128>(id->entity_kind.value));
      return sql::sql_field_not_found_error(p.rest);
    }
    // `entity_key` is a real field without sub-fields, so the error names the part behind it; with
    // an unknown head the error names the head itself.
    if (p.head == "entity_key") return sql::sql_no_nested_field_error(p.rest);
    return sql::sql_not_nested_type_error(p.head);
  }
  // These names exist but are refused, which keeps them apart from the unknown names that end in
  // the not-found error below.
  if (path == "entity_key" || path == "entity_kind") {
    return sql::sql_unsupported_field_type_error();
  }
  return sql::sql_field_not_found_error(path);
}

// True means that the name is known, not that it can be read: `entity_key` passes here and is
// still refused by `sql_field_value`. A field added to one function has to be added to the other.
bool EntityIdFields::sql_has_field(std::string_view path) {
  return path == "entity_key" || path == "entity_kind" || path == "entity_kind.0";
}

// Peels off one level and leaves the rest to `EntityIdFields`: `entity_id.entity_kind.0` goes on
// as `entity_kind.0` and ends at the kind byte.
sql::DdsResult<sql::SqlValue> GuidFields::sql_field_value(sql::AnyValueRef value,
                                                          std::string_view path) {
  const types::Guid* guid = value.get<types::Guid>();
  if (guid == nullptr) return sql::sql_type_mismatch_error();
  const sql::FieldPath p = sql::split_field_path(path);
  if (p.nested) {
    if (p.head == "entity_id")
      return EntityIdFields::sql_field_value(sql::AnyValueRef(guid->entity_id), p.rest);
    if (p.head == "prefix") return sql::sql_no_nested_field_error(p.rest);
    return sql::sql_not_nested_type_error(p.head);
  }
  if (path == "prefix" || path == "entity_id") return sql::sql_unsupported_field_type_error();
  return sql::sql_field_not_found_error(path);
}

bool GuidFields::sql_has_field(std::string_view path) {
  const sql::FieldPath p = sql::split_field_path(path);
  if (p.nested) return p.head == "entity_id" && EntityIdFields::sql_has_field(p.rest);
  return path == "prefix" || path == "entity_id";
}

}  // namespace zorvane::builtin::topic
