/*
 * Describes the two endpoint records as compile-time tables that tie a parameter id and a name to
 * a pointer to member. Generic code asks `members_of` for the table of a record type and can then
 * treat both records alike. The tables are tuples because the member types differ. The shared
 * struct's `key`, `participant_key`, `type_information` and two locator lists have no entry in
 * either table.
 */
#pragma once

// The member tables of the two endpoint discovery records, in the order their writers emit
// them. The ids are the RTPS parameter ids of the same fields.

#include <tuple>

#include "builtin/topic/endpoint_xcdr_internal.hpp"
#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "builtin/topic/subscription_builtin_topic_data.hpp"

namespace zorvane::builtin::topic::endpoint_xcdr {

using Pub = PublicationBuiltinTopicData;
using Sub = SubscriptionBuiltinTopicData;

// Position decides the order of output, and the ids are not sorted, so do not rearrange entries by
// id. Five entries exist for writers only: `durability_service`, `lifespan`, `ownership_strength`,
// `key_hash` and `type_max_size_serialized`.
inline const auto kPublicationMembers = std::tuple{
    member(0x005a, "endpoint_guid", &Pub::endpoint_guid),
    member(0x0005, "topic_name", &Pub::topic_name),
    member(0x0007, "type_name", &Pub::type_name),
    member(0x001d, "durability", &Pub::durability),
    member(0x001e, "durability_service", &Pub::durability_service),
    member(0x0023, "deadline", &Pub::deadline),
    member(0x0027, "latency_budget", &Pub::latency_budget),
    member(0x001b, "liveliness", &Pub::liveliness),
    member(0x001a, "reliability", &Pub::reliability),
    member(0x002b, "lifespan", &Pub::lifespan),
    member(0x002c, "user_data", &Pub::user_data),
    member(0x001f, "ownership", &Pub::ownership),
    member(0x0006, "ownership_strength", &Pub::ownership_strength),
    member(0x0025, "destination_order", &Pub::destination_order),
    member(0x0021, "presentation", &Pub::presentation),
    member(0x0029, "partition", &Pub::partition),
    member(0x002e, "topic_data", &Pub::topic_data),
    member(0x002d, "group_data", &Pub::group_data),
    member(0x0070, "key_hash", &Pub::key_hash),
    member(0x0060, "type_max_size_serialized", &Pub::type_max_size_serialized),
    member(0x0073, "data_representation", &Pub::data_representation),
    member(0x0069, "type_identifier", &Pub::type_identifier),
    member(0x0072, "type_object", &Pub::type_object),
};

// Repeats the 18 entries common to both records and adds `time_based_filter` and
// `type_consistency_enforcement`. The common part cannot simply be shared, as its order differs:
// `user_data` comes before `ownership` for writers but after `destination_order` here.
inline const auto kSubscriptionMembers = std::tuple{
    member(0x005a, "endpoint_guid", &Sub::endpoint_guid),
    member(0x0005, "topic_name", &Sub::topic_name),
    member(0x0007, "type_name", &Sub::type_name),
    member(0x001d, "durability", &Sub::durability),
    member(0x0023, "deadline", &Sub::deadline),
    member(0x0027, "latency_budget", &Sub::latency_budget),
    member(0x001b, "liveliness", &Sub::liveliness),
    member(0x001a, "reliability", &Sub::reliability),
    member(0x001f, "ownership", &Sub::ownership),
    member(0x0025, "destination_order", &Sub::destination_order),
    member(0x002c, "user_data", &Sub::user_data),
    member(0x0004, "time_based_filter", &Sub::time_based_filter),
    member(0x0021, "presentation", &Sub::presentation),
    member(0x0029, "partition", &Sub::partition),
    member(0x002e, "topic_data", &Sub::topic_data),
    member(0x002d, "group_data", &Sub::group_data),
    member(0x0073, "data_representation", &Sub::data_representation),
    member(0x0069, "type_identifier", &Sub::type_identifier),
    member(0x0072, "type_object", &Sub::type_object),
    member(0x0074, "type_consistency_enforcement", &Sub::type_consistency_enforcement),
};

// The limit comes from the XCDR code that these tables serve. A table that outgrows it stops the
// build, so raise the limit together with the new entry.
static_assert(std::tuple_size_v<decltype(kPublicationMembers)> <= kMaxMembers);
static_assert(std::tuple_size_v<decltype(kSubscriptionMembers)> <= kMaxMembers);

// The table of a record type.
template <class Record>
const auto& members_of();
// The general template has no body, so asking for the table of another type is a compile error.
// The reference stays valid because the tables have static storage.
template <>
inline const auto& members_of<Pub>() {
  return kPublicationMembers;
}
// A further record type would need a specialization like this one, and a size check beside the two
// above.
template <>
inline const auto& members_of<Sub>() {
  return kSubscriptionMembers;
}

}  // namespace zorvane::builtin::topic::endpoint_xcdr
