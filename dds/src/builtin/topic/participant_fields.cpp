// Filter field access of participant samples.
#include "builtin/topic/fields_internal.hpp"
#include "builtin/topic/participant_builtin_topic_data.hpp"

namespace zorvane::builtin::topic {

namespace {

using PartData = ParticipantBuiltinTopicData;
using infrastructure::sql_field;

// The key's type lives below the filter layer and has no field access of its own, so its entry
// names `BuiltinTopicKeyFields`; `user_data` needs no such helper.
constexpr std::array<infrastructure::SqlField<PartData>, 2> kParticipantFields = {
    sql_field<PartData, &PartData::key, BuiltinTopicKeyFields>("key"),
    sql_field<PartData, &PartData::user_data>("user_data"),
};

}  // namespace

ZORVANE_SQL_RECORD_FIELDS(ParticipantBuiltinTopicData, kParticipantFields)

}  // namespace zorvane::builtin::topic
