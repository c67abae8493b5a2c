/*
 * Recognises SPDP DATA in a parsed message, decodes it, and tells a farewell from an announcement.
 * Both listening tasks decode first and then pass the result to the farewell test, which looks
 * only at the inline QoS for the status and falls back on the decoded data for the identity.
 */
#include <algorithm>

#include "builtin/parameter_list/parameter_id.hpp"
#include "builtin/parameter_list/status_info.hpp"
#include "rtps/task/discovery_traffic/spdp_traffic_internal.hpp"
#include "types/instance_handle.hpp"

namespace zorvane::rtps::task::discovery_traffic {

namespace {

namespace pl = zorvane::builtin::parameter_list;

constexpr std::size_t kSpdpStatusInfoSize = 4;
constexpr std::size_t kSpdpKeyHashSize = 16;

bool status_says_not_alive(const pl::InlineQosParameter* status) {
  if (status == nullptr || status->value.size() != kSpdpStatusInfoSize) return false;
  // Only the last of the four bytes is examined, and either bit is enough; the first three have no
  // influence.
  const std::uint8_t flags = status->value[kSpdpStatusInfoSize - 1];
  return (flags & (pl::StatusInfo::kDisposed | pl::StatusInfo::kUnregistered)) != 0;
}

types::Guid guid_of_key_hash(const pl::InlineQosParameter& key_hash) {
  types::InstanceHandle handle;
  // Copies a full handle's worth of bytes without checking the source, so callers must have
  // verified the key hash's length, as the 16-byte test below does.
  std::copy_n(key_hash.value.begin(), handle.value.size(), handle.value.begin());
  return types::Guid::from_instance_handle(handle);
}

}  // namespace

bool is_spdp_data(const messages::EntitySubmessage& submessage) {
  return submessage.kind == messages::EntitySubmessageKind::Data &&
         submessage.as<messages::submessages::Data>().writer_id == builtin::data::kSpdpWriterId;
}

std::optional<builtin::data::SpdpReceived> decode_spdp_data(
    const messages::MessageReceiver& receiver, std::uint32_t domain_id) {
  // Keeps messages with no SPDP DATA, such as pure SEDP traffic, away from the decoder.
  if (std::ranges::none_of(receiver.entity_submessages(), is_spdp_data)) return std::nullopt;
  return builtin::data::SpdpDiscoveredParticipantData::from_message(receiver.message().get(),
                                                                    domain_id);
}

std::optional<types::Guid> terminated_participant(const builtin::data::SpdpReceived& received) {
  if (!received.inline_qos) return std::nullopt;
  const pl::InlineQos& qos = *received.inline_qos;
  if (!status_says_not_alive(qos.find(pl::pid(pl::ParameterId::PID_STATUS_INFO))))
    return std::nullopt;
  const pl::InlineQosParameter* key_hash = qos.find(pl::pid(pl::ParameterId::PID_KEY_HASH));
  // A key hash of another length, say 8 bytes, is treated as absent, so the farewell still counts
  // and names the GUID in the data.
  if (key_hash != nullptr && key_hash->value.size() == kSpdpKeyHashSize) {
    return guid_of_key_hash(*key_hash);
  }
  return received.data.guid;
}

}  // namespace zorvane::rtps::task::discovery_traffic
