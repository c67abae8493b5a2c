#pragma once

#include <cstdint>
#include <span>
#include <string>

#include <tl/expected.hpp>

#include "builtin/parameter_list/builtin_parameters.hpp"
#include "builtin/parameter_list/builtin_topic_key.hpp"
#include "infrastructure/qos/data_policies.hpp"
#include "infrastructure/sql_forward.hpp"
#include "serialize/error.hpp"
#include "xtypes/own_type_traits.hpp"

namespace zorvane::builtin::topic {

// What an application learns of a discovered participant: its key and user data. A plain
// value; the default record has a zero key and no user data.
struct ParticipantBuiltinTopicData {
  zorvane::builtin::parameter_list::BuiltinTopicKey key;
  infrastructure::qos::UserDataQosPolicy user_data;

  // PID_USER_DATA (also when empty) and PID_SENTINEL, PL_CDR little-endian. The list writer
  // writes no key, so the key does not survive a round trip.
  zorvane::builtin::parameter_list::SharedBytes to_parameter_list() const;
  // The key from PID_PARTICIPANT_GUID's prefix (zero without it) and the user data; every other
  // parameter is ignored. Fails with the list reader's text.
  static serialize::SerializeResult<ParticipantBuiltinTopicData> from_parameter_list(
      std::span<const std::uint8_t> bytes);

  // Filter field access: `key` and `user_data` are refused alone; dotted paths go into their types,
  // where nothing yields a value.
  static infrastructure::DdsResult<infrastructure::SqlValue> sql_field_value(
      infrastructure::AnyValueRef value, std::string_view path);
  // True for each field name, and for the dotted paths that a field's own type knows.
  static bool sql_has_field(std::string_view path);

  friend bool operator==(const ParticipantBuiltinTopicData&,
                         const ParticipantBuiltinTopicData&) = default;
};

}  // namespace zorvane::builtin::topic

template <>
struct zorvane::xtypes::DescribedType<zorvane::builtin::topic::ParticipantBuiltinTopicData>
    : OwnTypeTag<OwnType::ParticipantBuiltinTopicData> {};
