// Filter field access of participant samples.
#include "common/builtin/topic/fields_internal.hpp"
#include "common/builtin/topic/participant_builtin_topic_data.hpp"

namespace zorvane::common::builtin::topic {

namespace {

using P = ParticipantBuiltinTopicData;
using dcps::topic::sql::sql_field;

// The length is spelled out, so a third entry does not compile until the 2 is raised. The key
// entry also names a helper type for its fields.
constexpr std::array<dcps::topic::sql::SqlField<P>, 2> kFields = {
    sql_field<P, &P::key, BuiltinTopicKeyFields>("key"),
    sql_field<P, &P::user_data>("user_data"),
};

}  // namespace

ZORVANE_SQL_RECORD_FIELDS(ParticipantBuiltinTopicData, kFields)

}  // namespace zorvane::common::builtin::topic
