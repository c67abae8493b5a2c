/*
 * Writes the XCDR2 body of a participant record as a single `user_data` member inside a delimited
 * object.
 */
#include "builtin/topic/participant_builtin_topic_data_xcdr.hpp"

#include "builtin/topic/participant_builtin_topic_data.hpp"
#include "infrastructure/qos/qos_codec.hpp"
#include "serialize/cdr/xcdr2_writer.hpp"

namespace zorvane::serialize::cdr {

namespace {
// The member id of `user_data` is its parameter id.
constexpr std::uint32_t kUserDataMemberId = 0x002c;
}  // namespace

SerializeResult<void> serialize_xcdr2(
    const zorvane::builtin::topic::ParticipantBuiltinTopicData& value, Xcdr2Writer& w) {
  const std::size_t dheader = w.reserve_dheader();
  auto member = w.write_member(kUserDataMemberId, false, LengthHint::None, [&](Xcdr2Writer& out) {
    return serialize_xcdr2(value.user_data, out);
  });
  if (!member) return member;
  // The DHEADER can be completed only once the member is written; the early return above leaves it
  // unfinished, so a failed writer's content must be dropped.
  w.finish_dheader(dheader);
  return {};
}

}  // namespace zorvane::serialize::cdr
