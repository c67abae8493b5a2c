/*
 * Compares pack_data_message, which packs a run of changes straight into a byte buffer, with a
 * reference that builds the same message out of submessage records. For each case the test packs
 * the run from its start with both, compares split, heartbeat choice and bytes, then moves on by
 * the number of changes taken until none are left. Both sides share one target and a fixed clock,
 * so a difference in the output comes from the packing itself.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "rtps/entities/history/cache_change.hpp"
#include "rtps/logic/user_send_internal.hpp"
#include "rtps/messages/creation/data.hpp"
#include "rtps/messages/rtps_message.hpp"
#include "rtps/messages/submessages/heartbeat.hpp"
#include "rtps/messages/submessages/info_destination.hpp"
#include "rtps/messages/submessages/info_timestamp.hpp"

namespace zorvane::rtps::logic {
namespace {

namespace sub = messages::submessages;
using entities::history::CacheChange;
using entities::history::ChangeKind;
using messages::creation::PiggybackHeartbeat;

// The two prefixes differ from each other, as do the two entity ids, so an exchange of either pair
// changes the bytes compared.
const PackedTarget kTarget{{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
                           {{0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xab}},
                           {{0, 0, 1}, {0x07}},
                           {{0, 0, 1}, {0x02}}};

// The packed message as the message record makes it: the same choice of how many changes fit,
// each DATA record-built, the whole written by the record's writer.
struct RecordPacked {
  std::vector<std::uint8_t> bytes;
  PackedData packed;
};

RecordPacked record_packed(std::span<const CacheChange* const> changes,
                           std::uint32_t max_message_size,
                           const std::optional<PiggybackHeartbeat>& heartbeat) {
  RecordPacked out;
  // An alias into the result: counting a change here also fills in the split that the test
  // compares.
  std::size_t& taken = out.packed.changes;
  messages::RtpsMessage message;
  message.guid_prefix = kTarget.sender;
  message.submessages.push_back(
      messages::Submessage::from_body(sub::InfoDestination{kTarget.destination}));
  // Already covers the message header and INFO_DST, so the sums below measure the whole datagram.
  std::size_t size = message.wire_size();
  // A HEARTBEAT takes 4 header and 28 body bytes. The room is held back from the second change on,
  // even if the run turns out not to end in this message.
  const std::size_t reserve = heartbeat ? 32 : 0;
  const types::RtpsTime now = types::RtpsTime::now();
  std::optional<types::RtpsTime> stamped;
  bool ends = false;
  for (const CacheChange* change : changes) {
    const types::RtpsTime time = change->source_timestamp.value_or(now);
    messages::Submessage data = messages::creation::build_data_submessage(
        *change, kTarget.reader_id, kTarget.writer_id, true, std::nullopt);
    // An INFO_TS holds for the DATAs after it, so it is needed only when the time changes; it
    // costs 4 + 8 bytes. The empty optional equals no time, so the first DATA is stamped in every
    // message.
    const std::size_t stamp = stamped == time ? 0 : 12;
    const std::size_t data_size = 4 + data.body_wire_size();
    // The first change is taken whatever its size; otherwise one larger than the maximum would
    // never go out and the caller's loop would not advance.
    if (taken > 0 && size + stamp + data_size + reserve > max_message_size) break;
    if (stamp != 0) {
      message.submessages.push_back(messages::Submessage::from_body(sub::InfoTimestamp{time}));
      stamped = time;
    }
    // A length of zero means the submessage runs to the end of the message, so neither another
    // DATA nor a HEARTBEAT may follow it.
    ends = data.header.octets_to_next_header == 0;
    message.submessages.push_back(std::move(data));
    size += stamp + data_size;
    ++taken;
    if (ends) break;
  }
  // Only the message that takes the last change of the run carries the heartbeat.
  if (heartbeat && taken == changes.size() && !ends) {
    std::uint8_t flags = heartbeat->final ? sub::kFinalFlag : 0;
    if (heartbeat->liveliness) flags |= sub::kLivelinessFlag;
    message.submessages.push_back(messages::Submessage::from_body(
        sub::Heartbeat{kTarget.reader_id, kTarget.writer_id, heartbeat->first_sn,
                       heartbeat->last_sn, static_cast<std::uint32_t>(heartbeat->count)},
        flags));
    out.packed.heartbeat = true;
  }
  // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns a
  // value.
  EXPECT_TRUE(message.write_to_buffer(out.bytes).has_value());
  return out;
}

// Key 0 leaves the instance handle undefined, which makes the change keyless.
CacheChange change(ChangeKind kind, std::int64_t sn, std::size_t payload, std::uint8_t key,
                   std::optional<types::RtpsTime> time) {
  CacheChange made;
  made.kind = kind;
  made.writer_guid = {kTarget.sender, kTarget.writer_id};
  made.sequence_number = types::SequenceNumber::from_value(sn);
  if (key != 0) {
    made.instance_handle.value.fill(key);
    made.instance_handle.is_defined = true;
  }
  std::vector<std::uint8_t> bytes(payload, 0x5a);
  // Payloads under four bytes keep the plain filler, as writing these four bytes would overrun
  // them.
  if (payload >= 4) bytes[0] = 0, bytes[1] = 1, bytes[2] = 0, bytes[3] = 0;
  made.data_payload.value = bytes;
  made.source_timestamp = time;
  return made;
}

// A run packed in place gives, message by message, the bytes and the split the record road
// gives: keyed and keyless changes, disposes and unregisters, times repeated or not, a change
// too long for a submessage length, maxima that fit one, a few or all changes, with and
// without a heartbeat.
TEST(UserSendPacking, PackedInPlaceAsTheRecordPacksIt) {
  // Changes without a source timestamp are stamped with the current time, so the clock must stand
  // still for both packings to agree.
  common::ManualClock clock{{}, std::chrono::seconds(0x6500'0000)};
  common::ScopedClockOverride fixed{clock};
  const types::RtpsTime t1{100, 0};
  const types::RtpsTime t2{200, 7};
  const std::vector<CacheChange> mixed = {
      change(ChangeKind::Alive, 1, 64, 0, t1),
      change(ChangeKind::Alive, 2, 63, 3, t1),
      change(ChangeKind::NotAliveDisposed, 3, 0, 3, t2),
      change(ChangeKind::Alive, 4, 101, 4, std::nullopt),
      change(ChangeKind::NotAliveUnregistered, 5, 4, 4, std::nullopt),
      change(ChangeKind::NotAliveDisposedUnregistered, 6, 20, 5, t2),
      change(ChangeKind::Alive, 7, 1, 0, t2),
  };
  // At 65000 this gives three messages: change 1 alone, as change 2 does not fit behind it; change
  // 2 alone, without a heartbeat; then change 3 with the heartbeat.
  const std::vector<CacheChange> oversized = {
      change(ChangeKind::Alive, 1, 64, 0, t1),
      change(ChangeKind::Alive, 2, 70000, 1, t1),
      change(ChangeKind::Alive, 3, 64, 0, t1),
  };
  // More DATAs in one message than a pack keeps beside it without the heap.
  std::vector<CacheChange> long_run;
  // Every fourth change has the other time, so stamps fall at 1, 4, 5, 8, 9 and so on: 20 for the
  // 40 changes in one message.
  for (std::int64_t sn = 1; sn <= 40; ++sn) {
    long_run.push_back(change(ChangeKind::Alive, sn, 8 + static_cast<std::size_t>(sn % 5),
                              static_cast<std::uint8_t>(sn % 3), sn % 4 == 0 ? t2 : t1));
  }
  struct Case {
    const char* name;
    const std::vector<CacheChange>* changes;
    std::uint32_t max_message_size;
    std::optional<PiggybackHeartbeat> heartbeat;
  };
  const PiggybackHeartbeat final_heartbeat{4, {0, 1}, {0, 7}, true, false};
  const PiggybackHeartbeat asking{5, {0, 1}, {0, 7}, false, true};
  const std::vector<Case> cases = {
      {"all fit", &mixed, 65000, final_heartbeat},
      {"all fit, no heartbeat", &mixed, 65000, std::nullopt},
      {"a few per message", &mixed, 300, asking},
      {"one per message", &mixed, 100, final_heartbeat},
      {"oversized change", &oversized, 65000, final_heartbeat},
      {"a long run in one message", &long_run, 65000, final_heartbeat},
      {"a long run split", &long_run, 1500, asking},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<const CacheChange*> run;
    for (const CacheChange& each : *c.changes) run.push_back(&each);
    // Reused for all messages of a case, so bytes left over from a longer earlier message would
    // show up in the comparison.
    std::vector<std::uint8_t> buffer;
    std::size_t messages = 0;
    for (std::size_t from = 0; from < run.size(); ++messages) {
      const std::span<const CacheChange* const> rest = std::span(run).subspan(from);
      const RecordPacked expected = record_packed(rest, c.max_message_size, c.heartbeat);
      auto packed = pack_data_message(rest, kTarget, c.max_message_size, c.heartbeat, buffer);
      ASSERT_TRUE(packed.has_value());
      // Fatal because the next round starts where this split ends; as the expected count is at
      // least 1, passing it also guarantees that the loop ends.
      ASSERT_EQ(packed->changes, expected.packed.changes);
      EXPECT_EQ(packed->heartbeat, expected.packed.heartbeat);
      EXPECT_EQ(buffer, expected.bytes) << "message " << messages;
      from += packed->changes;
    }
    EXPECT_GE(messages, 1u);
  }
}

}  // namespace
}  // namespace zorvane::rtps::logic
