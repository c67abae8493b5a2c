/*
 * Checks create_data_message, which writes header, INFO_DST, INFO_TS, one DATA and an optional
 * heartbeat into a buffer the caller provides. The fixture replaces the clock with a fixed one, so
 * the time of changes without a source time is known and whole messages can be compared byte by
 * byte. Some tests pin exact bytes; others parse the message and look at flags and inline QoS. The
 * last test compares the direct writer with a message assembled from submessage records over many
 * kinds of change, so a change to one path must be matched in the other.
 */
#include <chrono>

#include <gtest/gtest.h>

#include "common/clock.hpp"
#include "creation_test_util.hpp"
#include "rtps/messages/creation/data.hpp"
#include "rtps/messages/submessages/heartbeat.hpp"
#include "rtps/messages/submessages/info_destination.hpp"
#include "rtps/messages/submessages/info_timestamp.hpp"

namespace zorvane::rtps::messages::creation {
namespace {

using namespace test_support;
using entities::history::CacheChange;
using entities::history::ChangeKind;
using zorvane::builtin::parameter_list::ContentFilterInfo;

// Sixteen consecutive bytes from `first`: handle_of(0x10) gives 10 to 1f, easy to spot in a key
// hash.
types::InstanceHandle handle_of(std::uint8_t first) {
  types::InstanceHandle handle;
  for (std::size_t i = 0; i < 16; ++i) handle.value[i] = static_cast<std::uint8_t>(first + i);
  handle.is_defined = true;
  return handle;
}

// Holds the fixed clock and the output buffer that the tests share through make.
class DataMessageTest : public ::testing::Test {
 protected:
  // 0x65000000.5 s since the epoch: INFO_TS 00 00 00 65 00 00 00 80.
  common::ManualClock clock_{{},
                             std::chrono::seconds(0x6500'0000) + std::chrono::milliseconds(500)};
  // Declared after clock_, which it is given: members are built in order and destroyed in reverse,
  // so the override ends before the clock does.
  common::ScopedClockOverride fixed_{clock_};
  std::vector<std::uint8_t> buffer_;

  // Returns a copy of buffer_, so a result stays valid when a later call overwrites the buffer.
  // Heartbeat and filter are left out unless a test passes them.
  Bytes make(const CacheChange& change, bool inline_qos,
             const std::optional<PiggybackHeartbeat>& heartbeat = std::nullopt,
             const std::optional<ContentFilterInfo>& filter = std::nullopt) {
    auto made = create_data_message(change, kOwnPrefix, kUserReader, kUserWriter, heartbeat,
                                    inline_qos, filter, buffer_);
    EXPECT_TRUE(made.has_value());
    return buffer_;
  }
};

// The first 48 bytes of a message stamped by the fixed clock: 36 for header and INFO_DST, 12 for
// INFO_TS. The DATA thus has its id at offset 48 and its flags at 49.
const std::string kTimedHex = kToOwnHex + " 09 01 08 00 00 00 00 65 00 00 00 80";

// Flags 0b are little-endian (01), inline QoS (02) and key (08): the payload of a dispose is the
// key, not a sample. The length 0x3c = 60 is 20 fixed bytes, 20 for the key hash, 8 for the
// status, 4 for the end of the list and 8 of payload.
TEST_F(DataMessageTest, DisposeCarriesKeyHashAndStatusInfo) {
  const CacheChange change = change_of(ChangeKind::NotAliveDisposed, {0, 3},
                                       from_hex("00 01 00 00 aa bb cc dd"), handle_of(0x10));
  EXPECT_EQ(make(change, true),
            from_hex(kTimedHex +
                     " 15 0b 3c 00 00 00 10 00 00 00 01 07 00 00 01 02 00 00 00 00 03 00 00 00"
                     " 70 00 10 00 10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f"
                     " 71 00 04 00 00 00 00 01 01 00 00 00"
                     " 00 01 00 00 aa bb cc dd"));
}

// Inline QoS is asked for and the handle is set, so 0x02 is in each case. A payload adds 0x04 for
// the two alive kinds and 0x08 for the others; without a payload neither bit is set. Disposed
// counts 1 in the status and unregistered 2, so both together give 3.
TEST_F(DataMessageTest, FlagsAndStatusByKind) {
  struct Case {
    ChangeKind kind;
    bool payload;
    std::uint8_t flags;
    std::optional<std::uint8_t> status;
  };
  const Case cases[] = {
      {ChangeKind::Alive, true, 0x07, std::nullopt},
      {ChangeKind::AliveFiltered, true, 0x07, std::nullopt},
      {ChangeKind::Alive, false, 0x03, std::nullopt},
      {ChangeKind::NotAliveDisposed, false, 0x03, 1},
      {ChangeKind::NotAliveUnregistered, true, 0x0b, 2},
      {ChangeKind::NotAliveDisposedUnregistered, true, 0x0b, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(debug_string(c.kind)) + (c.payload ? " with payload" : " empty"));
    const CacheChange change = change_of(
        c.kind, {0, 1}, c.payload ? from_hex("00 01 00 00 01 02 03 04") : Bytes{}, handle_of(1));
    const RtpsMessage message = parse(make(change, true));
    ASSERT_EQ(message.submessages.size(), 3u);
    const Submessage& data = message.submessages[2];
    EXPECT_EQ(data.header.flags, c.flags);
    const auto* body = data.get_if<submessages::Data>();
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(body->inline_qos.has_value());
    const auto* status = body->inline_qos->find(0x0071);
    if (c.status) {
      ASSERT_NE(status, nullptr);
      // The status is four bytes with the low one last, whatever the byte order of the message.
      EXPECT_EQ(status->value[3], *c.status);
    } else {
      // Alive kinds leave the parameter out instead of sending a status of zero.
      EXPECT_EQ(status, nullptr);
    }
    EXPECT_EQ(body->serialized_payload.size(), c.payload ? 8u : 0u);
  }
}

TEST_F(DataMessageTest, NoInlineQosWithoutTheFlagOrWithoutParameters) {
  // Alive, nil handle: nothing to put in the list, so no list and no Q.
  const CacheChange plain = change_of(ChangeKind::Alive, {0, 1}, from_hex("00 01 00 00 05"));
  // Flags 05 have no inline QoS bit. The 5 payload bytes are padded to 8, and the number of
  // padding bytes, 3, goes into the fourth byte of the payload's header, so 00 01 00 00 becomes 00
  // 01 00 03.
  EXPECT_EQ(make(plain, true),
            from_hex(kTimedHex +
                     " 15 05 1c 00 00 00 10 00 00 00 01 07 00 00 01 02 00 00 00 00 01 00 00 00"
                     " 00 01 00 03 05 00 00 00"));
  const CacheChange keyed =
      change_of(ChangeKind::NotAliveDisposed, {0, 1}, from_hex("00 01 00 00"), handle_of(1));
  // K without its status info: the flags byte of the DATA (a receiver would drop it).
  EXPECT_EQ(make(keyed, false)[49], 0x09);
}

// The bytes of the handle decide, not is_defined: a handle marked undefined but holding bytes is
// sent, while the all-zero default one is left out.
TEST_F(DataMessageTest, UndefinedHandleWithBytesStillGivesAKeyHash) {
  types::InstanceHandle handle = handle_of(1);
  handle.is_defined = false;
  const RtpsMessage message =
      parse(make(change_of(ChangeKind::Alive, {0, 1}, from_hex("00 01 00 00"), handle), true));
  const auto* body = message.submessages[2].get_if<submessages::Data>();
  ASSERT_NE(body, nullptr);
  ASSERT_TRUE(body->inline_qos.has_value());
  EXPECT_NE(body->inline_qos->find(0x0070), nullptr);
}

TEST_F(DataMessageTest, FilterInfoAndCoherentSetsFollowInOrder) {
  CacheChange change = change_of(ChangeKind::Alive, {0, 9}, from_hex("00 01 00 00"), handle_of(1));
  change.presentation_info.coherent_set = types::SequenceNumber{0, 7};
  // High and low word differ, so a swap of the two would show: the expected value has 1 first,
  // then 2, each little-endian.
  change.presentation_info.group_seq_num = types::SequenceNumber{1, 2};
  change.presentation_info.group_coherent_set = types::SequenceNumber{0, 5};
  ContentFilterInfo filter;
  // The value has just its top bit set and does not fit a positive int32, hence the cast.
  filter.filter_result = {static_cast<std::int32_t>(0x80000000u)};
  filter.filter_signatures = {std::array<std::uint8_t, 16>{}};
  const RtpsMessage message = parse(make(change, true, std::nullopt, filter));
  const auto* body = message.submessages[2].get_if<submessages::Data>();
  ASSERT_NE(body, nullptr);
  ASSERT_TRUE(body->inline_qos.has_value());
  std::vector<std::uint16_t> pids;
  for (const auto& parameter : body->inline_qos->parameters) pids.push_back(parameter.pid);
  // The order is part of the check. 0x0001 ends the list, and the parser keeps it as an entry. No
  // status parameter appears, as the change is alive.
  EXPECT_EQ(pids, (std::vector<std::uint16_t>{0x0070, 0x0055, 0x0056, 0x0064, 0x0063, 0x0001}));
  EXPECT_EQ(span_bytes(body->inline_qos->find(0x0064)->value.view()),
            from_hex("01 00 00 00 02 00 00 00"));
  EXPECT_EQ(span_bytes(body->inline_qos->find(0x0055)->value.view()), filter.to_bytes(false));
}

// 0x10000 / 16 = 4096 signatures of 16 bytes are 65536 bytes, one more than a 16-bit parameter
// length can say. With the filter dropped and no key there is nothing left to list, so the inline
// QoS bit is missing too and the flags are 05.
TEST_F(DataMessageTest, FilterInfoTooLongForAParameterIsLeftOut) {
  ContentFilterInfo filter;
  filter.filter_signatures.resize(0x10000 / 16);
  const CacheChange change = change_of(ChangeKind::Alive, {0, 1}, from_hex("00 01 00 00"));
  const RtpsMessage message = parse(make(change, true, std::nullopt, filter));
  EXPECT_EQ(message.submessages[2].header.flags, 0x05);
}

TEST_F(DataMessageTest, PiggybackHeartbeatFollowsTheData) {
  const CacheChange change = change_of(ChangeKind::Alive, {0, 4}, from_hex("00 01 00 00"));
  const Bytes bytes = make(change, false, PiggybackHeartbeat{3, {0, 1}, {0, 4}, true, false});
  // A heartbeat takes 32 bytes: a 4-byte header and a body of 0x1c = 28. Its flags 03 are
  // little-endian plus final.
  const Bytes tail(bytes.end() - 32, bytes.end());
  EXPECT_EQ(tail, from_hex("07 03 1c 00 00 00 01 07 00 00 01 02 00 00 00 00 01 00 00 00"
                           " 00 00 00 00 04 00 00 00 03 00 00 00"));
}

TEST_F(DataMessageTest, OversizedDataEndsItsMessageWithoutHeartbeat) {
  // A body over 65535 bytes is written with length 0 (to the end of the message): anything
  // behind it would be read as payload.
  const CacheChange change = change_of(ChangeKind::Alive, {0, 4}, Bytes(70000, 1));
  const RtpsMessage message =
      parse(make(change, false, PiggybackHeartbeat{3, {0, 1}, {0, 4}, false, false}));
  // INFO_DST, INFO_TS and DATA: the heartbeat was passed in but is not written.
  ASSERT_EQ(message.submessages.size(), 3u);
  EXPECT_EQ(message.submessages[2].get_if<submessages::Data>()->serialized_payload.size(), 70000u);
}

TEST_F(DataMessageTest, BufferContentIsReplacedAndItsCapacityKept) {
  // Room for far more than the message needs, filled with bytes that would show if any were left
  // over.
  buffer_.assign(4096, 0xee);
  const auto* storage = buffer_.data();
  const CacheChange change = change_of(ChangeKind::Alive, {0, 1}, from_hex("00 01 00 00"));
  const Bytes bytes = make(change, false);
  // 48 bytes up to the DATA, then its 4-byte header, 20 fixed bytes and 4 of payload.
  EXPECT_EQ(bytes.size(), 48u + 28u);
  // The same address means that the buffer was not reallocated, so a caller that reuses one buffer
  // avoids an allocation per message. The check is on buffer_ because make returns a copy.
  EXPECT_EQ(buffer_.data(), storage);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 20), from_hex(messages::test_support::kHeaderHex));
}

// The DATA message written in place gives the bytes of the message record made of the same
// submessages, which the repairs still send: for changes keyed and keyless, of every kind, with
// and without inline QoS, filter result, coherent sets, odd payload lengths and a heartbeat.
TEST_F(DataMessageTest, WrittenInPlaceAsTheRecordWritesIt) {
  struct Case {
    const char* name;
    CacheChange change;
    bool inline_qos;
    std::optional<PiggybackHeartbeat> heartbeat;
    std::optional<ContentFilterInfo> filter;
    // Several readers of one participant share a DATA addressed to no reader in particular.
    types::EntityId reader = kUserReader;
  };
  // Seven payload bytes, so the padding is compared together with the coherent set parameters.
  CacheChange coherent =
      change_of(ChangeKind::Alive, {0, 9}, from_hex("00 01 00 00 01 02 03"), handle_of(7));
  coherent.presentation_info.coherent_set = types::SequenceNumber{0, 7};
  coherent.presentation_info.group_seq_num = types::SequenceNumber{1, 2};
  coherent.presentation_info.group_coherent_set = types::SequenceNumber{0, 5};
  // Every parameter a change carries by itself: the longest inline QoS without a filter value.
  CacheChange every_parameter = change_of(ChangeKind::NotAliveDisposedUnregistered, {0, 10},
                                          from_hex("00 01 00 00 0a"), handle_of(8));
  every_parameter.presentation_info = coherent.presentation_info;
  // The high word of the sequence number is not zero, and the source time must win over the fixed
  // clock.
  CacheChange stamped = change_of(ChangeKind::Alive, {2, 1}, from_hex("00 07 00 00 aa"));
  stamped.source_timestamp = types::RtpsTime{0x1234, 0x5678};
  ContentFilterInfo filter;
  filter.filter_result = {static_cast<std::int32_t>(0x80000000u)};
  filter.filter_signatures = {std::array<std::uint8_t, 16>{1, 2, 3}};
  // Too long for a parameter, so both ways must leave it out and agree on the flags that result.
  ContentFilterInfo too_long;
  too_long.filter_signatures.resize(0x10000 / 16);
  const PiggybackHeartbeat final_heartbeat{3, {0, 1}, {0, 4}, true, false};
  const PiggybackHeartbeat asking{9, {0, 2}, {0, 9}, false, true};
  // Cases that name no reader get kUserReader from the default of the member; one passes an empty
  // id instead.
  const std::vector<Case> cases = {
      {"keyless", change_of(ChangeKind::Alive, {0, 1}, from_hex("00 01 00 00 05")), true,
       std::nullopt, std::nullopt},
      {"keyed", change_of(ChangeKind::Alive, {0, 2}, from_hex("00 01 00 00"), handle_of(1)), true,
       final_heartbeat, std::nullopt},
      {"keyed without inline qos",
       change_of(ChangeKind::Alive, {0, 2}, from_hex("00 01 00 00 01 02"), handle_of(1)), false,
       asking, std::nullopt},
      {"disposed", change_of(ChangeKind::NotAliveDisposed, {0, 3}, {}, handle_of(2)), true, asking,
       std::nullopt},
      {"unregistered",
       change_of(ChangeKind::NotAliveUnregistered, {0, 4}, from_hex("00 01 00 00 aa bb cc dd"),
                 handle_of(3)),
       true, std::nullopt, std::nullopt},
      {"disposed and unregistered",
       change_of(ChangeKind::NotAliveDisposedUnregistered, {0, 5}, from_hex("00 01"), handle_of(4)),
       true, final_heartbeat, std::nullopt},
      {"filtered", change_of(ChangeKind::AliveFiltered, {0, 6}, from_hex("00 01 00 00 09")), true,
       std::nullopt, filter},
      {"filter too long", change_of(ChangeKind::Alive, {0, 6}, from_hex("00 01 00 00")), true,
       std::nullopt, too_long},
      {"coherent sets", coherent, true, asking, filter},
      {"coherent sets without a filter", coherent, true, asking, std::nullopt},
      {"every parameter of the change", every_parameter, true, final_heartbeat, std::nullopt},
      {"source time, foreign encapsulation", stamped, true, final_heartbeat, std::nullopt},
      {"to the readers of a participant",
       change_of(ChangeKind::Alive, {0, 3}, from_hex("00 01 00 00 01 02 03 04"), handle_of(6)),
       true, final_heartbeat, std::nullopt, types::EntityId{}},
      {"oversized", change_of(ChangeKind::Alive, {0, 8}, Bytes(70001, 1), handle_of(5)), true,
       final_heartbeat, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Builds the reference message record by record, in the order the direct writer uses:
    // INFO_DST, INFO_TS, DATA, HEARTBEAT.
    RtpsMessage record;
    record.guid_prefix = c.change.writer_guid.prefix;
    record.submessages.push_back(Submessage::from_body(submessages::InfoDestination{kOwnPrefix}));
    // The fallback repeats the time of the fixture's clock_ and must change with it, or the cases
    // without a source time fail.
    record.submessages.push_back(Submessage::from_body(submessages::InfoTimestamp{
        c.change.source_timestamp.value_or(types::RtpsTime{0x6500'0000, 0x8000'0000})}));
    record.submessages.push_back(
        build_data_submessage(c.change, c.reader, kUserWriter, c.inline_qos, c.filter));
    // A length of 0 here means that the DATA runs to the end of the message, as in the oversized
    // case, so the reference leaves out the heartbeat just as the direct writer does.
    if (c.heartbeat && record.submessages[2].header.octets_to_next_header != 0) {
      const PiggybackHeartbeat& h = *c.heartbeat;
      std::uint8_t flags = h.final ? submessages::kFinalFlag : 0;
      if (h.liveliness) flags |= submessages::kLivelinessFlag;
      // The heartbeat names the same reader as the DATA, so in the case for a whole participant
      // both carry the empty id.
      record.submessages.push_back(
          Submessage::from_body(submessages::Heartbeat{c.reader, kUserWriter, h.first_sn, h.last_sn,
                                                       static_cast<std::uint32_t>(h.count)},
                                flags));
    }
    std::vector<std::uint8_t> expected;
    ASSERT_TRUE(record.write_to_buffer(expected).has_value());
    std::vector<std::uint8_t> direct;
    ASSERT_TRUE(create_data_message(c.change, kOwnPrefix, c.reader, kUserWriter, c.heartbeat,
                                    c.inline_qos, c.filter, direct)
                    .has_value());
    // Compares whole messages, so a difference in padding, lengths, flags or parameter order fails
    // the case named by the trace.
    EXPECT_EQ(direct, expected);
  }
}

}  // namespace
}  // namespace zorvane::rtps::messages::creation
