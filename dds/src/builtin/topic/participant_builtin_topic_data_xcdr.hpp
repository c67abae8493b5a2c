#pragma once

#include "serialize/error.hpp"

namespace zorvane::builtin::topic {
struct ParticipantBuiltinTopicData;
}  // namespace zorvane::builtin::topic

namespace zorvane::serialize::cdr {

class Xcdr2Writer;

// The XCDR2 body of the participant record: a DHEADER, then `user_data` alone as the mutable
// member 0x2c (length code 3 when the user data is empty, else a NEXTINT with its size). The key
// is not carried. Fails only for user data of 2^32 octets or more.
SerializeResult<void> serialize_xcdr2(
    const zorvane::builtin::topic::ParticipantBuiltinTopicData& value, Xcdr2Writer& w);

}  // namespace zorvane::serialize::cdr
