// Reads arbitrary bytes as received SPDP participant data: as a whole RTPS message, as the
// payload of a DATA from the SPDP announcer, and with the legacy layout alone. Checks that a
// record always comes out, that its receive buffer size stays within bounds, and that what a
// record announces reads back unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "rtps/builtin/data/legacy_participant_data.hpp"
#include "rtps/builtin/data/spdp_discovered_participant_data.hpp"
#include "rtps/messages/message_receiver.hpp"
#include "rtps/messages/spdp_message.hpp"

namespace {

using namespace zorvane::rtps;
namespace types = zorvane::types;
using builtin::data::SpdpDiscoveredParticipantData;
using messages::RtpsMessage;

void check(bool condition) {
  if (!condition) std::abort();
}

constexpr std::uint32_t kDomain = 7;
const types::GuidPrefix kOwn{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
const zorvane::common::SocketAddress kSender =
    zorvane::common::SocketAddressV4{{127, 0, 0, 1}, 7400};

// Announcing a received record and reading that back keeps every announced field.
void check_announced_again(const SpdpDiscoveredParticipantData& data) {
  auto shared = std::make_shared<const SpdpDiscoveredParticipantData>(data);
  auto message = messages::create_spdp_message({data.guid, data.domain_id, shared}, std::nullopt);
  check(message.has_value());
  auto again = SpdpDiscoveredParticipantData::from_message(&*message, kDomain + 1);
  check(again.has_value());
  const SpdpDiscoveredParticipantData& read = again->data;
  check(read.domain_id == data.domain_id && read.guid == data.guid);
  check(read.vendor_id == data.vendor_id && read.entity_name == data.entity_name);
  check(read.metatraffic_unicast_locator_list == data.metatraffic_unicast_locator_list);
  check(read.default_unicast_locator_list == data.default_unicast_locator_list);
  // The list reader trusts the size by the list's first vendor id, the record keeps the last.
  if (data.vendor_id == types::kVendorId) {
    check(read.receive_buffer_size == data.receive_buffer_size);
  }
}

void check_record(const std::optional<builtin::data::SpdpReceived>& received,
                  const RtpsMessage& message, std::size_t input_size) {
  check(received.has_value());
  const SpdpDiscoveredParticipantData& data = received->data;
  check(data.guid_prefix == message.guid_prefix);
  if (data.receive_buffer_size) {
    check(*data.receive_buffer_size > builtin::data::kMinAnnouncedReceiveBufferSize);
    check(*data.receive_buffer_size <= builtin::data::kMaxReceiveBufferSize);
  }
  const std::size_t locators = data.metatraffic_unicast_locator_list.size() +
                               data.metatraffic_multicast_locator_list.size() +
                               data.default_unicast_locator_list.size() +
                               data.default_multicast_locator_list.size();
  check(locators * types::kLocatorWireSize <= input_size);
  if (input_size < 0x8000) check_announced_again(data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const zorvane::serialize::SharedBytes input(std::vector<std::uint8_t>(data, data + size));

  messages::MessageReceiver receiver(kOwn, kSender);
  if (auto parsed = messages::parse_rtps_message(receiver, input)) {
    check_record(SpdpDiscoveredParticipantData::from_message(parsed->get(), kDomain), **parsed,
                 size);
  }

  messages::submessages::Data spdp;
  spdp.reader_id = builtin::data::kSpdpReaderId;
  spdp.writer_id = builtin::data::kSpdpWriterId;
  spdp.writer_sn = {0, 1};
  spdp.serialized_payload = input;
  RtpsMessage message;
  message.guid_prefix = kOwn;
  message.submessages.push_back(
      messages::Submessage::from_body(std::move(spdp), messages::submessages::kDataFlag));
  check_record(SpdpDiscoveredParticipantData::from_message(&message, kDomain), message, size);

  if (auto legacy = builtin::data::parse_legacy_participant_data(input.view())) {
    std::size_t bytes = 4;
    for (const auto& parameter : legacy->view()) bytes += 4 + parameter.value.size();
    check(bytes <= size);
  }
  return 0;
}
