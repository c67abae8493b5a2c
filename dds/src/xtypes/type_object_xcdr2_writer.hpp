#pragma once

#include <cstdint>
#include <vector>

#include "xtypes/type_identifier.hpp"
#include "xtypes/type_object.hpp"

namespace zorvane::serialize::cdr {
class Xcdr2Writer;
}  // namespace zorvane::serialize::cdr

namespace zorvane::xtypes {

// The canonical XCDR2 form of a type object: little-endian, no encapsulation header, starting
// with the object's own length word. One object always gives the same bytes; content the form
// leaves out (builtin type annotations, the flags of enum, bitmask, alias and bitset types and
// of bitflags and bitfields) takes no part in them. Cannot fail.
std::vector<std::uint8_t> serialize_type_object_xcdr2(const TypeObject& object);

// The first 14 bytes of the MD5 digest of `serialize_type_object_xcdr2(object)`.
EquivalenceHash compute_equivalence_hash(const TypeObject& object);
// The same of the type object holding this complete form, without moving it into one.
EquivalenceHash compute_equivalence_hash(const CompleteTypeObject& object);

// An identifier as the canonical form writes it (aligned fields, converted flags, unbounded
// strings as small strings of bound 0), appended to a writer whose alignment is counted from
// the start of the form.
void write_type_identifier_xcdr2(serialize::cdr::Xcdr2Writer& w, const TypeIdentifier& id);

// The 16-bit values the form writes for the flags held in memory.
std::uint16_t type_flag_to_xcdr2(TypeFlag flags);  // of struct and union types
std::uint16_t member_flag_to_xcdr2(MemberFlag flags);
std::uint16_t collection_flag_to_xcdr2(CollectionElementFlag flags);
std::uint16_t literal_flag_to_xcdr2(EnumeratedLiteralFlag flags);

}  // namespace zorvane::xtypes
