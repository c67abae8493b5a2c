/*
 * Lets SQL expressions read a builtin topic key by field name, by passing a one-entry field table
 * to the generic record helpers.
 */
#include "builtin/parameter_list/builtin_topic_key.hpp"
#include "builtin/topic/fields_internal.hpp"

namespace zorvane::builtin::topic {

namespace {

using Key = zorvane::builtin::parameter_list::BuiltinTopicKey;

// Both functions below use this table, so the existence check and the lookup agree on the names.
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

}  // namespace zorvane::builtin::topic
