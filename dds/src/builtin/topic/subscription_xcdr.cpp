/*
 * Binds the subscription record to the shared endpoint codecs. The four entry points all pass the
 * same table, kSubscriptionMembers, so a change to that table reaches the writers and readers of
 * both encodings together.
 */
#include "builtin/topic/subscription_xcdr.hpp"

#include "builtin/topic/endpoint_members_internal.hpp"

namespace zorvane::serialize::cdr {

namespace xcdr = zorvane::builtin::topic::endpoint_xcdr;
using zorvane::builtin::topic::SubscriptionBuiltinTopicData;

SerializeResult<void> serialize_xcdr1(const SubscriptionBuiltinTopicData& r, Xcdr1Writer& w) {
  return xcdr::write_xcdr1(r, xcdr::kSubscriptionMembers, w);
}

SerializeResult<void> serialize_xcdr2(const SubscriptionBuiltinTopicData& r, Xcdr2Writer& w) {
  return xcdr::write_xcdr2(r, xcdr::kSubscriptionMembers, w);
}

// A specialization rather than an overload: the reader argument does not reveal the record type,
// so the caller has to name it.
template <>
SerializeResult<SubscriptionBuiltinTopicData> deserialize_xcdr1<SubscriptionBuiltinTopicData>(
    Xcdr1Reader& in) {
  return xcdr::read_xcdr1<SubscriptionBuiltinTopicData>(in, xcdr::kSubscriptionMembers);
}

template <>
SerializeResult<SubscriptionBuiltinTopicData> deserialize_xcdr2<SubscriptionBuiltinTopicData>(
    Xcdr2Reader& r) {
  return xcdr::read_xcdr2<SubscriptionBuiltinTopicData>(r, xcdr::kSubscriptionMembers);
}

}  // namespace zorvane::serialize::cdr
