/*
 * Checks how the record a writer keeps of one matched reader starts out, and how feedback from
 * that reader changes it. The first tests build a proxy through its two factories and compare the
 * starting marks. The others begin with a default-constructed proxy and feed it acknowledgements,
 * counts, requested changes and fragment windows. Time and the writer's last sequence number are
 * passed in as arguments, so these tests need no clock, thread or writer.
 */
#include "rtps/entities/writer/reader_proxy.hpp"

#include <chrono>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "writer_test_util.hpp"

namespace zorvane::rtps::entities::writer {
namespace {

using std::chrono::milliseconds;
using test::qos::DurabilityQosPolicyKind;
using test::qos::ReliabilityQosPolicyKind;
using types::SequenceNumber;

// Passed as the writer's last written number, which is 7: the pair is high word, then low word.
constexpr SequenceNumber kLast{0, 7};

// Expected starting marks for one pair of policies. With kLast = 7, a volatile reader starts with
// irrelevant_up_to at 7 whatever its reliability, and the stronger durabilities start at 0. Only
// the volatile best-effort reader also starts with highest_sent at 7.
struct StartCase {
  ReliabilityQosPolicyKind reliability;
  DurabilityQosPolicyKind durability;
  SequenceNumber highest_sent;
  SequenceNumber irrelevant_up_to;
};

TEST(ReaderProxyStart, MarksFollowDurabilityAndReliability) {
  const StartCase cases[] = {
      {ReliabilityQosPolicyKind::BestEffort, DurabilityQosPolicyKind::Volatile, kLast, kLast},
      {ReliabilityQosPolicyKind::Reliable, DurabilityQosPolicyKind::Volatile,
       types::SEQUENCENUMBER_UNKNOWN, kLast},
      {ReliabilityQosPolicyKind::Reliable, DurabilityQosPolicyKind::TransientLocal,
       types::SEQUENCENUMBER_UNKNOWN, SequenceNumber{0, 0}},
      {ReliabilityQosPolicyKind::BestEffort, DurabilityQosPolicyKind::TransientLocal,
       types::SEQUENCENUMBER_UNKNOWN, SequenceNumber{0, 0}},
      {ReliabilityQosPolicyKind::Reliable, DurabilityQosPolicyKind::Persistent,
       types::SEQUENCENUMBER_UNKNOWN, SequenceNumber{0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.reliability) << "/" << int(c.durability));
    const auto data = test::subscription(3, c.reliability, c.durability);
    const auto proxy = ReaderProxy::for_user_reader(data, {}, {}, kLast);
    EXPECT_EQ(proxy.highest_sent_sn, c.highest_sent);
    EXPECT_EQ(proxy.irrelevant_up_to_sn, c.irrelevant_up_to);
    // Unknown in all five rows, also where the other marks start at 7: skipping old changes must
    // not look like an acknowledgement from the reader.
    EXPECT_EQ(proxy.acked_sn, types::SEQUENCENUMBER_UNKNOWN);
    EXPECT_EQ(proxy.remote_reader_guid, data.endpoint_guid);
    EXPECT_EQ(proxy.reader_entity_id, data.endpoint_guid.entity_id);
    EXPECT_EQ(proxy.is_reliable(), c.reliability == ReliabilityQosPolicyKind::Reliable);
    EXPECT_TRUE(proxy.is_active);
    EXPECT_FALSE(proxy.heartbeat_sent);
    // With no count stored, the first ACKNACK is heard whatever count it carries.
    EXPECT_FALSE(proxy.last_acknack_count.has_value());
  }
}

// The marks differ from those of a reliable user reader: highest_sent starts at 7 even though
// nothing is marked irrelevant, and acked_sn starts at 0 instead of unknown.
TEST(ReaderProxyStart, BuiltinReaderIsReliableFromTheWritersLastChange) {
  const auto proxy = ReaderProxy::for_builtin_reader(test::reader_guid(4), {}, {}, kLast);
  EXPECT_TRUE(proxy.is_reliable());
  EXPECT_EQ(proxy.highest_sent_sn, kLast);
  EXPECT_EQ(proxy.acked_sn, (SequenceNumber{0, 0}));
  EXPECT_EQ(proxy.irrelevant_up_to_sn, (SequenceNumber{0, 0}));
}

// The stored count is recorded at t0 and the received one is offered at t0 + after.
struct CountCase {
  const char* name;
  std::int32_t stored;
  std::int32_t received;
  milliseconds after;
  bool accepted;
};

// A count is heard if it is ahead of the stored one in wrapping 32-bit arithmetic, or if 200 ms
// have passed since the stored one. INT32_MAX to INT32_MIN is a step of 1 and passes; 0 to
// INT32_MIN is a step of 2^31, which reads as negative, and is refused.
TEST(ReaderProxyAckNack, DuplicateCountFilterWithWrap) {
  const CountCase cases[] = {
      {"newer", 5, 6, milliseconds(0), true},
      {"same within interval", 5, 5, milliseconds(199), false},
      {"same at interval", 5, 5, milliseconds(200), true},
      {"older within interval", 5, 4, milliseconds(10), false},
      {"older after interval (restarted reader)", 5, 1, milliseconds(250), true},
      {"wraps past int32 max", INT32_MAX, INT32_MIN, milliseconds(0), true},
      {"wraps past -1", -1, 0, milliseconds(0), true},
      {"far behind is not newer", 0, INT32_MIN, milliseconds(0), false},
  };
  const std::chrono::nanoseconds t0 = std::chrono::seconds(100);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReaderProxy proxy;
    EXPECT_TRUE(proxy.accepts_acknack(c.received, t0)) << "nothing stored: always heard";
    // Base 1 acknowledges no change, so only the count and its time matter here.
    proxy.record_acknack(SequenceNumber{0, 1}, c.stored, t0, kLast);
    EXPECT_EQ(proxy.accepts_acknack(c.received, t0 + c.after), c.accepted);
    // NACK_FRAG counts follow the same rule.
    proxy.record_nack_frag_count(c.stored, t0);
    EXPECT_EQ(proxy.accepts_nack_frag(c.received, t0 + c.after), c.accepted);
  }
}

// The base is the lowest number the reader still lacks, so the mark becomes base - 1: base 5 gives
// 4.
TEST(ReaderProxyAckNack, AcknowledgedMarkOnlyRisesAndStopsAtTheLastWritten) {
  ReaderProxy proxy;
  const std::chrono::nanoseconds now{0};
  proxy.record_acknack(SequenceNumber{0, 5}, 1, now, kLast);
  EXPECT_EQ(proxy.acked_sn, (SequenceNumber{0, 4}));
  // Base 2 would give 1, so the mark stays at 4, yet the count is stored: a late or reordered base
  // does not stop the count filter from moving on.
  proxy.record_acknack(SequenceNumber{0, 2}, 2, now, kLast);
  EXPECT_EQ(proxy.acked_sn, (SequenceNumber{0, 4})) << "never decreases";
  EXPECT_EQ(proxy.last_acknack_count, 2);
  // A reader claiming changes never written cannot make them acknowledged.
  proxy.record_acknack(SequenceNumber{0x7fffffff, 0xffffffff}, 3, now, kLast);
  EXPECT_EQ(proxy.acked_sn, kLast);
}

// Sequence numbers start at 1, so these bases have no valid predecessor; for {INT32_MIN, 0}, the
// lowest 64-bit value, subtracting one would overflow. The mark stays unknown while the count is
// still recorded.
TEST(ReaderProxyAckNack, BaseBelowOneAcknowledgesNothing) {
  for (const SequenceNumber base :
       {SequenceNumber{INT32_MIN, 0}, SequenceNumber{-1, 0}, SequenceNumber{0, 0}}) {
    SCOPED_TRACE(types::debug_string(base));
    ReaderProxy proxy;
    proxy.record_acknack(base, 1, std::chrono::nanoseconds{0}, kLast);
    EXPECT_EQ(proxy.acked_sn, types::SEQUENCENUMBER_UNKNOWN);
    EXPECT_EQ(proxy.last_acknack_count, 1);
  }
}

// Each request states all that the reader lacks now. Merging it with the previous one would keep 1
// and 3 listed after the reader stopped asking for them.
TEST(ReaderProxy, RequestedChangesAreReplaced) {
  ReaderProxy proxy;
  proxy.set_requested_changes({SequenceNumber{0, 1}, SequenceNumber{0, 3}});
  proxy.set_requested_changes({SequenceNumber{0, 2}});
  EXPECT_EQ(proxy.requested_changes, (std::vector<SequenceNumber>{{0, 2}}));
  proxy.set_requested_changes({});
  EXPECT_TRUE(proxy.requested_changes.empty());
}

// The arguments are the change, the first fragment of the window, its length and the missing
// fragments. A request speaks only for its own window, so 10 and 11 survive the second call and
// are dropped by the third, whose window 10..11 lists nothing missing.
TEST(ReaderProxyFragments, WindowIsReplacedAndOutsideKept) {
  ReaderProxy proxy;
  const SequenceNumber sn{0, 9};
  const std::vector<std::uint32_t> first{1, 2, 3, 10, 11};
  proxy.record_fragment_request(sn, 1, 20, first);
  const std::vector<std::uint32_t> second{6};
  proxy.record_fragment_request(sn, 5, 4, second);  // window 5..8 only
  EXPECT_EQ(proxy.requested_fragments.at(sn), (std::set<std::uint32_t>{1, 2, 3, 6, 10, 11}));
  const std::vector<std::uint32_t> none;
  proxy.record_fragment_request(sn, 10, 2, none);
  EXPECT_EQ(proxy.requested_fragments.at(sn), (std::set<std::uint32_t>{1, 2, 3, 6}));
  // A request that lists nothing still creates an entry for its change; otherwise at() would
  // throw.
  proxy.record_fragment_request(SequenceNumber{0, 10}, 1, 1, none);
  EXPECT_TRUE(proxy.requested_fragments.at(SequenceNumber{0, 10}).empty());
}

TEST(ReaderProxyFragments, RemoteWindowLengthDoesNotDriveWork) {
  ReaderProxy proxy;
  const SequenceNumber sn{0, 1};
  const std::vector<std::uint32_t> kept{0xfffffffe, 0xffffffff};
  // 0xfffffff0 + 0x20 exceeds 32 bits and would wrap to 0x10, leaving an end below the start.
  proxy.record_fragment_request(sn, 0xfffffff0, 0x20, kept);
  // The end saturates at 0xffffffff: that number is outside every window.
  EXPECT_EQ(proxy.requested_fragments.at(sn), (std::set<std::uint32_t>{0xfffffffe}));
  // A window of the whole 32-bit range finishes at once and clears what it covers; numbers
  // the set does not hold are ignored.
  const std::vector<std::uint32_t> missing{5, 0xffffffff};
  proxy.record_fragment_request(sn, 1, 0xffffffff, missing);
  EXPECT_EQ(proxy.requested_fragments.at(sn), (std::set<std::uint32_t>{5}));
}

}  // namespace
}  // namespace zorvane::rtps::entities::writer
