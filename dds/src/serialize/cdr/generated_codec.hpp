#pragma once

#include "serialize/error.hpp"

namespace zorvane::serialize::cdr {

class Xcdr1Reader;
class Xcdr2Reader;

// The readers of the generated per-type codecs, one explicit specialisation per type (declared
// next to the type's writers). `deserialize_xcdr1<T>` reads one XCDR1 value, `deserialize_xcdr2<T>`
// one XCDR2 value, at the cursor's position and in its byte order; neither expects an
// encapsulation header. Errors of nested members are passed up unchanged.
template <class T>
SerializeResult<T> deserialize_xcdr1(Xcdr1Reader& in);
template <class T>
SerializeResult<T> deserialize_xcdr2(Xcdr2Reader& r);

}  // namespace zorvane::serialize::cdr
