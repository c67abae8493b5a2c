/*
 * Checks how a stateful writer turns ACKNACKs from its readers into answers about what has been
 * acknowledged. Changes go into the writer's history, readers are matched as proxies, and
 * process_acknack updates a proxy's mark and requests. From those marks come the direct queries,
 * the blocking wait and the callback that reports how far changes may be let go. Reliable readers
 * count by what they acknowledged, best-effort ones only in the callback and by what they were
 * sent. No send pass runs here, so tests set highest_sent_sn by hand where it matters.
 */
#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/clock.hpp"
#include "rtps/entities/writer/stateful_writer_internal.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "writer_test_util.hpp"

namespace zorvane::rtps::entities::writer {
namespace {

using infrastructure::Duration;
using test::qos::ReliabilityQosPolicyKind;
using types::SequenceNumber;

// Writes a change through the writer's history (which has no participant: it only stores).
SequenceNumber write(StatefulWriter& writer) {
  // The writer assigns the number when it creates the change. The tests count on a new writer
  // numbering its changes 1, 2, 3 and so on.
  auto change = std::make_shared<const history::CacheChange>(
      writer.new_change(history::ChangeKind::Alive, {}, {}, std::nullopt));
  const auto sn = change->sequence_number;
  // The history lock is a temporary that ends with this statement, so it is free again before the
  // caller asks the writer anything.
  EXPECT_TRUE(writer.writer_cache()->lock()->add_change(change, writer).has_value());
  return sn;
}

TEST(StatefulWriterAcknowledgement, BestEffortReadersAreIgnored) {
  auto writer = test::make_writer();
  EXPECT_TRUE(writer->is_acked_by_all(SequenceNumber{0, 5})) << "no reader";
  EXPECT_TRUE(writer->all_changes_acked()) << "empty cache";
  write(*writer);
  writer->matched_reader_add(test::user_proxy(*writer, 1, ReliabilityQosPolicyKind::BestEffort));
  EXPECT_TRUE(writer->is_acked_by_all(SequenceNumber{0, 1}));
  EXPECT_TRUE(writer->all_changes_acked());
  // A zero timeout turns the wait into a plain query of the present state.
  EXPECT_TRUE(writer->wait_for_acknowledgments(Duration{0, 0}));

  // This reader is reliable and has acknowledged nothing, so it alone turns both answers to false
  // for change 1.
  writer->matched_reader_add(test::user_proxy(*writer, 2));
  EXPECT_FALSE(writer->is_acked_by_all(SequenceNumber{0, 1}));
  EXPECT_FALSE(writer->all_changes_acked());
}

TEST(StatefulWriterAcknowledgement, NothingWrittenIsAcknowledged) {
  auto writer = test::make_writer();
  // A reliable reader that never answered does not block the wait, since no change is owed to it.
  writer->matched_reader_add(test::user_proxy(*writer, 1));
  EXPECT_TRUE(writer->wait_for_acknowledgments(Duration{0, 0}));
}

TEST(StatefulWriterAcknowledgement, ShortTimeoutsWithAnUnacknowledgedChange) {
  auto writer = test::make_writer();
  writer->matched_reader_add(test::user_proxy(*writer, 1));
  write(*writer);
  EXPECT_FALSE(writer->wait_for_acknowledgments(Duration{0, 0}));
  // A negative timeout must end like a zero one; taken as a very long wait, it would hang the
  // test.
  EXPECT_FALSE(writer->wait_for_acknowledgments(Duration{-1, 0}));
  EXPECT_FALSE(writer->wait_for_acknowledgments(Duration{0, 1'000'000}));
  EXPECT_FALSE(writer->wait_for_acknowledgments(Duration{0, 20'000'000}));
}

TEST(StatefulWriterAcknowledgement, BoundedWaitEndsOnceAcknowledged) {
  auto writer = test::make_writer();
  writer->matched_reader_add(test::user_proxy(*writer, 1));
  const auto last = write(*writer);
  // The waiting thread must be blocked while another delivers the ACKNACK, so the wait has to let
  // process_acknack through. The lambda uses the writer by reference, which is why the thread is
  // joined before the test ends.
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The base is one past the last change: with last = 1 it is 2, which acknowledges everything
    // up to 1.
    EXPECT_EQ(writer->process_acknack(test::reader_guid(1), test::ack_below(last + 1), 1),
              AckNackOutcome::Accepted);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(writer->wait_for_acknowledgments(Duration{30, 0}));
  // Well under the 30 second timeout, so the wait was ended by the acknowledgement and not by
  // running out, with room for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  reader.join();
  EXPECT_EQ(writer->matched_reader_lookup(test::reader_guid(1))->acked_sn, last);
}

TEST(StatefulWriterAcknowledgement, InfiniteWaitEndsOnceAcknowledged) {
  auto writer = test::make_writer();
  writer->matched_reader_add(test::user_proxy(*writer, 1));
  const auto last = write(*writer);
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    writer->process_acknack(test::reader_guid(1), test::ack_below(last + 1), 1);
  });
  // No timeout rescues this call: if the acknowledgement failed to wake it, the test would hang.
  EXPECT_TRUE(writer->wait_for_acknowledgments(infrastructure::kDurationInfinite));
  reader.join();
}

TEST(StatefulWriterAckNack, RepeatedCountsAreFilteredFor200Milliseconds) {
  // Time moves only through advance(), which makes the boundary between 199 and 200 ms exact.
  common::ManualClock clock(std::chrono::seconds(10));
  common::ScopedClockOverride use(clock);
  auto writer = test::make_writer();
  writer->matched_reader_add(test::user_proxy(*writer, 1));
  write(*writer);
  write(*writer);
  const auto reader = test::reader_guid(1);

  EXPECT_EQ(writer->process_acknack(test::reader_guid(9), test::ack_below({0, 2}), 1),
            AckNackOutcome::UnknownReader);
  // The largest unsigned count is -1 when read as signed, so the step to 0 further down tests the
  // wrap.
  EXPECT_EQ(writer->process_acknack(reader, test::ack_below({0, 2}), 0xffffffff),
            AckNackOutcome::Accepted);
  EXPECT_EQ(writer->matched_reader_lookup(reader)->acked_sn, (SequenceNumber{0, 1}));
  clock.advance(std::chrono::milliseconds(199));
  // The whole message is dropped, not just its count: it acknowledges change 2, yet the mark stays
  // at 1.
  EXPECT_EQ(writer->process_acknack(reader, test::ack_below({0, 3}), 0xffffffff),
            AckNackOutcome::Ignored);
  EXPECT_EQ(writer->matched_reader_lookup(reader)->acked_sn, (SequenceNumber{0, 1}));
  // 0xffffffff to 0 is one step forward.
  EXPECT_EQ(writer->process_acknack(reader, test::ack_below({0, 3}), 0), AckNackOutcome::Accepted);
  EXPECT_EQ(writer->matched_reader_lookup(reader)->acked_sn, (SequenceNumber{0, 2}));
  EXPECT_EQ(writer->process_acknack(reader, test::ack_below({0, 3}), 0), AckNackOutcome::Ignored);
  // The interval runs from when count 0 was accepted, so a reader that repeats itself is heard
  // again after 200 ms even with an unchanged count.
  clock.advance(std::chrono::milliseconds(200));
  EXPECT_EQ(writer->process_acknack(reader, test::ack_below({0, 3}), 0), AckNackOutcome::Accepted);
}

// The numbers a set asks for: members below num_bits only (never past the eight words), in
// increasing order, none beyond the last written.
TEST(StatefulWriterAckNack, RequestsAreTheSetMembersUpToTheLastWritten) {
  // Bits count from the most significant one: bit i of word w stands for base + 32 * w + i. In the
  // first row 0xF0000000 sets bits 0 to 3, num_bits = 3 drops the last, and base 2 gives 2, 3, 4.
  // In the second, base 1 turns the three set bits into 1, 32 and 33, of which only 1 has been
  // written.
  struct Case {
    std::int64_t base;
    std::uint32_t num_bits;
    std::array<std::uint32_t, 2> words;
    std::vector<std::int64_t> requested;
  };
  const Case cases[] = {
      {2, 3, {0xF0000000, 0}, {2, 3, 4}},      // a set bit past num_bits
      {1, 40, {0x80000001, 0x80000000}, {1}},  // 32 and 33 not written yet
      {3, 64, {0, 0x40000000}, {}},            // only a number not written yet
      {4, 300, {0xC0000000, 0}, {4, 5}},       // a malformed count stops at the words
      {1, 32, {0x50000000, 0}, {2, 4}},        // sparse
      {2, 0, {0x80000000, 0}, {}},             // no bits
  };
  auto writer = test::make_writer();
  writer->matched_reader_add(test::user_proxy(*writer, 1));
  // Makes 5 the last written number, the upper limit that the table's expectations rely on.
  for (int i = 0; i < 5; ++i) write(*writer);
  const auto reader = test::reader_guid(1);
  std::vector<history::SharedCacheChange> changes;
  for (const auto& [sn, change] : writer->writer_cache()->lock()->changes()) {
    changes.push_back(change);
  }
  // The caller's room is reused from case to case, and starts longer and stale.
  std::vector<bool> among(9, true);
  std::uint32_t count = 0;
  for (const Case& c : cases) {
    // Joins both values into one number, so base 2 with 3 bits shows as 2003.
    SCOPED_TRACE(c.base * 1000 + c.num_bits);
    types::SequenceNumberSet set;
    set.bitmap_base = SequenceNumber{0, static_cast<std::uint32_t>(c.base)};
    set.num_bits = c.num_bits;
    set.bitmap[0] = c.words[0];
    set.bitmap[1] = c.words[1];
    // The count must rise with each case; a repeated one would be ignored within 200 ms and leave
    // the previous case's requests in place.
    ASSERT_EQ(writer->process_acknack(reader, set, ++count), AckNackOutcome::Accepted);
    const auto proxy = writer->matched_reader_lookup(reader);
    ASSERT_TRUE(proxy.has_value());
    std::vector<std::int64_t> requested;
    for (const auto& sn : proxy->requested_changes) {
      requested.push_back(sn.value());
    }
    EXPECT_EQ(requested, c.requested);
    // Gives one flag per entry of changes, in the same order. For the requests 2 and 4 the five
    // flags are 0, 1, 0, 1, 0; the nine stale ones must not shine through, neither in value nor in
    // length.
    writer->requested_among(changes, among);
    std::vector<bool> expected;
    for (const auto& change : changes) {
      expected.push_back(std::ranges::count(c.requested, change->sequence_number.value()) == 1);
    }
    EXPECT_EQ(among, expected);
  }
}

TEST(StatefulWriterAckNack, RemoteRangesAreBoundedByWhatWasWritten) {
  auto writer = test::make_writer();
  writer->matched_reader_add(test::user_proxy(*writer, 1));
  write(*writer);
  write(*writer);
  const auto reader = test::reader_guid(1);

  // Claims everything up to the end of the number range and asks for 256 numbers, only one of
  // which was written.
  types::SequenceNumberSet set;
  // Base 2 acknowledges change 1, and the 256 set bits ask for 2 to 257. With 2 as the last
  // written number, the request list shrinks to a single entry, so a remote set cannot fill it
  // with numbers that do not exist.
  set.bitmap_base = SequenceNumber{0, 2};
  set.num_bits = 256;
  set.bitmap.fill(0xffffffff);
  EXPECT_EQ(writer->process_acknack(reader, set, 1), AckNackOutcome::Accepted);
  auto proxy = writer->matched_reader_lookup(reader);
  EXPECT_EQ(proxy->acked_sn, (SequenceNumber{0, 1}));
  EXPECT_EQ(proxy->requested_changes, (std::vector<SequenceNumber>{{0, 2}}));

  EXPECT_EQ(writer->process_acknack(reader, test::ack_below({0x7fffffff, 0xffffffff}), 2),
            AckNackOutcome::Accepted);
  EXPECT_EQ(writer->matched_reader_lookup(reader)->acked_sn, (SequenceNumber{0, 2}));
  // Had the claim been stored as received, change 3 would count as acknowledged the moment it was
  // written and could be let go before the reader got it.
  EXPECT_FALSE(writer->is_acked_by_all(SequenceNumber{0, 3}))
      << "a change written later is not acknowledged in advance";
}

TEST(StatefulWriterAllAcked, ReportsTheLowestReliableAcknowledgementOnce) {
  auto writer = test::make_writer();
  std::vector<SequenceNumber> reported;
  writer->set_all_acked_callback([&](SequenceNumber sn) {
    reported.push_back(sn);
    // Called with no lock held: the writer can be asked again.
    EXPECT_TRUE(writer->is_acked_by_all(sn));
    // Returning true says the report was acted on, so the same number is not reported again.
    return true;
  });
  writer->matched_reader_add(test::user_proxy(*writer, 1));
  writer->matched_reader_add(test::user_proxy(*writer, 2));
  writer->matched_reader_add(test::user_proxy(*writer, 3, ReliabilityQosPolicyKind::BestEffort));
  for (int i = 0; i < 4; ++i) write(*writer);
  // As the send pass leaves it: the best-effort reader was handed everything.
  writer->with_matched_reader(test::reader_guid(3), [](ReaderProxy& proxy) {
    // Without this, the best-effort reader would hold the report back, because changes it was not
    // sent must stay.
    proxy.highest_sent_sn = {0, 4};
  });

  writer->process_acknack(test::reader_guid(1), test::ack_below({0, 4}), 1);
  EXPECT_TRUE(reported.empty()) << "reader 2 has acknowledged nothing";
  // Reader 1 stands at 3 and reader 2 now at 2, so the lowest mark, 2, is reported.
  writer->process_acknack(test::reader_guid(2), test::ack_below({0, 3}), 1);
  EXPECT_EQ(reported, (std::vector<SequenceNumber>{{0, 2}}));
  writer->notify_all_acked();
  EXPECT_EQ(reported.size(), 1u) << "no repeat without progress";
  // Removing the slower reader raises the minimum.
  writer->matched_reader_remove(test::reader_guid(2));
  // Only reader 1 is left among the reliable ones, so the minimum goes from 2 to 3. The removal
  // has to notify by itself, since no further ACKNACK may come.
  EXPECT_EQ(reported, (std::vector<SequenceNumber>{{0, 2}, {0, 3}}));
}

// A callback that could not act is told again at the next notification, with no new
// acknowledgement in between; once it acted, not again.
TEST(StatefulWriterAllAcked, ACallbackThatCouldNotActIsToldAgain) {
  auto writer = test::make_writer();
  std::vector<SequenceNumber> reported;
  bool can_act = false;
  writer->set_all_acked_callback([&](SequenceNumber sn) {
    reported.push_back(sn);
    // False leaves the report open. The writer must not note 2 as done, or what the callback could
    // not let go would stay until the next acknowledgement.
    return can_act;
  });
  writer->matched_reader_add(test::user_proxy(*writer, 1));
  for (int i = 0; i < 2; ++i) write(*writer);
  writer->process_acknack(test::reader_guid(1), test::ack_below({0, 3}), 1);
  EXPECT_EQ(reported, (std::vector<SequenceNumber>{{0, 2}}));
  can_act = true;
  writer->notify_all_acked();
  EXPECT_EQ(reported, (std::vector<SequenceNumber>{{0, 2}, {0, 2}}));
  writer->notify_all_acked();
  EXPECT_EQ(reported.size(), 2u) << "acted on: no repeat without progress";
}

// Without reliable readers everything may go, except what a best-effort reader was not sent
// yet (a burst waiting for its pass): it would never get it.
TEST(StatefulWriterAllAcked, BestEffortOnlyReportsWhatItsReadersWereSent) {
  auto writer = test::make_writer();
  std::vector<SequenceNumber> reported;
  writer->notify_all_acked();  // no callback: nothing to do
  writer->set_all_acked_callback([&](SequenceNumber sn) {
    reported.push_back(sn);
    return true;
  });
  writer->matched_reader_add(test::user_proxy(*writer, 1, ReliabilityQosPolicyKind::BestEffort));
  write(*writer);
  write(*writer);
  writer->notify_all_acked();
  // With no reliable reader there is no acknowledgement to wait for, so the limit is what the
  // best-effort reader was sent, which is nothing so far.
  EXPECT_TRUE(reported.empty()) << "nothing was sent yet";
  writer->with_matched_reader(test::reader_guid(1), [](ReaderProxy& proxy) {
    proxy.highest_sent_sn = {0, 1};
  });
  // Both changes are written but only the first was sent, so the report stops at 1.
  writer->notify_all_acked();
  EXPECT_EQ(reported, (std::vector<SequenceNumber>{{0, 1}}));
  writer->with_matched_reader(test::reader_guid(1), [](ReaderProxy& proxy) {
    proxy.highest_sent_sn = {0, 2};
  });
  writer->notify_all_acked();
  EXPECT_EQ(reported, (std::vector<SequenceNumber>{{0, 1}, {0, 2}}));
}

// The writer keeps the lowest acknowledged mark instead of walking its readers: after every
// kind of change to them its answers must be those of the walk over what it holds.
TEST(StatefulWriterAckedFloor, AnswersAsAWalkOverTheReadersWould) {
  auto writer = test::make_writer();
  for (int i = 0; i < 6; ++i) write(*writer);
  // Acknowledges everything below the given number: ack(1, 3, 1) puts reader 1 at 2.
  const auto ack = [&](std::uint8_t key, std::uint32_t below, std::uint32_t count) {
    (void)writer->process_acknack(test::reader_guid(key), test::ack_below({0, below}), count);
  };
  // Changes the reliability in place, with no ACKNACK, so the kept mark has to be brought up to
  // date after with_matched_reader as well.
  const auto reannounce = [&](std::uint8_t key, ReliabilityQosPolicyKind kind) {
    writer->with_matched_reader(test::reader_guid(key), [&](ReaderProxy& proxy) {
      proxy.subscription_data.reliability.kind = kind;
    });
  };
  // Steps build on each other: each acts on the readers as the one before left them, so their
  // order matters. The flag is the expected answer of all_changes_acked() afterwards.
  struct Step {
    const char* what;
    std::function<void()> act;
    bool all_acked;
  };
  // Six changes are written, so all_acked needs every reliable reader at 6. Readers 1 and 2 reach
  // 5 and 3; once reader 2 turns best-effort, only reader 1 counts, and its step to 6 gives true.
  // Reader 2 is still at 3 when it turns reliable again, which makes the answer false until its
  // mark is set to 6. The last step leaves no reliable reader, which also counts as acknowledged.
  const std::vector<Step> steps = {
      {"two reliable readers, one best-effort",
       [&] {
         writer->matched_reader_add(test::user_proxy(*writer, 1));
         writer->matched_reader_add(test::user_proxy(*writer, 2));
         writer->matched_reader_add(
             test::user_proxy(*writer, 3, ReliabilityQosPolicyKind::BestEffort));
       },
       false},
      {"one of them acknowledges 2", [&] { ack(1, 3, 1); }, false},
      {"both at 2", [&] { ack(2, 3, 1); }, false},
      {"one leaves the other alone at 2", [&] { ack(1, 5, 2); }, false},
      {"a reader above the mark moves", [&] { ack(1, 6, 3); }, false},
      {"a repeated count is not heard", [&] { ack(2, 7, 1); }, false},
      {"the last one at the mark moves it", [&] { ack(2, 4, 2); }, false},
      {"a new reliable reader lowers it",
       [&] { writer->matched_reader_add(test::user_proxy(*writer, 4)); }, false},
      {"and raises it again by leaving",
       [&] { writer->matched_reader_remove(test::reader_guid(4)); }, false},
      {"the slowest announces itself best-effort",
       [&] { reannounce(2, ReliabilityQosPolicyKind::BestEffort); }, false},
      {"the fastest acknowledges everything", [&] { ack(1, 7, 4); }, true},
      {"the other announces itself reliable again",
       [&] { reannounce(2, ReliabilityQosPolicyKind::Reliable); }, false},
      {"a mark set in place",
       [&] {
         // Writes the mark directly, past process_acknack, so a floor updated only by ACKNACKs
         // would still answer 3.
         writer->with_matched_reader(test::reader_guid(2), [](ReaderProxy& proxy) {
           proxy.acked_sn = {0, 6};
         });
       },
       true},
      {"every reader of the participant dropped",
       [&] { (void)writer->drop_readers_of(test::reader_guid(1).prefix); }, true},
  };
  for (const Step& step : steps) {
    step.act();
    const std::vector<ReaderProxy> readers = writer->matched_readers_snapshot();
    // Runs from 0, below the first change, to 7, one past the last written, so both sides of the
    // mark are compared at every step.
    for (std::uint32_t low = 0; low <= 7; ++low) {
      const SequenceNumber sn{0, low};
      EXPECT_EQ(writer->is_acked_by_all(sn), acked_by_all(readers, sn)) << step.what << ", " << low;
    }
    // Checked against a value written by hand, so a mistake shared by the kept mark and the walk
    // would still show.
    EXPECT_EQ(writer->all_changes_acked(), step.all_acked) << step.what;
  }
}

// A best-effort reader matched once the writer saw only reliable ones keeps what it was not
// sent yet from being let go.
TEST(StatefulWriterAllAcked, ABestEffortReaderMatchedLaterHoldsBackWhatItLacks) {
  auto writer = test::make_writer();
  std::vector<SequenceNumber> reported;
  writer->set_all_acked_callback([&](SequenceNumber sn) {
    reported.push_back(sn);
    return true;
  });
  writer->matched_reader_add(test::user_proxy(*writer, 1));
  write(*writer);
  writer->process_acknack(test::reader_guid(1), test::ack_below({0, 2}), 1);
  EXPECT_EQ(reported, (std::vector<SequenceNumber>{{0, 1}}));
  // Matched after change 1 was reported, so only change 2 is at stake from here on.
  writer->matched_reader_add(test::user_proxy(*writer, 2, ReliabilityQosPolicyKind::BestEffort,
                                              test::qos::DurabilityQosPolicyKind::Volatile));
  write(*writer);
  writer->process_acknack(test::reader_guid(1), test::ack_below({0, 3}), 2);
  // The reliable mark is now 2, but the report may not pass what the best-effort reader was sent.
  // The lower of the two limits decides, and change 1 was already reported.
  EXPECT_EQ(reported, (std::vector<SequenceNumber>{{0, 1}})) << "change 2 was not sent to it";
  writer->with_matched_reader(test::reader_guid(2), [](ReaderProxy& proxy) {
    proxy.highest_sent_sn = {0, 2};
  });
  // The reader has now been sent change 2, and no further ACKNACK will arrive for it. The
  // notification after a write must therefore report the progress that sending alone has made.
  writer->notify_all_acked_after_write();
  EXPECT_EQ(reported, (std::vector<SequenceNumber>{{0, 1}, {0, 2}}));
}

}  // namespace
}  // namespace zorvane::rtps::entities::writer
