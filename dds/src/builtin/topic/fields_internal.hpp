#pragma once

// Filter field access shared by the builtin topic records of this folder.

#include <array>
#include <cstddef>
#include <string_view>

#include "builtin/topic/endpoint_builtin_topic_data.hpp"
#include "infrastructure/sql_record_fields.hpp"

namespace zorvane::builtin::topic {

// Field access of `BuiltinTopicKey`, which lives below the filter layer: its one field `value`
// (three words) is refused and has no sub-fields.
struct BuiltinTopicKeyFields {
  static infrastructure::DdsResult<infrastructure::SqlValue> sql_field_value(
      infrastructure::AnyValueRef value, std::string_view path);
  static bool sql_has_field(std::string_view path);
};

// Field access of `Guid` and `EntityId`, which live below the filter layer: "prefix" and
// "entity_key" are refused and have no sub-fields; "entity_id" reaches the entity id's fields,
// and "entity_kind.0" its one byte.
struct GuidFields {
  static infrastructure::DdsResult<infrastructure::SqlValue> sql_field_value(
      infrastructure::AnyValueRef value, std::string_view path);
  static bool sql_has_field(std::string_view path);
};
struct EntityIdFields {
  static infrastructure::DdsResult<infrastructure::SqlValue> sql_field_value(
      infrastructure::AnyValueRef value, std::string_view path);
  static bool sql_has_field(std::string_view path);
};

template <class T, std::size_t N, std::size_t M>
constexpr std::array<T, N + M> concat_fields(const std::array<T, N>& a, const std::array<T, M>& b) {
  std::array<T, N + M> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = a[i];
  for (std::size_t i = 0; i < M; ++i) out[N + i] = b[i];
  return out;
}

// The fields that publication and subscription records share, for the record type `R`.
template <class R>
constexpr std::array<infrastructure::SqlField<R>, 22> endpoint_fields() {
  using infrastructure::sql_field;
  return {
      sql_field<R, &R::key, BuiltinTopicKeyFields>("key"),
      sql_field<R, &R::participant_key, BuiltinTopicKeyFields>("participant_key"),
      sql_field<R, &R::endpoint_guid, GuidFields>("endpoint_guid"),
      sql_field<R, &R::topic_name>("topic_name"),
      sql_field<R, &R::type_name>("type_name"),
      sql_field<R, &R::durability>("durability"),
      sql_field<R, &R::deadline>("deadline"),
      sql_field<R, &R::latency_budget>("latency_budget"),
      sql_field<R, &R::liveliness>("liveliness"),
      sql_field<R, &R::ownership>("ownership"),
      sql_field<R, &R::destination_order>("destination_order"),
      sql_field<R, &R::user_data>("user_data"),
      sql_field<R, &R::presentation>("presentation"),
      sql_field<R, &R::partition>("partition"),
      sql_field<R, &R::topic_data>("topic_data"),
      sql_field<R, &R::group_data>("group_data"),
      sql_field<R, &R::data_representation>("data_representation"),
      sql_field<R, &R::type_identifier>("type_identifier"),
      sql_field<R, &R::type_object>("type_object"),
      sql_field<R, &R::type_information>("type_information"),
      sql_field<R, &R::unicast_locator_list>("unicast_locator_list"),
      sql_field<R, &R::multicast_locator_list>("multicast_locator_list"),
  };
}

}  // namespace zorvane::builtin::topic
