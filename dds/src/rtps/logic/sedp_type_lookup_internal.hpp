#pragma once

// What the two sides of type lookup share: sending one change of a type-lookup writer to one
// remote participant, and the answers a server collects from its registry.

#include <cstdint>
#include <span>

#include "rtps/builtin/builtin_endpoints.hpp"
#include "rtps/entities/writer/rtps_writer.hpp"
#include "rtps/logic/sedp_logic.hpp"
#include "rtps/rtps_error.hpp"
#include "xtypes/type_lookup.hpp"
#include "xtypes/type_registry.hpp"

namespace zorvane::rtps::logic {

// A new change of `pair`'s writer with the payload of `producer`, stored in its history and
// sent as one DATA to the reader `reader_id` of participant `destination`.
RtpsResult<void> send_type_lookup_change(SedpLogic& sedp,
                                         entities::participant::RtpsParticipant& participant,
                                         const builtin::BuiltinPair& pair,
                                         const entities::writer::PayloadProducer& producer,
                                         const types::GuidPrefix& destination,
                                         const types::EntityId& reader_id);

// The getTypes answer: for a complete hash the type and everything it depends on, each with
// its minimal link where one is known; for a minimal hash linked to a complete type the
// minimal forms of that type and of its dependencies; for any other minimal hash its object.
// Each identifier once; identifiers without a hash are passed over.
xtypes::TypeLookupReturn::Types collect_type_objects(const xtypes::TypeRegistry& registry,
                                                     std::span<const xtypes::TypeIdentifier> ids);
// The getTypeDependencies answer: the dependencies of the asked types with the sizes of their
// objects, in the minimal form when the first identifier asked is minimal, one page of it as
// the continuation point selects.
xtypes::TypeLookupReturn::Dependencies collect_type_dependencies(
    const xtypes::TypeRegistry& registry, std::span<const xtypes::TypeIdentifier> ids,
    std::span<const std::uint8_t> continuation_point);

}  // namespace zorvane::rtps::logic
