// When a reliable writer's HEARTBEATs ask the reader for an answer (Final clear) and when they
// do not, and how the writer catches up with what the send credit held back.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "rtps/logic/user_logic.hpp"
#include "rtps/logic/writer_traffic_test_util.hpp"

namespace zorvane::rtps::logic::test_support::writer_traffic::answer_requests {
namespace {

namespace ports = entities::ports;

SequenceNumber sn_of(std::int64_t value) { return SequenceNumber::from_value(value); }

class WriterAnswerRequestTest : public WriterTrafficTest {
 protected:
  // A writer known to the participant, its periodic heartbeat far off.
  std::shared_ptr<StatefulWriter> writer() {
    auto made = stateful_writer(false, {60, 0});
    participant->add_local_writer("t", made);
    return made;
  }
  UserLogic& logic() { return *user_logic_of(*participant); }

  // The HEARTBEATs sent since the last look, in order.
  std::vector<OutgoingSub> heartbeats() {
    std::vector<OutgoingSub> out;
    for (const auto& message : sent()) {
      for (const auto& s : message.subs) {
        if (s.kind == "HEARTBEAT") out.push_back(s);
      }
    }
    forget_sent();
    return out;
  }
  std::size_t heartbeat_commands() {
    std::size_t n = 0;
    for (const auto& command : queue->seen()) n += command.kind() == 7 ? 1 : 0;
    return n;
  }
  RtpsResult<void> hear_acknack(const RemoteReader& r, const StatefulWriter& w, std::int64_t base,
                                const std::vector<std::int64_t>& asked, std::uint32_t count) {
    return logic().handle_acknack(MessageHeader{.guid_prefix = peer_prefix(r.participant)}, {},
                                  acknack_of(r, w.guid().entity_id, base, asked, count));
  }
};

// Written one by one, each change's pass ends with a piggy-backed HEARTBEAT; it asks for an
// answer once the changes since the last request reach the watermark (256 changes, or a quarter
// of a history limit, but 4 or half a small one), and on the change that fills the history,
// never on every datagram.
TEST_F(WriterAnswerRequestTest, PiggybackedHeartbeatsAskAtTheWatermark) {
  struct Case {
    const char* name;
    std::size_t history_limit;
    std::int64_t acked;
    int writes;
    std::vector<int> asking;  // the writes whose HEARTBEAT has Final clear
  };
  const std::vector<Case> cases = {
      {"unlimited: below, at and above the watermark", 0, 0, 520, {256, 512}},
      {"limit 22: a quarter of it, and the change that fills it", 22, 0, 22, {5, 10, 15, 20, 22}},
      {"limit 7: half of it, and the change that fills it", 7, 0, 7, {4, 7}},
      {"limit 1: every change fills it", 1, 0, 3, {1, 2, 3}},
      {"acknowledged up to 40: counted from there", 0, 40, 300, {296}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wire();
    auto w = writer();
    w->set_history_limit(c.history_limit);
    const RemoteReader r{1, 1};
    ReaderProxy p = proxy(r);
    p.acked_sn = sn_of(c.acked);
    ASSERT_TRUE(w->matched_reader_add(p));
    forget_sent();
    std::vector<int> asking;
    for (int n = 1; n <= c.writes; ++n) {
      ASSERT_TRUE(write(*w));
      const auto beats = heartbeats();
      ASSERT_EQ(beats.size(), 1u) << "write " << n;
      EXPECT_EQ(beats[0].last, n);
      if (!beats[0].final_flag) asking.push_back(n);
    }
    EXPECT_EQ(asking, c.asking);
  }
}

// The HEARTBEATs that do not ride on new changes always ask: the periodic one, the one that
// ends a repair (covering the whole held range, so the reader asks for its next window at
// once), and the one a waiting or quiet writer asks for through its heartbeat schedule.
TEST_F(WriterAnswerRequestTest, HeartbeatsOutsideTheSendPassAsk) {
  auto w = writer();
  const RemoteReader r{1, 1};
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(write(*w));
  ASSERT_TRUE(w->matched_reader_add(proxy(r, sn_of(300))));
  forget_sent();

  ASSERT_TRUE(logic().send_writer_heartbeat({w->guid().entity_id}));
  auto beats = heartbeats();
  ASSERT_EQ(beats.size(), 1u);
  EXPECT_FALSE(beats[0].final_flag) << "periodic";

  std::vector<std::int64_t> window;
  for (std::int64_t n = 1; n <= 256; ++n) window.push_back(n);
  ASSERT_TRUE(hear_acknack(r, *w, 1, window, 1));
  ASSERT_TRUE(logic().repair_changes({w->guid().entity_id, reader_guid(r)}));
  const auto repair = sent();
  ASSERT_FALSE(repair.empty());
  EXPECT_EQ(repair.back().kinds(), std::vector<std::string>{"HEARTBEAT"}) << "ends the repair";
  beats = heartbeats();
  ASSERT_EQ(beats.size(), 1u);
  EXPECT_FALSE(beats[0].final_flag) << "repair";
  EXPECT_EQ(beats[0].first, 1);
  EXPECT_EQ(beats[0].last, 300);

  // Everything acknowledged: the repair's HEARTBEAT needs no answer.
  ASSERT_TRUE(hear_acknack(r, *w, 300, {300}, 2));
  ASSERT_TRUE(logic().repair_changes({w->guid().entity_id, reader_guid(r)}));
  ASSERT_TRUE(hear_acknack(r, *w, 301, {}, 3));
  remove(*w, 5);
  forget_sent();
  ASSERT_TRUE(w->with_matched_reader(
      reader_guid(r), [](ReaderProxy& proxy) { proxy.requested_changes = {sn_of(5)}; }));
  ASSERT_TRUE(logic().repair_changes({w->guid().entity_id, reader_guid(r)}));
  beats = heartbeats();
  ASSERT_EQ(beats.size(), 1u);
  EXPECT_TRUE(beats[0].final_flag) << "repair of an acknowledged writer";

  // A waiting writer's request: one HEARTBEAT asking for an answer, sent at once by the waiting
  // thread itself, not after the period.
  ASSERT_TRUE(write(*w));
  forget_sent();
  w->ask_for_acknowledgement();
  beats = heartbeats();
  ASSERT_EQ(beats.size(), 1u);
  EXPECT_FALSE(beats[0].final_flag) << "a waiting writer";
  EXPECT_EQ(beats[0].last, w->last_change_sequence_number().value());
}

// A write about to wait for room first sends what a burst of writes left waiting for its flush:
// it would wait for that flush too, and the HEARTBEAT it asks for would announce changes not
// yet sent.
TEST_F(WriterAnswerRequestTest, AWaitingWriterSendsWhatItsBurstLeftWaiting) {
  auto w = writer();
  ASSERT_TRUE(w->matched_reader_add(proxy({1, 1})));
  forget_sent();
  const auto data_sent = [&] {
    std::vector<std::int64_t> out;
    for (const auto& message : sent()) {
      for (const auto& s : message.subs) {
        if (s.kind == "DATA") out.push_back(s.first);
      }
    }
    return out;
  };
  // Written a microsecond apart: the first goes at once, the others wait for more.
  const auto t0 = std::chrono::steady_clock::now();
  for (int n = 1; n <= 3; ++n) {
    auto change = std::make_shared<const CacheChange>(w->new_change(
        ChangeKind::Alive, std::vector<std::uint8_t>(16), types::InstanceHandle{}, std::nullopt));
    ASSERT_TRUE(w->writer_cache()->lock()->add_change_coalescing(
        change, *w, t0 + std::chrono::microseconds(n)));
  }
  ASSERT_EQ(data_sent(), (std::vector<std::int64_t>{1}));
  forget_sent();
  w->ask_for_acknowledgement();
  EXPECT_EQ(data_sent(), (std::vector<std::int64_t>{2, 3}));
  // At once, after the changes it announces.
  const auto beats = heartbeats();
  ASSERT_FALSE(beats.empty());
  EXPECT_FALSE(beats.back().final_flag);
  EXPECT_EQ(beats.back().last, 3);
}

// A repair whose answer does not come (the repair, its HEARTBEAT or the answer lost) is asked
// about again soon, not a heartbeat period (a minute here) later, and again after each
// HEARTBEAT that is not answered either; once all is acknowledged the asking stops.
TEST_F(WriterAnswerRequestTest, AnUnansweredRepairIsAskedAboutAgainSoon) {
  auto w = writer();
  const RemoteReader r{1, 1};
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(write(*w));
  ASSERT_TRUE(w->matched_reader_add(proxy(r, sn_of(10))));
  ASSERT_TRUE(hear_acknack(r, *w, 1, {1, 2, 3}, 1));
  const std::size_t before = heartbeat_commands();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(logic().repair_changes({w->guid().entity_id, reader_guid(r)}));
  ASSERT_TRUE(
      eventually([&] { return heartbeat_commands() >= before + 3; }, std::chrono::seconds(10)))
      << "asked " << heartbeat_commands() - before << " times";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

  ASSERT_TRUE(hear_acknack(r, *w, 11, {}, 2));
  // A HEARTBEAT asked for as the answer came may still be on its way.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  const std::size_t settled = heartbeat_commands();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(heartbeat_commands(), settled) << "asked again once all was acknowledged";
}

// A burst whose HEARTBEATs were all Final is asked for an answer shortly after, so that its
// tail is acknowledged without waiting for the periodic HEARTBEAT (a minute here).
TEST_F(WriterAnswerRequestTest, TheTailOfABurstIsAskedForSoon) {
  auto w = writer();
  ASSERT_TRUE(w->matched_reader_add(proxy({1, 1})));
  const std::size_t before = heartbeat_commands();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(write(*w));
  ASSERT_TRUE(eventually([&] { return heartbeat_commands() > before; }, std::chrono::seconds(10)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// Fragmented changes the send credit holds back: the change that spends it asks for an answer,
// a change the credit lets nothing of waits (the reader is not handed it), and once the
// reader answers, the pass resumes from there instead of repairing changes one window a
// heartbeat period.
TEST_F(WriterAnswerRequestTest, CreditHeldChangesGoOnceTheCreditReturns) {
  auto w = writer();
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(write(*w, 100'000));  // 98 fragments each
  const RemoteReader r{1, 1};
  ASSERT_TRUE(w->matched_reader_add(proxy(r)));
  forget_sent();
  ASSERT_TRUE(write(*w));  // one pass for all three

  std::vector<std::int64_t> changes;
  std::vector<bool> finals;
  for (const auto& m : sent()) {
    for (const auto& s : m.subs) {
      if (s.kind == "HEARTBEAT") finals.push_back(s.final_flag);
      if (s.kind != "HEARTBEAT" && (changes.empty() || changes.back() != s.first)) {
        changes.push_back(s.first);
      }
    }
  }
  EXPECT_EQ(changes, std::vector<std::int64_t>{1}) << "2 and 3 wait for the credit";
  EXPECT_EQ(finals, (std::vector<bool>{false, false}));
  EXPECT_EQ(lookup(*w, r)->highest_sent_sn, sn_of(1));
  forget_sent();

  // The reader got the first batch of 1 and asks for the rest.
  ASSERT_TRUE(hear_acknack(r, *w, 1, {1, 2, 3}, 1));
  ASSERT_TRUE(logic().repair_changes({w->guid().entity_id, reader_guid(r)}));
  std::vector<std::int64_t> data;
  for (const auto& m : sent()) {
    for (const auto& s : m.subs) {
      if (s.kind == "DATA" || (s.kind == "DATA_FRAG" && s.fragment_start == 1)) {
        data.push_back(s.first);
      }
    }
  }
  EXPECT_EQ(data, (std::vector<std::int64_t>{1, 2, 3})) << "each once";
  EXPECT_EQ(lookup(*w, r)->highest_sent_sn, sn_of(3));
}

}  // namespace
}  // namespace zorvane::rtps::logic::test_support::writer_traffic::answer_requests
