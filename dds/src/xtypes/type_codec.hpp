#pragma once

#include "serialize/error.hpp"

namespace zorvane::xtypes {
class TypeIdentifier;
struct TypeObject;
}  // namespace zorvane::xtypes

namespace zorvane::serialize::cdr {

class Xcdr1Reader;
class Xcdr2Reader;
class CdrWriter;
class Xcdr1Writer;
class Xcdr2Writer;

// A type identifier as a member of discovery records: its compact byte form carried as an
// octet sequence (a 32-bit count aligned to 4, then the bytes). The count is not checked:
// the form is at most a few hundred bytes. Both editions write the same way.
void serialize_xcdr1(const xtypes::TypeIdentifier& id, Xcdr1Writer& w);
void serialize_xcdr2(const xtypes::TypeIdentifier& id, Xcdr2Writer& w);

// A type object as a member of XCDR1 data: a 32-bit byte count (aligned to 4, in the stream's
// byte order), then its classic form without the encapsulation header. Cannot fail.
void serialize_xcdr1(const xtypes::TypeObject& object, Xcdr1Writer& w);

// Reads such a member; a parse failure gives `DeserializationError` with the parser's text.
SerializeResult<xtypes::TypeObject> read_type_object_xcdr1(Xcdr1Reader& in);

// A type object as a member of an XCDR2 stream: zero padding to a multiple of 4, then its
// canonical form whole, which starts with its own length word. The form is little-endian
// whatever the stream's byte order. Cannot fail.
void write_type_object_xcdr2(const xtypes::TypeObject& object, Xcdr2Writer& w);
inline void serialize_xcdr2(const xtypes::TypeObject& object, Xcdr2Writer& w) {
  write_type_object_xcdr2(object, w);
}

// Reads such a member. Its length word is read little-endian, as the form has it, in streams
// of either byte order. A member naming more bytes than remain gives `InsufficientData`;
// otherwise the position moves past the whole member before it is parsed, and a parse failure
// gives `DeserializationError` with the parser's text.
SerializeResult<xtypes::TypeObject> read_type_object_xcdr2(Xcdr2Reader& r);

}  // namespace zorvane::serialize::cdr
