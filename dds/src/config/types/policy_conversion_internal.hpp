#pragma once

// A configured policy laid onto the runtime policy of an entity QoS under conversion. Every
// configured record but reliability is complete, so it replaces the runtime value whole; a
// reliability keeps the runtime value's members that it leaves unset, which is how each kind
// of entity keeps its own default kind. Durations pass as written, kinds by position; nothing
// is checked here. Texts and lists are moved out of the configured record.

#include "config/types/qos_policy.hpp"
#include "infrastructure/participant_properties.hpp"
#include "infrastructure/qos/entity_qos.hpp"

namespace zorvane::config::types {

namespace rt = infrastructure::qos;

void apply(DurabilityQosPolicy given, rt::DurabilityQosPolicy& out);
void apply(DurabilityServiceQosPolicy given, rt::DurabilityServiceQosPolicy& out);
void apply(DeadlineQosPolicy given, rt::DeadlineQosPolicy& out);
void apply(LatencyBudgetQosPolicy given, rt::LatencyBudgetQosPolicy& out);
void apply(LivelinessQosPolicy given, rt::LivelinessQosPolicy& out);
void apply(ReliabilityQosPolicy given, rt::ReliabilityQosPolicy& out);
void apply(DestinationOrderQosPolicy given, rt::DestinationOrderQosPolicy& out);
void apply(HistoryQosPolicy given, rt::HistoryQosPolicy& out);
void apply(ResourceLimitsQosPolicy given, rt::ResourceLimitsQosPolicy& out);
void apply(TransportPriorityQosPolicy given, rt::TransportPriorityQosPolicy& out);
void apply(LifespanQosPolicy given, rt::LifespanQosPolicy& out);
void apply(OwnershipQosPolicy given, rt::OwnershipQosPolicy& out);
void apply(OwnershipStrengthQosPolicy given, rt::OwnershipStrengthQosPolicy& out);
void apply(WriterDataLifecycleQosPolicy given, rt::WriterDataLifecycleQosPolicy& out);
void apply(DataRepresentationQosPolicy given, rt::DataRepresentationQosPolicy& out);
void apply(WriterReliabilityExtensionQosPolicy given, rt::WriterReliabilityExtensionQosPolicy& out);
void apply(DataFragQosPolicy given, rt::DataFragQosPolicy& out);
void apply(LifespanReferenceQosPolicy given, rt::LifespanReferenceQosPolicy& out);
void apply(TimeBasedFilterQosPolicy given, rt::TimeBasedFilterQosPolicy& out);
void apply(ReaderDataLifecycleQosPolicy given, rt::ReaderDataLifecycleQosPolicy& out);
void apply(ReaderReliabilityExtensionQosPolicy given, rt::ReaderReliabilityExtensionQosPolicy& out);
void apply(TypeConsistencyEnforcementQosPolicy given, rt::TypeConsistencyEnforcementQosPolicy& out);
// User, topic and group data: the text's UTF-8 bytes.
void apply(UserDataQosPolicy given, rt::UserDataQosPolicy& out);
void apply(TopicDataQosPolicy given, rt::TopicDataQosPolicy& out);
void apply(GroupDataQosPolicy given, rt::GroupDataQosPolicy& out);
void apply(PresentationQosPolicy given, rt::PresentationQosPolicy& out);
void apply(PartitionQosPolicy given, rt::PartitionQosPolicy& out);
void apply(EntityFactoryQosPolicy given, rt::EntityFactoryQosPolicy& out);
// Through `PropertyQosPolicy::from_config`: a later entry of an earlier name replaces it in
// place.
void apply(PropertyQosPolicy given, infrastructure::PropertyQosPolicy& out);

}  // namespace zorvane::config::types
