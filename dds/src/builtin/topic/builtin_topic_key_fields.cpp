#include "builtin/parameter_list/builtin_topic_key.hpp"
#include "builtin/topic/fields_internal.hpp"

namespace zorvane::common::builtin::topic {

namespace {

using Key = serialize::parameter_list::BuiltinTopicKey;

constexpr std::array<dcps::infrastructure::SqlField<Key>, 1> kKeyFields = {
    dcps::infrastructure::sql_field<Key, &Key::value>("value")};

}  // namespace

dcps::infrastructure::DdsResult<dcps::infrastructure::SqlValue>
BuiltinTopicKeyFields::sql_field_value(dcps::infrastructure::AnyValueRef value,
                                       std::string_view path) {
  return dcps::infrastructure::sql_record_field_value<Key>(kKeyFields, value, path);
}

bool BuiltinTopicKeyFields::sql_has_field(std::string_view path) {
  return dcps::infrastructure::sql_record_has_field<Key>(kKeyFields, path);
}

}  // namespace zorvane::common::builtin::topic
