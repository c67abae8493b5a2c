/*
 * Connects publication records to the XCDR1 and XCDR2 serializers. The two writers and two readers
 * pass the same member table to the shared endpoint routines, so a change to that table affects
 * both encodings in both directions. Errors from those routines are returned unchanged.
 */
#include "builtin/topic/publication_xcdr.hpp"

#include "builtin/topic/endpoint_members_internal.hpp"

namespace zorvane::serialize::cdr {

namespace xcdr = zorvane::builtin::topic::endpoint_xcdr;
using zorvane::builtin::topic::PublicationBuiltinTopicData;

SerializeResult<void> serialize_xcdr1(const PublicationBuiltinTopicData& r, Xcdr1Writer& w) {
  return xcdr::write_xcdr1(r, xcdr::kPublicationMembers, w);
}

SerializeResult<void> serialize_xcdr2(const PublicationBuiltinTopicData& r, Xcdr2Writer& w) {
  return xcdr::write_xcdr2(r, xcdr::kPublicationMembers, w);
}

// A specialization of the general reader template, because the result type cannot be deduced from
// the reader argument.
template <>
SerializeResult<PublicationBuiltinTopicData> deserialize_xcdr1<PublicationBuiltinTopicData>(
    Xcdr1Reader& in) {
  return xcdr::read_xcdr1<PublicationBuiltinTopicData>(in, xcdr::kPublicationMembers);
}

template <>
SerializeResult<PublicationBuiltinTopicData> deserialize_xcdr2<PublicationBuiltinTopicData>(
    Xcdr2Reader& r) {
  return xcdr::read_xcdr2<PublicationBuiltinTopicData>(r, xcdr::kPublicationMembers);
}

}  // namespace zorvane::serialize::cdr
