#pragma once

// The type the peers announce with --type-bound: interop::Msg as the other products' peers
// declare it (final; @key long id; string message), except that the message may be bounded,
// which changes the type's hash but not what it can be assigned to, so that a peer holding the
// unbounded type must fetch this one by type lookup to match it.

#include <cstdint>

#include "xtypes/own_types.hpp"
#include "xtypes/type_identifier.hpp"
#include "xtypes/type_object.hpp"

namespace discovery_peer {

// A member of a complete structure type: its id, name, type and member flags.
zorvane::xtypes::CompleteStructMember struct_member(std::uint32_t id, const char* name,
                                                    zorvane::xtypes::TypeIdentifier type,
                                                    std::uint16_t flags);

// The complete object of the type and its identifier, the type's own pair first (it depends
// on nothing else). A bound of 0 leaves the message unbounded.
zorvane::xtypes::TypeObjectPairs interop_msg_type(std::uint32_t message_bound);

}  // namespace discovery_peer
