/*
 * Checks how a receiver turns an SPDP message into a participant record. It starts from assumed
 * values, lets the DATA submessages of the SPDP writer overwrite them in order, and hands over
 * inline QoS beside the record. Some tests send a built message over the wire form, others
 * assemble submessages by hand to reach cases a normal announcement does not produce. The last
 * part covers the older parameter layout, first by itself and then as the fallback for a payload
 * the list reader refuses.
 */
#include <gtest/gtest.h>

#include <string>

#include "builtin/parameter_list/parameter_id.hpp"
#include "builtin/parameter_list/spdp_parameter_list.hpp"
#include "common/child_process.hpp"
#include "common/log.hpp"
#include "common/log_lines.hpp"
#include "rtps/builtin/data/legacy_participant_data.hpp"
#include "rtps/spdp_test_util.hpp"
#include "rtps/wire/wire_test_util.hpp"

namespace zorvane::rtps::spdp_testing {
namespace {

namespace pl = zorvane::builtin::parameter_list;
using builtin::data::kAssumedRemoteBuiltinEndpoints;
using builtin::data::parse_legacy_participant_data;
using messages::create_spdp_message;
using messages::spdp_farewell_inline_qos;
using messages::Submessage;
using messages::test_support::from_hex;
using serialize::SharedBytes;

// Differs from the domains 3 and 4 that the senders announce, so a test can tell an assumed domain
// from a received one.
constexpr std::uint32_t kReceiverDomain = 9;
constexpr types::EntityId kSedpWriter{{0, 0, 3}, {0xc2}};

// What a receiver knows before any payload: its own domain, the sender's prefix.
SpdpDiscoveredParticipantData assumed() {
  return SpdpDiscoveredParticipantData(kReceiverDomain, kPrefix, kAssumedRemoteBuiltinEndpoints);
}

// Builds DATA by hand, so the writer, payload and QoS can be combined freely, even in ways
// create_spdp_message would not.
Submessage data_from(types::EntityId writer, std::vector<std::uint8_t> payload,
                     std::optional<pl::InlineQos> qos = std::nullopt) {
  Data data;
  data.reader_id = {};  // nobody checks it
  data.writer_id = writer;
  data.writer_sn = {0, 1};
  data.inline_qos = std::move(qos);
  data.serialized_payload = SharedBytes(std::move(payload));
  return Submessage::from_body(std::move(data), messages::submessages::kDataFlag);
}

// The vendor is a parameter because the receive buffer size is accepted or dropped by the vendor
// in the message header.
RtpsMessage message_of(std::initializer_list<Submessage> submessages,
                       types::VendorId vendor = types::kVendorId) {
  RtpsMessage message;
  message.vendor_id = vendor;
  message.guid_prefix = kPrefix;
  for (const auto& s : submessages) message.submessages.push_back(s);
  return message;
}

std::vector<std::uint8_t> payload_of(std::vector<pl::Parameter> parameters) {
  auto bytes = pl::serialize_parameters(std::move(parameters), true);
  return bytes ? *bytes : std::vector<std::uint8_t>{};
}

pl::Parameter entity_name(std::string name) {
  return {pl::pid(pl::ParameterId::PID_ENTITY_NAME),
          pl::ParameterValue::make<pl::ParameterValueKind::EntityName>(std::move(name))};
}

// Reads the assembled message directly, without the trip through bytes that over_the_wire makes.
std::optional<builtin::data::SpdpReceived> read(const RtpsMessage& message) {
  return SpdpDiscoveredParticipantData::from_message(&message, kReceiverDomain);
}

TEST(SpdpFromMessage, ReadsBackWhatTheAnnouncementWrote) {
  // Domain 3 has to win over the receiver's 9, which shows that the announced domain replaces the
  // assumed one.
  SpdpDiscoveredParticipantData record = local_record(3);
  record.entity_name = "node-1";
  record.receive_buffer_size = 0x20000;
  auto message = create_spdp_message(view_of(record), std::nullopt);
  ASSERT_TRUE(message);
  auto parsed = over_the_wire(*message);
  ASSERT_NE(parsed, nullptr);

  auto received = SpdpDiscoveredParticipantData::from_message(parsed.get(), kReceiverDomain);
  ASSERT_TRUE(received);
  SpdpDiscoveredParticipantData expected = record;
  // The wire always says 100 s and the announced set, whatever the record holds.
  expected.available_builtin_endpoints = 0x0000fc3f;
  EXPECT_EQ(received->data, expected);
  // An announcement carries no inline QoS, and that absence is how a caller tells it from a
  // farewell.
  EXPECT_FALSE(received->inline_qos);
}

TEST(SpdpFromMessage, FarewellGivesItsInlineQosAndNoData) {
  auto message =
      create_spdp_message(view_of(local_record(3)), spdp_farewell_inline_qos(kParticipantGuid));
  ASSERT_TRUE(message);
  auto parsed = over_the_wire(*message);
  ASSERT_NE(parsed, nullptr);

  auto received = SpdpDiscoveredParticipantData::from_message(parsed.get(), kReceiverDomain);
  ASSERT_TRUE(received);
  // A farewell has no payload, so nothing overwrites the assumed values. The result is still
  // present, and a caller has to look at the inline QoS before treating the record as news about
  // the sender.
  EXPECT_EQ(received->data, assumed());
  ASSERT_TRUE(received->inline_qos);
  const auto* key = received->inline_qos->find(pl::pid(pl::ParameterId::PID_KEY_HASH));
  const auto* status = received->inline_qos->find(pl::pid(pl::ParameterId::PID_STATUS_INFO));
  // Both lookups return pointers that are dereferenced below, so the test stops here if either
  // parameter is missing.
  ASSERT_TRUE(key && status);
  EXPECT_EQ(std::vector(key->value.view().begin(), key->value.view().end()),
            from_hex("01 f0 10 20 30 40 50 60 70 80 90 a0 00 00 01 c1"));
  EXPECT_EQ(std::vector(status->value.view().begin(), status->value.view().end()),
            from_hex("00 00 00 03"));
}

TEST(SpdpFromMessage, MissingParametersKeepTheAssumedValues) {
  // Only the GUID: lease, endpoint set and domain stay at what the receiver assumes.
  const pl::Parameter guid{
      pl::pid(pl::ParameterId::PID_PARTICIPANT_GUID),
      pl::ParameterValue::make<pl::ParameterValueKind::ParticipantGuid>(kParticipantGuid)};
  auto only_guid = read(message_of({data_from(builtin::data::kSpdpWriterId, payload_of({guid}))}));
  ASSERT_TRUE(only_guid);
  EXPECT_EQ(only_guid->data, assumed());
  // Spelled out as numbers as well, because the comparison with assumed() would follow a change of
  // the defaults without failing.
  EXPECT_EQ(only_guid->data.lease_duration, (infrastructure::Duration{100, 0}));
  EXPECT_EQ(only_guid->data.available_builtin_endpoints, 0xf000u);
  EXPECT_EQ(only_guid->data.domain_id, kReceiverDomain);

  // A message without any DATA from the SPDP announcer still gives the assumed record.
  auto announcement = create_spdp_message(view_of(local_record(3)), std::nullopt);
  ASSERT_TRUE(announcement);
  // The payload is a complete announcement for domain 3 and only the writer id differs. If the
  // writer were not checked, the record would change and the comparison fail.
  auto other_writer = read(message_of(
      {data_from(kSedpWriter, std::vector(data_of(*announcement).serialized_payload.begin(),
                                          data_of(*announcement).serialized_payload.end()))}));
  ASSERT_TRUE(other_writer);
  EXPECT_EQ(other_writer->data, assumed());
  EXPECT_FALSE(other_writer->inline_qos);

  // No message at all gives no result, unlike a message without SPDP data, which gives the assumed
  // record.
  EXPECT_FALSE(SpdpDiscoveredParticipantData::from_message(nullptr, kReceiverDomain));
}

TEST(SpdpFromMessage, EverySpdpDataAppliesInOrderAndTheLastGivesTheInlineQos) {
  auto first = create_spdp_message(view_of(local_record(3)), std::nullopt);
  ASSERT_TRUE(first);
  const SharedBytes& full = data_of(*first).serialized_payload;
  // The first payload sets domain and locators and comes with farewell QoS; the last one sets just
  // the name. Fields the last payload lacks keep what the first one set, but the inline QoS is
  // replaced as a whole, so it ends up absent.
  auto received = read(message_of({
      data_from(builtin::data::kSpdpWriterId, std::vector(full.begin(), full.end()),
                spdp_farewell_inline_qos(kParticipantGuid)),
      data_from(kSedpWriter, payload_of({entity_name("not a participant")})),
      data_from(builtin::data::kSpdpWriterId, payload_of({entity_name("second")})),
  }));
  ASSERT_TRUE(received);
  EXPECT_EQ(received->data.entity_name, "second");
  EXPECT_EQ(received->data.domain_id, 3u);
  EXPECT_EQ(received->data.metatraffic_unicast_locator_list,
            local_record().metatraffic_unicast_locator_list);
  EXPECT_FALSE(received->inline_qos);
}

TEST(SpdpFromMessage, BigEndianPayload) {
  // The last argument selects big-endian. The reader is told nothing about it and has to find the
  // byte order in the payload's own header.
  auto big =
      pl::serialize_minimal_spdp_parameter_list(4, kParticipantGuid, types::kVendorId, false);
  ASSERT_TRUE(big);
  auto received = read(message_of({data_from(builtin::data::kSpdpWriterId, *big)}));
  ASSERT_TRUE(received);
  EXPECT_EQ(received->data.domain_id, 4u);
  EXPECT_EQ(received->data.guid, kParticipantGuid);
  EXPECT_EQ(received->data.available_builtin_endpoints, 0x0000fc3fu);
}

TEST(SpdpFromMessage, ReceiveBufferSizeFromOwnVendorAboveTheMinimumClamped) {
  struct Case {
    const char* what;
    types::VendorId header_vendor;
    std::uint32_t announced;
    std::optional<std::uint32_t> kept;
  };
  const types::VendorId other{0x01, 0x0f};
  // 0x1ffff is dropped while 0x20000, one more, is kept. At the other end 16u << 20, or 16777216,
  // is kept as it is, and 0xffffffff is cut down to it.
  const Case cases[] = {
      {"own vendor", types::kVendorId, 0x20000, 0x20000},
      {"at the minimum", types::kVendorId, 0x1ffff, std::nullopt},
      {"another vendor", other, 0x20000, std::nullopt},
      {"at the maximum", types::kVendorId, 16u << 20, 16u << 20},
      {"above the maximum", types::kVendorId, 0xffffffff, 16u << 20},
  };
  for (const Case& c : cases) {
    // The vendor inside the payload is the same in each case, so the row with another vendor shows
    // that the one in the message header decides.
    auto payload = pl::serialize_spdp_parameter_list(3, kParticipantGuid, types::kVendorId, "", {},
                                                     {}, c.announced);
    ASSERT_TRUE(payload) << c.what;
    auto received =
        read(message_of({data_from(builtin::data::kSpdpWriterId, *payload)}, c.header_vendor));
    ASSERT_TRUE(received) << c.what;
    EXPECT_EQ(received->data.receive_buffer_size, c.kept) << c.what;
  }
}

TEST(LegacyParticipantData, Layout) {
  struct Case {
    const char* what;
    const char* payload;
    const char* error;  // null: read
  };
  // A payload starts with four bytes, a kind and two that may hold anything, as the ff ff shows.
  // Then come id, length and value until the sentinel. The kind is read as a little-endian number:
  // 03 00 is 3, for little-endian lists, 02 00 is 2, for big-endian ones, and 00 03 is refused as
  // 0x300. A length of 00 80 is 32768, more than what is left, and is not taken as negative.
  const Case cases[] = {
      {"little-endian", "03 00 ff ff 32 00 02 00 aa bb 01 00 00 00", nullptr},
      {"big-endian", "02 00 00 00 00 32 00 02 aa bb 00 01 00 00", nullptr},
      {"three bytes", "03 00 00", "Buffer too short for participant data"},
      {"two bytes", "03 00", "Buffer too short for participant data"},
      {"other kind", "00 03 00 00 01 00 00 00", "Invalid encapsulation kind: 0x300"},
      {"no sentinel", "03 00 00 00 32 00 02 00 aa bb",
       "Failed to deserialize parameter list: Insufficient data for operation"},
      {"cut value", "03 00 00 00 32 00 08 00 aa bb",
       "Failed to deserialize parameter list: Insufficient data for operation"},
      {"length with bit 15 set", "03 00 00 00 32 00 00 80 aa bb 01 00 00 00",
       "Failed to deserialize parameter list: Insufficient data for operation"},
  };
  for (const Case& c : cases) {
    auto list = parse_legacy_participant_data(from_hex(c.payload));
    if (c.error == nullptr) {
      ASSERT_TRUE(list) << c.what << ": " << list.error().message();
      ASSERT_EQ(list->size(), 1u) << c.what;
      EXPECT_EQ(list->view()[0].parameter_id, 0x0032) << c.what;
      EXPECT_EQ(list->view()[0].value.size(), 2u) << c.what;
    } else {
      ASSERT_FALSE(list) << c.what;
      // Every refusal has the same code, so the message is what tells the cases apart.
      EXPECT_EQ(list.error().code(), RtpsErrorCode::DeserializationError) << c.what;
      EXPECT_EQ(list.error().message(), c.error) << c.what;
    }
  }
}

// The list reader refuses only payloads above 50 MiB; such a one is read with the legacy
// layout, which keeps only its metatraffic unicast locators.
TEST(SpdpFromMessage, RefusedPayloadFallsBackToTheLegacyLayout) {
  zorvane::test_support::TempDir dir;
  auto r = zorvane::test_support::run_in_child({{"ZORVANE_LOG_TYPE", "console"}}, dir.path(), [] {
    common::init_logging();
    // Big-endian list, locators little-endian: kind 1, port 7410, 192.168.1.5.
    const auto locator =
        from_hex("01 00 00 00 f2 1c 00 00 00 00 00 00 00 00 00 00 00 00 00 00 c0 a8 01 05");
    // The list header is big-endian: id 0x0032, length 0x18 = 24, which is kind 4, port 4 and
    // address 16.
    std::vector<std::uint8_t> payload = from_hex("02 00 00 00 00 32 00 18");
    payload.insert(payload.end(), locator.begin(), locator.end());
    // Three bytes are too few for a locator, so this entry is logged and skipped and reading goes
    // on. The next id follows at once, without padding to four. It is 0x0031, whose locator is
    // well formed but not kept.
    for (auto b : from_hex("00 32 00 03 aa bb cc 00 31 00 18")) payload.push_back(b);
    payload.insert(payload.end(), locator.begin(), locator.end());
    // Announces domain 7 and ends the list. The expected record stays at domain 9, since the older
    // layout does not take the domain over.
    for (auto b : from_hex("00 0f 00 04 00 00 00 07 00 01 00 00")) payload.push_back(b);
    // One byte above 50 MiB, which is 0x3200000. The added zeros lie behind the sentinel and are
    // not read as parameters.
    payload.resize(0x3200001);
    auto received = read(message_of({data_from(builtin::data::kSpdpWriterId, std::move(payload))}));
    SpdpDiscoveredParticipantData expected = assumed();
    expected.metatraffic_unicast_locator_list = {udp(5, 7410)};
    // The comparison is made in the child and its verdict returned as text.
    return std::string(received && received->data == expected ? "legacy" : "other");
  });
  EXPECT_EQ(r.report, "legacy");
  // In order: the refusal, the switch to the older layout, then the three-byte locator.
  EXPECT_EQ(zorvane::test_support::log_messages(r.out),
            (std::vector<std::string>{
                "Failed to parse discovery data with pl_cdr: Input data too large: maximum 50MB "
                "allowed",
                "Falling back to legacy parser",
                "Failed to deserialize metatraffic unicast locator: Insufficient data for "
                "operation"}));
  for (const auto& line : zorvane::test_support::parse_log_text(r.out)) {
    EXPECT_EQ(line.target, "zorvane::rtps::messages::message_receiver");
  }

  auto bad = zorvane::test_support::run_in_child({{"ZORVANE_LOG_TYPE", "console"}}, dir.path(), [] {
    common::init_logging();
    std::vector<std::uint8_t> payload(0x3200001, 0);
    payload[0] = 0x00;
    // The kind reads as 0x100, which the older layout does not accept either. With both readers
    // refusing, the record keeps its assumed values and a result is still returned.
    payload[1] = 0x01;
    auto received = read(message_of({data_from(builtin::data::kSpdpWriterId, std::move(payload))}));
    return std::string(received && received->data == assumed() ? "unchanged" : "changed");
  });
  EXPECT_EQ(bad.report, "unchanged");
  auto messages = zorvane::test_support::log_messages(bad.out);
  // Stops the test before messages[2] is read if fewer lines were logged, and prints the child's
  // output.
  ASSERT_EQ(messages.size(), 3u) << bad.out;
  EXPECT_EQ(messages[2],
            "Failed to deserialize submessage participant data: Invalid encapsulation kind: 0x100");
}

}  // namespace
}  // namespace zorvane::rtps::spdp_testing
