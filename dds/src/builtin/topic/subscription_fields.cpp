// Filter field access of subscription samples.
#include "builtin/topic/fields_internal.hpp"
#include "builtin/topic/subscription_builtin_topic_data.hpp"

namespace zorvane::builtin::topic {

namespace {

using SubData = SubscriptionBuiltinTopicData;
using infrastructure::sql_field;

// Fields that a subscription adds to the shared endpoint ones; each string is the name under which
// its member is listed. The array size must match the entries.
constexpr std::array<infrastructure::SqlField<SubData>, 4> kReaderFields = {
    sql_field<SubData, &SubData::reliability>("reliability"),
    sql_field<SubData, &SubData::time_based_filter>("time_based_filter"),
    sql_field<SubData, &SubData::type_consistency_enforcement>("type_consistency_enforcement"),
    sql_field<SubData, &SubData::reader_reliability_extension>("reader_reliability_extension"),
};

// Built at compile time from the shared fields, followed by the four reader fields.
constexpr auto kSubscriptionFields = concat_fields(endpoint_fields<SubData>(), kReaderFields);

}  // namespace

ZORVANE_SQL_RECORD_FIELDS(SubscriptionBuiltinTopicData, kSubscriptionFields)

}  // namespace zorvane::builtin::topic
