// Filter field access of participant, publication and subscription samples.
#include "builtin/topic/fields_internal.hpp"
#include "builtin/topic/participant_builtin_topic_data.hpp"
#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "builtin/topic/subscription_builtin_topic_data.hpp"

namespace zorvane::builtin::topic {

namespace {

using PartData = ParticipantBuiltinTopicData;
using infrastructure::sql_field;

// The key entry also names BuiltinTopicKeyFields, while user_data needs no such extra argument.
// The array size has to follow the number of entries.
constexpr std::array<infrastructure::SqlField<PartData>, 2> kParticipantFields = {
    sql_field<PartData, &PartData::key, BuiltinTopicKeyFields>("key"),
    sql_field<PartData, &PartData::user_data>("user_data"),
};

}  // namespace

// Stands in the named namespace because members of the record cannot be defined from inside the
// unnamed one.
ZORVANE_SQL_RECORD_FIELDS(ParticipantBuiltinTopicData, kParticipantFields)

namespace {

using PubData = PublicationBuiltinTopicData;
using infrastructure::sql_field;

// The unnamed blocks of one source file are the same namespace, so the tables and aliases of the
// three records need distinct names.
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

// Needs the writer table above it as a constant; its eight entries follow the shared endpoint
// fields.
constexpr auto kPublicationFields = concat_fields(endpoint_fields<PubData>(), kWriterFields);

}  // namespace

ZORVANE_SQL_RECORD_FIELDS(PublicationBuiltinTopicData, kPublicationFields)

namespace {

using SubData = SubscriptionBuiltinTopicData;
using infrastructure::sql_field;

// Reliability appears here as well as in the writer table because it is a member of each record
// and not of their common base. Writer names such as lifespan are left out, as a subscription has
// no such member.
constexpr std::array<infrastructure::SqlField<SubData>, 4> kReaderFields = {
    sql_field<SubData, &SubData::reliability>("reliability"),
    sql_field<SubData, &SubData::time_based_filter>("time_based_filter"),
    sql_field<SubData, &SubData::type_consistency_enforcement>("type_consistency_enforcement"),
    sql_field<SubData, &SubData::reader_reliability_extension>("reader_reliability_extension"),
};

// Shared endpoint fields first, then the four reader fields, joined at compile time.
constexpr auto kSubscriptionFields = concat_fields(endpoint_fields<SubData>(), kReaderFields);

}  // namespace

ZORVANE_SQL_RECORD_FIELDS(SubscriptionBuiltinTopicData, kSubscriptionFields)

}  // namespace zorvane::builtin::topic
