// Filter field access of publication samples.
#include "common/builtin/topic/fields_internal.hpp"
#include "common/builtin/topic/publication_builtin_topic_data.hpp"

namespace zorvane::common::builtin::topic {

namespace {

using P = PublicationBuiltinTopicData;
using dcps::topic::sql::sql_field;

// The entries a publication adds to the shared endpoint fields. The length has to grow with the
// list: a ninth entry does not compile while it says 8.
constexpr std::array<dcps::topic::sql::SqlField<P>, 8> kWriterFields = {
    sql_field<P, &P::durability_service>("durability_service"),
    sql_field<P, &P::reliability>("reliability"),
    sql_field<P, &P::lifespan>("lifespan"),
    sql_field<P, &P::ownership_strength>("ownership_strength"),
    sql_field<P, &P::key_hash>("key_hash"),
    sql_field<P, &P::type_max_size_serialized>("type_max_size_serialized"),
    sql_field<P, &P::writer_reliability_extension>("writer_reliability_extension"),
    sql_field<P, &P::data_frag>("data_frag"),
};

// Joined at compile time, so the table needs no set-up at program start.
constexpr auto kFields = concat_fields(endpoint_fields<P>(), kWriterFields);

}  // namespace

// Takes the joined table; with kWriterFields alone, the shared endpoint fields would be missing.
ZORVANE_SQL_RECORD_FIELDS(PublicationBuiltinTopicData, kFields)

}  // namespace zorvane::common::builtin::topic
