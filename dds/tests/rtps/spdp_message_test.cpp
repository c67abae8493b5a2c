/*
 * Checks the SPDP message that create_spdp_message builds from a participant record and optional
 * inline QoS: a header, a timestamp submessage, then a DATA submessage. The tests follow it from
 * exact framing bytes through the parameter list to the status info that decides whether a payload
 * is sent at all. A fixed clock makes the timestamp predictable. The oversized list runs in a
 * child process, so that its log output can be captured and compared as well.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "builtin/parameter_list/parameter_id.hpp"
#include "common/child_process.hpp"
#include "common/clock.hpp"
#include "common/log.hpp"
#include "common/log_lines.hpp"
#include "rtps/spdp_test_util.hpp"
#include "rtps/wire/wire_test_util.hpp"

namespace zorvane::rtps::spdp_testing {
namespace {

namespace pl = zorvane::builtin::parameter_list;
using messages::create_spdp_message;
using messages::spdp_farewell_inline_qos;
using messages::test_support::from_hex;
using K = pl::ParameterValueKind;

// 1'700'000'000.5 s after the epoch: seconds 0x6553f100, fraction 0x80000000.
const common::ManualClock kClock({}, std::chrono::nanoseconds(1'700'000'000'500'000'000));

// A failed write gives an empty vector, which the size assertions of the callers then catch.
std::vector<std::uint8_t> written(const RtpsMessage& message) {
  auto bytes = message.write_to_vec();
  return bytes ? *bytes : std::vector<std::uint8_t>{};
}

// The length follows the bytes given, so a status info of the wrong size can be built too.
pl::InlineQos status_qos(std::vector<std::uint8_t> status) {
  pl::InlineQos qos;
  pl::InlineQosParameter p;
  p.pid = pl::pid(pl::ParameterId::PID_STATUS_INFO);
  p.length = static_cast<std::uint16_t>(status.size());
  p.value.assign(status);
  qos.parameters.push_back(p);
  return qos;
}

TEST(SpdpMessage, AnnouncementCarriesTheParticipantListInOrder) {
  // Without the fixed clock the timestamp would change from run to run and the byte comparison
  // could not hold. Its seconds 0x6553f100 appear below as 00 f1 53 65.
  common::ScopedClockOverride clock(kClock);
  SpdpDiscoveredParticipantData record = local_record();
  // Lease and endpoint set of the record are not what goes out.
  record.lease_duration = {5, 0};
  auto message = create_spdp_message(view_of(record), std::nullopt);
  ASSERT_TRUE(message) << message.error().to_string();

  const auto bytes = written(*message);
  // The ## pair marks the DATA length at offsets 34 and 35, which depends on the payload. It adds
  // no bytes to head, so head runs two bytes behind the message from there on, and the second
  // comparison shifts by two.
  const auto head = from_hex(
      "52 54 50 53 02 05 01 f0 01 f0 10 20 30 40 50 60 70 80 90 a0"
      "09 01 08 00 00 f1 53 65 00 00 00 80"
      "15 05 ## ## 00 00 10 00 00 01 00 c7 00 01 00 c2 00 00 00 00 01 00 00 00"
      "00 03 00 00");
  ASSERT_GT(bytes.size(), head.size());
  EXPECT_EQ(std::vector(bytes.begin(), bytes.begin() + 34),
            std::vector(head.begin(), head.begin() + 34));
  EXPECT_EQ(std::vector(bytes.begin() + 36, bytes.begin() + head.size() + 2),
            std::vector(head.begin() + 34, head.end()));
  const Data& data = data_of(*message);
  // Twenty bytes come before the payload: flags and QoS offset 4, the two entity ids 8, the
  // sequence number 8. The payload is rounded up to a multiple of four, which the length has to
  // include.
  EXPECT_EQ(message->submessages[1].header.octets_to_next_header,
            20 + ((data.serialized_payload.size() + 3) & ~std::size_t{3}));
  // The header 20, the timestamp submessage 12 and the DATA submessage's own header 4, plus its
  // length.
  EXPECT_EQ(bytes.size(),
            20 + 12 + 4 + std::size_t{message->submessages[1].header.octets_to_next_header});

  // The indexes used below rest on this order: 0x0032 stands twice, at 7 and 8, so 9 is 0x0031.
  // The sentinel 0x0001 closes the list.
  EXPECT_EQ(parameter_ids(data.serialized_payload),
            (std::vector<std::uint16_t>{0x0015, 0x0016, 0x000f, 0x0050, 0x0002, 0x0058, 0x0062,
                                        0x0032, 0x0032, 0x0031, 0x0001}));
  auto list = pl::parse_pl_cdr_payload(data.serialized_payload.view());
  ASSERT_TRUE(list);
  EXPECT_EQ((*list)[2].value.get<K::DomainId>(), 3u);
  EXPECT_EQ((*list)[3].value.get<K::ParticipantGuid>(), kParticipantGuid);
  // The record was set to 5 s above, yet 100 s go out.
  EXPECT_EQ((*list)[4].value.get<K::ParticipantLeaseDuration>(), (types::RtpsDuration{100, 0}));
  EXPECT_EQ((*list)[5].value.get<K::BuiltinEndpointSet>(), 0x0000fc3fu);
  EXPECT_EQ((*list)[6].value.get<K::EntityName>(), "");
  EXPECT_EQ((*list)[8].value.get<K::Locator>(), udp(6, 7410));
  EXPECT_EQ((*list)[9].value.get<K::Locator>(), udp(5, 7411));

  record.receive_buffer_size = 0x20000;
  message = create_spdp_message(view_of(record), std::nullopt);
  ASSERT_TRUE(message);
  auto ids = parameter_ids(data_of(*message).serialized_payload);
  ASSERT_EQ(ids.size(), 12u);
  // A receive buffer size adds one parameter, placed last before the sentinel.
  EXPECT_EQ(ids[10], 0x8001);
}

TEST(SpdpMessage, StatusInfoDecidesFlagsAndPayload) {
  struct Case {
    const char* what;
    std::optional<pl::InlineQos> qos;
    std::uint8_t flags;
    bool payload;
  };
  // In the flags, 1 is little-endian, 2 inline QoS and 4 a payload, so 0x05 is a payload without
  // QoS and 0x03 QoS without a payload. The disposed bit, 1 in the last of four status bytes,
  // drops the payload. Unregistered alone keeps it, and so does a status of two bytes although it
  // ends in 1.
  const Case cases[] = {
      {"announcement", std::nullopt, 0x05, true},
      {"farewell", spdp_farewell_inline_qos(kParticipantGuid), 0x03, false},
      {"unregistered only", status_qos({0, 0, 0, 2}), 0x07, true},
      {"disposed only", status_qos({0, 0, 0, 1}), 0x03, false},
      {"status info of two bytes", status_qos({0, 1}), 0x07, true},
  };
  for (const Case& c : cases) {
    auto message = create_spdp_message(view_of(local_record()), c.qos);
    ASSERT_TRUE(message) << c.what;
    EXPECT_EQ(message->submessages[1].header.flags, c.flags) << c.what;
    EXPECT_EQ(data_of(*message).serialized_payload.empty(), !c.payload) << c.what;
    EXPECT_EQ(data_of(*message).writer_sn, (types::SequenceNumber{0, 1})) << c.what;
  }
}

TEST(SpdpMessage, FarewellBytes) {
  auto message =
      create_spdp_message(view_of(local_record()), spdp_farewell_inline_qos(kParticipantGuid));
  ASSERT_TRUE(message);
  const auto bytes = written(*message);
  // The last 56 bytes are a 4-byte submessage header and 0x34 = 52 more: 20 fixed, 20 for the key
  // hash, 8 for the status info and 4 for the sentinel.
  ASSERT_EQ(bytes.size(), 20u + 12 + 56);
  // The key hash is the participant GUID itself. The status bytes 00 00 00 03 keep their order
  // although the message is little-endian.
  EXPECT_EQ(std::vector(bytes.begin() + 32, bytes.end()),
            from_hex("15 03 34 00 00 00 10 00 00 01 00 c7 00 01 00 c2 00 00 00 00 01 00 00 00"
                     "70 00 10 00 01 f0 10 20 30 40 50 60 70 80 90 a0 00 00 01 c1"
                     "71 00 04 00 00 00 00 03 01 00 00 00"));
}

TEST(SpdpMessage, ListTooLargeFallsBackToTheFirstSixParameters) {
  zorvane::test_support::TempDir dir;
  // The log type is set for the child alone, and whatever the lambda returns comes back as the
  // report.
  auto r = zorvane::test_support::run_in_child({{"ZORVANE_LOG_TYPE", "console"}}, dir.path(), [] {
    common::init_logging();
    SpdpDiscoveredParticipantData record = local_record();
    // With its length word and terminator the name takes 70005 bytes, padded to 70008, more than a
    // 16-bit parameter length can state.
    record.entity_name.assign(70000, 'n');
    auto message = create_spdp_message(view_of(record), std::nullopt);
    if (!message) return message.error().to_string();
    std::string ids;
    for (auto id : parameter_ids(data_of(*message).serialized_payload)) {
      ids += std::to_string(id) + " ";
    }
    return ids;
  });
  // The ids are decimal: 0x15, 0x16, 0x0f, 0x50, 0x02 and 0x58, then the sentinel. The name and
  // the locators are gone, but the message is still created.
  EXPECT_EQ(r.report, "21 22 15 80 2 88 1 ");
  EXPECT_EQ(zorvane::test_support::log_messages(r.out),
            std::vector<std::string>{"Error creating SPDP serialized data: Parameter 0x0062 "
                                     "exceeds maximum allowed length: 70008 bytes"});
  for (const auto& line : zorvane::test_support::parse_log_text(r.out)) {
    EXPECT_EQ(line.level, "ERROR");
    EXPECT_EQ(line.target, "zorvane::rtps::messages::spdp_message");
  }
}

}  // namespace
}  // namespace zorvane::rtps::spdp_testing
