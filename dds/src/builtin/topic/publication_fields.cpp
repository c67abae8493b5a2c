// Filter field access of publication samples.
#include "builtin/topic/fields_internal.hpp"
#include "builtin/topic/publication_builtin_topic_data.hpp"

namespace zorvane::builtin::topic {

namespace {

using PubData = PublicationBuiltinTopicData;
using infrastructure::sql_field;

// Fields that a publication has beyond the shared endpoint ones. Reliability is listed here
// because each record declares its own member for it. The array size must match the number of
// entries.
constexpr std::array<infrastructure::SqlField<PubData>, 8> kWriterFields = {
    sql_field<PubData, &PubData::durability_service>("durability_service"),
    sql_field<PubData, &PubData::reliability>("reliability"),
    sql_field<PubData, &PubData::lifespan>("lifespan"),
    sql_field<PubData, &PubData::ownership_strength>("ownership_strength"),
    sql_field<PubData, &PubData::key_hash>("key_hash"),
    sql_field<PubData, &PubData::type_max_size_serialized>("type_max_size_serialized"),
    sql_field<PubData, &PubData::writer_reliability_extension>("writer_reliability_extension"),
    sql_field<PubData, &PubData::data_frag>("data_frag"),
};

// Joined at compile time, with the shared endpoint fields first and the eight writer fields after
// them.
constexpr auto kPublicationFields = concat_fields(endpoint_fields<PubData>(), kWriterFields);

}  // namespace

// Placed outside the unnamed namespace, from which members of the record could not be defined.
ZORVANE_SQL_RECORD_FIELDS(PublicationBuiltinTopicData, kPublicationFields)

}  // namespace zorvane::builtin::topic
