#pragma once

// The XCDR1 and XCDR2 forms of a subscription record: a mutable structure whose member ids are
// the RTPS parameter ids of its fields. Members are written in a fixed order without the
// must-understand flag; the readers take them in any order, the later of two copies winning,
// skip ids the record does not have and fail with "Missing required field: <name>" for the
// first required member that is absent. The key, the participant key, the locators, the type
// information and the reliability extension are not carried: the readers give them the
// default record's values (the extension read from the environment at each call).
// The caller writes or consumes the encapsulation header; writers fail only when a member
// writer does, leaving what was written in the buffer.

#include "serialize/cdr/generated_codec.hpp"
#include "serialize/error.hpp"

namespace zorvane::builtin::topic {
struct SubscriptionBuiltinTopicData;
}  // namespace zorvane::builtin::topic

namespace zorvane::serialize::cdr {

class Xcdr1Writer;
class Xcdr2Writer;

SerializeResult<void> serialize_xcdr1(
    const zorvane::builtin::topic::SubscriptionBuiltinTopicData& r, Xcdr1Writer& w);
SerializeResult<void> serialize_xcdr2(
    const zorvane::builtin::topic::SubscriptionBuiltinTopicData& r, Xcdr2Writer& w);
template <>
SerializeResult<zorvane::builtin::topic::SubscriptionBuiltinTopicData>
deserialize_xcdr1<zorvane::builtin::topic::SubscriptionBuiltinTopicData>(Xcdr1Reader& in);
template <>
SerializeResult<zorvane::builtin::topic::SubscriptionBuiltinTopicData>
deserialize_xcdr2<zorvane::builtin::topic::SubscriptionBuiltinTopicData>(Xcdr2Reader& r);

}  // namespace zorvane::serialize::cdr
