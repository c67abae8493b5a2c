#pragma once

#include "serialize/error.hpp"

namespace zorvane::xtypes {
class TypeIdentifier;
}  // namespace zorvane::xtypes

namespace zorvane::serialize::cdr {

class CdrWriter;
class Xcdr1Writer;
class Xcdr2Writer;

// A type identifier as a member of discovery records: its compact byte form carried as an
// octet sequence (a 32-bit count aligned to 4, then the bytes). The count is not checked:
// the form is at most a few hundred bytes. Both editions write the same way.
void serialize_xcdr1(const xtypes::TypeIdentifier& id, Xcdr1Writer& w);
void serialize_xcdr2(const xtypes::TypeIdentifier& id, Xcdr2Writer& w);

}  // namespace zorvane::serialize::cdr
