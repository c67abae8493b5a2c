/*
 * Builds a participant record from a domain, a prefix and endpoint bits, and derives the builtin
 * topic sample from that record.
 */
#include "rtps/builtin/data/spdp_discovered_participant_data.hpp"

namespace zorvane::rtps::builtin::data {

SpdpDiscoveredParticipantData::SpdpDiscoveredParticipantData(
    std::uint32_t domain_id, const types::GuidPrefix& guid_prefix,
    std::uint32_t available_builtin_endpoints)
    : domain_id(domain_id),
      guid{guid_prefix, kParticipantEntityId},
      guid_prefix(guid_prefix),
      available_builtin_endpoints(available_builtin_endpoints) {}

zorvane::builtin::topic::ParticipantBuiltinTopicData
SpdpDiscoveredParticipantData::builtin_topic_data() const {
  zorvane::builtin::topic::ParticipantBuiltinTopicData r;
  // The key comes from the whole GUID, participant entity id included, not from the prefix alone.
  r.key = zorvane::builtin::parameter_list::BuiltinTopicKey::from_guid(guid);
  r.user_data.value = user_data;
  return r;
}

}  // namespace zorvane::rtps::builtin::data
