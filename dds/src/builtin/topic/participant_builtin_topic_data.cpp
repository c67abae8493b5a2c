/*
 * Converts the participant record to and from a parameter list and writes its XCDR2 body. Both
 * list directions go through `BuiltinParameters`, which does the actual encoding and parsing,
 * while the functions here move fields between it and the record. The directions are not mirror
 * images: reading derives the key from the participant GUID, whereas writing hands over the stored
 * key.
 */
#include "builtin/topic/participant_builtin_topic_data.hpp"

#include <utility>

#include "builtin/topic/participant_builtin_topic_data_xcdr.hpp"
#include "infrastructure/qos/qos_codec.hpp"
#include "serialize/cdr/xcdr2_writer.hpp"

namespace zorvane::builtin::topic {

using zorvane::builtin::parameter_list::BuiltinParameters;
using zorvane::builtin::parameter_list::BuiltinTopicKey;

zorvane::builtin::parameter_list::SharedBytes ParticipantBuiltinTopicData::to_parameter_list()
    const {
  BuiltinParameters p;
  // The assignment makes the optional parameter present even when the user data is empty, so an
  // empty value is still written.
  p.user_data = user_data.value;
  p.participant_key = key;
  return p.to_parameter_list();
}

serialize::SerializeResult<ParticipantBuiltinTopicData>
ParticipantBuiltinTopicData::from_parameter_list(std::span<const std::uint8_t> bytes) {
  auto p = BuiltinParameters::from_parameter_list(bytes);
  if (!p) return tl::unexpected(std::move(p.error()));
  ParticipantBuiltinTopicData r;
  // A list without a participant GUID is no error: the record keeps its default zero key, and
  // missing user data likewise stays empty.
  if (p->participant_guid) r.key = BuiltinTopicKey::from_guid(*p->participant_guid);
  if (p->user_data) r.user_data.value = std::move(*p->user_data);
  return r;
}

}  // namespace zorvane::builtin::topic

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
  w.finish_dheader(dheader);
  return {};
}

}  // namespace zorvane::serialize::cdr
