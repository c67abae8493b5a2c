// Filter field access of subscription samples.
#include "common/builtin/topic/fields_internal.hpp"
#include "common/builtin/topic/subscription_builtin_topic_data.hpp"

namespace zorvane::common::builtin::topic {

namespace {

using S = SubscriptionBuiltinTopicData;
using dcps::topic::sql::sql_field;

// The size is spelled out, so a fifth entry does not compile until the 4 is raised as well.
constexpr std::array<dcps::topic::sql::SqlField<S>, 4> kReaderFields = {
    sql_field<S, &S::reliability>("reliability"),
    sql_field<S, &S::time_based_filter>("time_based_filter"),
    sql_field<S, &S::type_consistency_enforcement>("type_consistency_enforcement"),
    sql_field<S, &S::reader_reliability_extension>("reader_reliability_extension"),
};

// Joined at compile time from the shared endpoint table and the reader's own entries, so lookups
// do not depend on any start-up order.
constexpr auto kFields = concat_fields(endpoint_fields<S>(), kReaderFields);

}  // namespace

ZORVANE_SQL_RECORD_FIELDS(SubscriptionBuiltinTopicData, kFields)

}  // namespace zorvane::common::builtin::topic
