// Filter field access of the QoS policies that builtin topic data reaches through dotted paths.
#include <array>

#include "infrastructure/qos/data_frag.hpp"
#include "infrastructure/qos/data_policies.hpp"
#include "infrastructure/qos/data_representation.hpp"
#include "infrastructure/qos/destination_order.hpp"
#include "infrastructure/qos/durability.hpp"
#include "infrastructure/qos/durability_service.hpp"
#include "infrastructure/qos/lifespan.hpp"
#include "infrastructure/qos/liveliness.hpp"
#include "infrastructure/qos/ownership.hpp"
#include "infrastructure/qos/partition.hpp"
#include "infrastructure/qos/presentation.hpp"
#include "infrastructure/qos/reliability.hpp"
#include "infrastructure/qos/reliability_extension.hpp"
#include "infrastructure/qos/time_policies.hpp"
#include "infrastructure/qos/type_consistency.hpp"
#include "infrastructure/sql_record_fields.hpp"

namespace zorvane::infrastructure::qos {

namespace {

using infrastructure::sql_field;
using infrastructure::SqlField;

// The table of a policy with a single field. The length is part of the type, so a second
// initialiser does not compile: a policy that gains a field needs a std::array with its own count,
// as kLiveliness has.
template <class P>
using Fields = std::array<SqlField<P>, 1>;

using Durability = DurabilityQosPolicy;
// The member is a template argument and the filter name is separate text. Renaming the member
// breaks the build here, while changing the text still builds and changes the path that filters
// have to use.
constexpr Fields<Durability> kDurability = {sql_field<Durability, &Durability::kind>("kind")};

using DurabilityService = DurabilityServiceQosPolicy;
// The count has to follow the entries: one entry too many does not compile, and one too few leaves
// the last element initialised from an empty list, if that compiles at all. history_kind is a
// structure that also holds a depth, so its access is named explicitly as SqlEnumeratedKind
// instead of being left to the default.
constexpr std::array<SqlField<DurabilityService>, 5> kDurabilityService = {
    sql_field<DurabilityService, &DurabilityService::service_cleanup_delay>(
        "service_cleanup_delay"),
    sql_field<DurabilityService, &DurabilityService::history_kind,
              infrastructure::SqlEnumeratedKind>("history_kind"),
    sql_field<DurabilityService, &DurabilityService::max_samples>("max_samples"),
    sql_field<DurabilityService, &DurabilityService::max_instances>("max_instances"),
    sql_field<DurabilityService, &DurabilityService::max_samples_per_instance>(
        "max_samples_per_instance"),
};

using DestinationOrder = DestinationOrderQosPolicy;
// The name "kind" recurs in the tables of durability, ownership, liveliness, reliability and type
// consistency. The entries do not clash, because each table is typed by its policy and tied to
// that type at the end of the file.
constexpr Fields<DestinationOrder> kDestinationOrder = {
    sql_field<DestinationOrder, &DestinationOrder::kind>("kind")};

constexpr Fields<OwnershipQosPolicy> kOwnership = {
    sql_field<OwnershipQosPolicy, &OwnershipQosPolicy::kind>("kind")};

using OwnershipStrength = OwnershipStrengthQosPolicy;
constexpr Fields<OwnershipStrength> kOwnershipStrength = {
    sql_field<OwnershipStrength, &OwnershipStrength::value>("value")};

// User, topic and group data use the same field name but need a table each: a pointer to member
// belongs to one class, so an entry for one policy cannot read another.
constexpr Fields<UserDataQosPolicy> kUserData = {
    sql_field<UserDataQosPolicy, &UserDataQosPolicy::value>("value")};
constexpr Fields<TopicDataQosPolicy> kTopicData = {
    sql_field<TopicDataQosPolicy, &TopicDataQosPolicy::value>("value")};
constexpr Fields<GroupDataQosPolicy> kGroupData = {
    sql_field<GroupDataQosPolicy, &GroupDataQosPolicy::value>("value")};

// The period is a Duration, a record of its own, so whatever follows "period" in a dotted path is
// a matter for the Duration type and is not listed here.
constexpr Fields<DeadlineQosPolicy> kDeadline = {
    sql_field<DeadlineQosPolicy, &DeadlineQosPolicy::period>("period")};
using LatencyBudget = LatencyBudgetQosPolicy;
constexpr Fields<LatencyBudget> kLatencyBudget = {
    sql_field<LatencyBudget, &LatencyBudget::duration>("duration")};
using TimeBasedFilter = TimeBasedFilterQosPolicy;
constexpr Fields<TimeBasedFilter> kTimeBasedFilter = {
    sql_field<TimeBasedFilter, &TimeBasedFilter::minimum_separation>("minimum_separation")};
constexpr Fields<LifespanQosPolicy> kLifespan = {
    sql_field<LifespanQosPolicy, &LifespanQosPolicy::duration>("duration")};

using Liveliness = LivelinessQosPolicy;
// Two fields of different nature: the kind is a single enumerated value, while the lease duration
// is a nested record that can take a longer path.
constexpr std::array<SqlField<Liveliness>, 2> kLiveliness = {
    sql_field<Liveliness, &Liveliness::kind>("kind"),
    sql_field<Liveliness, &Liveliness::lease_duration>("lease_duration"),
};

using Reliability = ReliabilityQosPolicy;
constexpr std::array<SqlField<Reliability>, 2> kReliability = {
    sql_field<Reliability, &Reliability::kind>("kind"),
    sql_field<Reliability, &Reliability::max_blocking_time>("max_blocking_time"),
};

using Presentation = PresentationQosPolicy;
// access_scope is listed although reading it is refused, because sql_has_field answers true for
// each field name; without the entry the scope would look like an unknown name. The two booleans
// read as numbers, so a policy with ordered_access set yields 1 for it and 0 for an unset
// coherent_access.
constexpr std::array<SqlField<Presentation>, 3> kPresentation = {
    sql_field<Presentation, &Presentation::access_scope>("access_scope"),
    sql_field<Presentation, &Presentation::coherent_access>("coherent_access"),
    sql_field<Presentation, &Presentation::ordered_access>("ordered_access"),
};

constexpr Fields<PartitionQosPolicy> kPartition = {
    sql_field<PartitionQosPolicy, &PartitionQosPolicy::name>("name")};

using DataRepresentation = DataRepresentationQosPolicy;
constexpr Fields<DataRepresentation> kDataRepresentation = {
    sql_field<DataRepresentation, &DataRepresentation::value>("value")};

// Unlike the policies above, this one has no codec_members table among the QoS codecs, so its
// field name is not mirrored there.
constexpr Fields<DataFragQosPolicy> kDataFrag = {
    sql_field<DataFragQosPolicy, &DataFragQosPolicy::max_size>("max_size")};

using TypeConsistency = TypeConsistencyEnforcementQosPolicy;
// The names are the same six that the codec's member table uses for this policy, and the two lists
// are kept by hand. A field added to the policy has to be entered in both to be reachable by
// filters and carried on the wire.
constexpr std::array<SqlField<TypeConsistency>, 6> kTypeConsistency = {
    sql_field<TypeConsistency, &TypeConsistency::kind>("kind"),
    sql_field<TypeConsistency, &TypeConsistency::ignore_sequence_bounds>("ignore_sequence_bounds"),
    sql_field<TypeConsistency, &TypeConsistency::ignore_string_bounds>("ignore_string_bounds"),
    sql_field<TypeConsistency, &TypeConsistency::ignore_member_names>("ignore_member_names"),
    sql_field<TypeConsistency, &TypeConsistency::prevent_type_widening>("prevent_type_widening"),
    sql_field<TypeConsistency, &TypeConsistency::force_type_validation>("force_type_validation"),
};

using WriterExtension = WriterReliabilityExtensionQosPolicy;
// Four of the six entries are durations, the ones check_values tests for a negative value on a
// DataWriterQos. disable_piggyback_heartbeat and push_mode are outside that check, so a new timing
// needs an entry here and a line there.
constexpr std::array<SqlField<WriterExtension>, 6> kWriterExtension = {
    sql_field<WriterExtension, &WriterExtension::disable_piggyback_heartbeat>(
        "disable_piggyback_heartbeat"),
    sql_field<WriterExtension, &WriterExtension::heartbeat_period>("heartbeat_period"),
    sql_field<WriterExtension, &WriterExtension::initial_heartbeat_delay>(
        "initial_heartbeat_delay"),
    sql_field<WriterExtension, &WriterExtension::push_mode>("push_mode"),
    sql_field<WriterExtension, &WriterExtension::nack_suppression_duration>(
        "nack_suppression_duration"),
    sql_field<WriterExtension, &WriterExtension::nack_response_delay>("nack_response_delay"),
};

using ReaderExtension = ReaderReliabilityExtensionQosPolicy;
// The first five entries are durations and are tested by check_values on a DataReaderQos;
// nack_frag_max_retries is not among the values tested there.
constexpr std::array<SqlField<ReaderExtension>, 6> kReaderExtension = {
    sql_field<ReaderExtension, &ReaderExtension::heartbeat_response_delay>(
        "heartbeat_response_delay"),
    sql_field<ReaderExtension, &ReaderExtension::heartbeat_suppression_duration>(
        "heartbeat_suppression_duration"),
    sql_field<ReaderExtension, &ReaderExtension::preemptive_acknack_delay>(
        "preemptive_acknack_delay"),
    sql_field<ReaderExtension, &ReaderExtension::nack_frag_response_delay>(
        "nack_frag_response_delay"),
    sql_field<ReaderExtension, &ReaderExtension::nack_frag_retry_delay>("nack_frag_retry_delay"),
    sql_field<ReaderExtension, &ReaderExtension::nack_frag_max_retries>("nack_frag_max_retries"),
};

}  // namespace

// Each line ties one policy type to its table. The lines stand outside the unnamed namespace
// because the policy types belong to the enclosing one, while the tables stay private to this
// source. A new policy needs both a table above and a line here; a table without its line serves
// no type.
ZORVANE_SQL_RECORD_FIELDS(DurabilityQosPolicy, kDurability)
ZORVANE_SQL_RECORD_FIELDS(DurabilityServiceQosPolicy, kDurabilityService)
ZORVANE_SQL_RECORD_FIELDS(DestinationOrderQosPolicy, kDestinationOrder)
ZORVANE_SQL_RECORD_FIELDS(OwnershipQosPolicy, kOwnership)
ZORVANE_SQL_RECORD_FIELDS(OwnershipStrengthQosPolicy, kOwnershipStrength)
ZORVANE_SQL_RECORD_FIELDS(UserDataQosPolicy, kUserData)
ZORVANE_SQL_RECORD_FIELDS(TopicDataQosPolicy, kTopicData)
ZORVANE_SQL_RECORD_FIELDS(GroupDataQosPolicy, kGroupData)
ZORVANE_SQL_RECORD_FIELDS(DeadlineQosPolicy, kDeadline)
ZORVANE_SQL_RECORD_FIELDS(LatencyBudgetQosPolicy, kLatencyBudget)
ZORVANE_SQL_RECORD_FIELDS(TimeBasedFilterQosPolicy, kTimeBasedFilter)
ZORVANE_SQL_RECORD_FIELDS(LifespanQosPolicy, kLifespan)
ZORVANE_SQL_RECORD_FIELDS(LivelinessQosPolicy, kLiveliness)
ZORVANE_SQL_RECORD_FIELDS(ReliabilityQosPolicy, kReliability)
ZORVANE_SQL_RECORD_FIELDS(PresentationQosPolicy, kPresentation)
ZORVANE_SQL_RECORD_FIELDS(PartitionQosPolicy, kPartition)
ZORVANE_SQL_RECORD_FIELDS(DataRepresentationQosPolicy, kDataRepresentation)
ZORVANE_SQL_RECORD_FIELDS(DataFragQosPolicy, kDataFrag)
ZORVANE_SQL_RECORD_FIELDS(TypeConsistencyEnforcementQosPolicy, kTypeConsistency)
ZORVANE_SQL_RECORD_FIELDS(WriterReliabilityExtensionQosPolicy, kWriterExtension)
ZORVANE_SQL_RECORD_FIELDS(ReaderReliabilityExtensionQosPolicy, kReaderExtension)

}  // namespace zorvane::infrastructure::qos
