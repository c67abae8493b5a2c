/*
 * Builds the message with which a participant announces itself or says farewell.
 * `create_spdp_message` fills one DATA from the participant view and the inline QoS, adds the
 * parameter list as payload unless that QoS says disposed, and puts an INFO_TS in front.
 * `spdp_farewell_inline_qos` makes the QoS that leads it to the form without payload.
 */
#include "rtps/messages/spdp_message.hpp"

#include <string_view>
#include <vector>

#include "builtin/parameter_list/parameter_id.hpp"
#include "builtin/parameter_list/spdp_parameter_list.hpp"
#include "builtin/parameter_list/status_info.hpp"
#include "common/clock.hpp"
#include "common/log.hpp"
#include "fatal.hpp"

namespace zorvane::rtps::messages {

namespace {

namespace pl = zorvane::builtin::parameter_list;
using builtin::data::SpdpDiscoveredParticipantData;
using pl::ParameterId;
using pl::pid;

constexpr std::string_view kTarget = "zorvane::rtps::messages::spdp_message";

// A disposed instance has no data to send; an unregistered-only one still does.
bool says_disposed(const std::optional<pl::InlineQos>& qos) {
  if (!qos) return false;
  const pl::InlineQosParameter* status = qos->find(pid(ParameterId::PID_STATUS_INFO));
  // The flags sit in the last of the four value bytes, and other bits beside `kDisposed` do not
  // matter. A status of any other length counts as not disposed, so the payload is sent.
  return status != nullptr && status->value.size() == 4 &&
         (status->value[3] & pl::StatusInfo::kDisposed) != 0;
}

// Tries the full list, then the minimal one. The first error is only logged; the error returned
// carries the text of the second.
RtpsResult<std::vector<std::uint8_t>> spdp_payload(const SpdpParticipantView& participant) {
  const SpdpDiscoveredParticipantData& data = *participant.data;
  std::vector<pl::AnnouncedLocator> locators;
  locators.reserve(data.metatraffic_unicast_locator_list.size() +
                   data.default_unicast_locator_list.size());
  // Each locator is paired with the parameter id it goes out under, which is how the two lists
  // stay apart once merged. The record's multicast lists are not passed on.
  for (const auto& locator : data.metatraffic_unicast_locator_list) {
    locators.emplace_back(pid(ParameterId::PID_METATRAFFIC_UNICAST_LOCATOR), locator);
  }
  for (const auto& locator : data.default_unicast_locator_list) {
    locators.emplace_back(pid(ParameterId::PID_DEFAULT_UNICAST_LOCATOR), locator);
  }
  auto full = pl::serialize_spdp_parameter_list(participant.domain_id, participant.guid,
                                                data.vendor_id, data.entity_name, locators,
                                                data.user_data, data.receive_buffer_size);
  if (full) return std::move(*full);
  ZORVANE_LOG_ERROR(kTarget, "Error creating SPDP serialized data: {}", full.error().text());
  auto fallback = pl::serialize_minimal_spdp_parameter_list(participant.domain_id, participant.guid,
                                                            data.vendor_id, true);
  if (fallback) return std::move(*fallback);
  return rtps_fail(RtpsErrorCode::SerializationError,
                   "Fallback SPDP creation also failed: " + std::string(fallback.error().text()));
}

}  // namespace

RtpsResult<RtpsMessage> create_spdp_message(const SpdpParticipantView& participant,
                                            const std::optional<pl::InlineQos>& inline_qos) {
  // Checked for a disposed message too, although only `spdp_payload` reads the record, which it
  // dereferences without a check of its own.
  if (!participant.data) zorvane::fatal("SPDP message without participant data");
  submessages::Data data;
  data.reader_id = builtin::data::kSpdpReaderId;
  data.writer_id = builtin::data::kSpdpWriterId;
  data.writer_sn = participant.writer_sn;
  data.inline_qos = inline_qos;
  // The flags must agree with what `data` holds: an announcement without QoS ends with `kDataFlag`
  // alone, a farewell with `kInlineQosFlag` alone.
  std::uint8_t flags = inline_qos ? submessages::kInlineQosFlag : 0;
  if (!says_disposed(inline_qos)) {
    auto payload = spdp_payload(participant);
    if (!payload) return tl::unexpected(std::move(payload.error()));
    data.serialized_payload = serialize::SharedBytes(std::move(*payload));
    flags |= submessages::kDataFlag;
  }

  RtpsMessage message;
  message.guid_prefix = participant.guid.prefix;
  // The INFO_TS has to come first, because an INFO submessage applies only to the submessages
  // after it.
  message.submessages.push_back(
      Submessage::from_body(submessages::InfoTimestamp::at(common::clock().realtime())));
  message.submessages.push_back(Submessage::from_body(std::move(data), flags));
  return message;
}

pl::InlineQos spdp_farewell_inline_qos(const types::Guid& participant) {
  pl::InlineQos qos;
  pl::InlineQosParameter key_hash;
  key_hash.pid = pid(ParameterId::PID_KEY_HASH);
  // The length is set by hand and must match the bytes assigned below: a GUID is a 12-byte prefix
  // and a 4-byte entity id.
  key_hash.length = 16;
  key_hash.value.assign(participant.to_c_guid());
  qos.parameters.push_back(std::move(key_hash));

  pl::InlineQosParameter status;
  status.pid = pid(ParameterId::PID_STATUS_INFO);
  status.length = 4;
  // The flags go in the last byte, where `says_disposed` looks for them.
  status.value.assign(std::array<std::uint8_t, 4>{
      0, 0, 0, pl::StatusInfo::kDisposed | pl::StatusInfo::kUnregistered});
  qos.parameters.push_back(std::move(status));
  return qos;
}

}  // namespace zorvane::rtps::messages
