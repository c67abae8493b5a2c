// The writer side of reliability: ACKNACK and NACK_FRAG handling, the repairs and HEARTBEATs
// the sending task sends for them, each checked on the wire of a recording transport.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "builtin/parameter_list/parameter_id.hpp"
#include "common/clock.hpp"
#include "common/scoped_env_override.hpp"
#include "rtps/logic/send_credit.hpp"
#include "rtps/logic/user_logic.hpp"
#include "rtps/logic/writer_traffic_test_util.hpp"
#include "rtps/messages/submessages/ack_nack.hpp"
#include "rtps/messages/submessages/nack_frag.hpp"

namespace zorvane::rtps::logic::test_support::writer_traffic {
namespace {

namespace ports = entities::ports;
using std::chrono::milliseconds;

SequenceNumber sn_of(std::int64_t value) { return SequenceNumber::from_value(value); }

class UserFeedbackTest : public WriterTrafficTest {
 protected:
  static sub::NackFrag nack_frag_of(const RemoteReader& r, const types::EntityId& writer,
                                    std::int64_t sn, std::uint32_t base,
                                    const std::vector<std::uint32_t>& missing,
                                    std::uint32_t count) {
    sub::NackFrag nack;
    nack.reader_id = reader_guid(r).entity_id;
    nack.writer_id = writer;
    nack.writer_sn = sn_of(sn);
    nack.fragment_number_state.bitmap_base = base;
    for (std::uint32_t n : missing) {
      const std::uint32_t bit = n - base;
      nack.fragment_number_state.bitmap[bit / 32] |= 1u << (31 - bit % 32);
      nack.fragment_number_state.num_bits = std::max(nack.fragment_number_state.num_bits, bit + 1);
    }
    nack.count = count;
    return nack;
  }

  // A reliable writer known to the participant, with fragments of 1024 bytes.
  std::shared_ptr<StatefulWriter> writer(infrastructure::Duration nack_delay = {},
                                         infrastructure::Duration period = {2, 0}) {
    auto made = stateful_writer(false, period, nack_delay);
    participant->add_local_writer("t", made);
    return made;
  }
  UserLogic& logic() { return *user_logic_of(*participant); }
  // Changes above 4096 bytes are sent in fragments, four of 1024 to a DATA_FRAG.
  static void small_messages(zorvane::test_support::ScopedEnvOverrides& env) {
    env.set("ZORVANE_MAX_MESSAGE_SIZE", "4096");
  }
  static MessageHeader from(const RemoteReader& r) {
    return MessageHeader{.guid_prefix = peer_prefix(r.participant)};
  }
  RtpsResult<void> hear(const RemoteReader& r, const sub::AckNack& ack, std::uint8_t flags = 0) {
    sub::SubmessageHeader header;
    header.flags = flags;
    return logic().handle_acknack(from(r), header, ack);
  }
  // The repair commands posted so far, in order.
  std::vector<ports::SendCommand> repairs() {
    std::vector<ports::SendCommand> out;
    for (const auto& command : queue->seen()) {
      if (command.kind() == 8 || command.kind() == 9) out.push_back(command);
    }
    return out;
  }
  // Every entity submessage sent, flattened in sending order.
  std::vector<OutgoingSub> subs() {
    std::vector<OutgoingSub> out;
    for (const auto& message : sent())
      out.insert(out.end(), message.subs.begin(), message.subs.end());
    return out;
  }
  std::vector<std::string> kinds() {
    std::vector<std::string> out;
    for (const auto& s : subs()) out.push_back(s.kind);
    return out;
  }
  void ask_for(StatefulWriter& w, const RemoteReader& r, std::vector<std::int64_t> numbers) {
    ASSERT_TRUE(w.with_matched_reader(reader_guid(r), [&](ReaderProxy& p) {
      p.requested_changes.clear();
      for (auto n : numbers) p.requested_changes.push_back(sn_of(n));
    }));
  }
};

// An ACKNACK is answered to the reader that sent it: the repair command names that reader,
// and the repair goes to its locator and reader id only, never to the other matched readers.
TEST_F(UserFeedbackTest, AcknackIsRepairedToTheAskingReaderOnly) {
  auto w = writer();
  const RemoteReader asking{1, 1}, sibling{1, 2}, other{2, 1};
  for (const auto& r : {asking, sibling, other}) ASSERT_TRUE(w->matched_reader_add(proxy(r)));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(write(*w));
  forget_sent();

  ASSERT_TRUE(hear(asking, acknack_of(asking, w->guid().entity_id, 2, {2, 3}, 1)));
  const auto posted = repairs();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0],
            (ports::SendCommand{ports::AckNackResponse{w->guid().entity_id, reader_guid(asking)}}));
  EXPECT_EQ(lookup(*w, asking)->acked_sn, sn_of(1));
  EXPECT_EQ(lookup(*w, sibling)->requested_changes, std::vector<SequenceNumber>{});

  ASSERT_TRUE(logic().repair_changes(std::get<ports::AckNackResponse>(posted[0].payload)));
  const auto messages = sent();
  ASSERT_EQ(messages.size(), 3u) << "two DATA and the HEARTBEAT that ends the repair";
  for (const auto& m : messages) {
    EXPECT_EQ(m.locator, reader_locator(asking));
    EXPECT_EQ(m.destination, peer_prefix(1));
    ASSERT_EQ(m.kinds(), std::vector<std::string>{&m == &messages.back() ? "HEARTBEAT" : "DATA"});
    EXPECT_EQ(m.subs[0].reader_id, reader_guid(asking).entity_id);
  }
  EXPECT_EQ(messages[0].subs[0].first, 2);
  EXPECT_EQ(messages[1].subs[0].first, 3);
  EXPECT_TRUE(lookup(*w, asking)->requested_changes.empty()) << "a repair consumes the request";
}

// A repair to a reader that announced content filters claims no filter result either: the
// writer evaluated none.
TEST_F(UserFeedbackTest, RepairClaimsNoFilterResult) {
  auto w = writer();
  const RemoteReader r{1, 1};
  ReaderProxy p = proxy(r);
  p.filter_signatures = std::vector<entities::writer::FilterSignature>{{7}};
  ASSERT_TRUE(w->matched_reader_add(p));
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(write(*w, 16, ChangeKind::NotAliveDisposed));
  forget_sent();

  ASSERT_TRUE(hear(r, acknack_of(r, w->guid().entity_id, 1, {1, 2}, 1)));
  ASSERT_TRUE(logic().repair_changes(ports::AckNackResponse{w->guid().entity_id, reader_guid(r)}));
  namespace pl = zorvane::builtin::parameter_list;
  std::size_t data = 0;
  for (const auto& s : subs()) {
    if (s.kind != "DATA") continue;
    ++data;
    ASSERT_TRUE(s.inline_qos);
    EXPECT_EQ(s.inline_qos->find(pl::pid(pl::ParameterId::PID_CONTENT_FILTER_INFO)), nullptr);
  }
  EXPECT_EQ(data, 2u);
}

// What a repair sends for each asked-for number: the change while the history holds it and
// the reader has not acknowledged it; a GAP for every number no longer held (replaced or
// removed, acknowledged or not) and for numbers irrelevant to the reader; nothing else.
TEST_F(UserFeedbackTest, RepairGapsEveryNumberNoLongerHeld) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> removed;
    std::int64_t acked;
    std::int64_t irrelevant;
    std::vector<std::int64_t> asked;
    std::vector<std::int64_t> data;
    std::vector<std::pair<std::int64_t, std::int64_t>> gaps;
    // How far the send pass got; what it did not reach yet it sends itself, after the repair.
    std::int64_t sent = 6;
  };
  const std::vector<Case> cases = {
      {"removed change", {2}, 0, 0, {2}, {}, {{2, 2}}},
      {"holes in the heartbeat range", {3, 4}, 0, 0, {2, 3, 4, 5}, {2, 5}, {{3, 4}}},
      {"acknowledged and held", {}, 3, 0, {2, 3, 5}, {5}, {}},
      {"acknowledged but gone", {2}, 3, 0, {2}, {}, {{2, 2}}},
      {"irrelevant to the reader", {}, 0, 2, {1, 2, 3}, {3}, {{1, 2}}},
      {"not sent yet", {}, 0, 2, {1, 2, 3}, {3, 4, 5, 6}, {{1, 2}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wire();
    auto w = writer();
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(write(*w));
    for (auto n : c.removed) remove(*w, n);
    const RemoteReader r{1, 1};
    ReaderProxy p = proxy(r, sn_of(c.sent));
    p.acked_sn = sn_of(c.acked);
    p.irrelevant_up_to_sn = sn_of(c.irrelevant);
    ASSERT_TRUE(w->matched_reader_add(p));
    ask_for(*w, r, c.asked);
    forget_sent();

    ASSERT_TRUE(logic().repair_changes({w->guid().entity_id, reader_guid(r)}));
    std::vector<std::int64_t> data;
    std::vector<std::pair<std::int64_t, std::int64_t>> gaps;
    for (const auto& s : subs()) {
      EXPECT_EQ(s.reader_id, reader_guid(r).entity_id);
      if (s.kind == "DATA") data.push_back(s.first);
      if (s.kind == "GAP") gaps.emplace_back(s.first, s.last);
    }
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(gaps, c.gaps);
  }
}

// The first ACKNACK of a reader (empty, not final, base 1) is answered at once with a
// HEARTBEAT and a GAP for what is irrelevant to it, and acknowledges nothing; with the Final
// flag it is an ordinary ACKNACK that asks for nothing.
TEST_F(UserFeedbackTest, InitialAcknackGetsAnImmediateHeartbeatAndGap) {
  for (const bool final_flag : {false, true}) {
    SCOPED_TRACE(final_flag);
    wire();
    auto w = writer();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(write(*w));
    // Volatile and matched after three changes: they are irrelevant to it.
    zorvane::builtin::topic::SubscriptionBuiltinTopicData data;
    const RemoteReader r{1, 1};
    data.endpoint_guid = reader_guid(r);
    data.reliability.kind = qos::ReliabilityQosPolicyKind::Reliable;
    ASSERT_TRUE(w->matched_reader_add(
        ReaderProxy::for_user_reader(data, {reader_locator(r)}, {}, sn_of(3))));
    ASSERT_TRUE(write(*w));
    forget_sent();
    const std::uint32_t count = w->heartbeat_count();

    ASSERT_TRUE(
        hear(r, acknack_of(r, w->guid().entity_id, 1, {}, 1), final_flag ? sub::kFinalFlag : 0));
    EXPECT_TRUE(repairs().empty());
    if (final_flag) {
      EXPECT_TRUE(sent().empty());
      EXPECT_EQ(lookup(*w, r)->last_acknack_count, 1);
      continue;
    }
    const auto out = subs();
    ASSERT_EQ(kinds(), (std::vector<std::string>{"HEARTBEAT", "GAP"}));
    EXPECT_EQ(out[0].first, 1);
    EXPECT_EQ(out[0].last, 4);
    EXPECT_EQ(out[0].count, count);
    EXPECT_EQ(out[1].first, 1);
    EXPECT_EQ(out[1].last, 3);
    const auto after = lookup(*w, r);
    EXPECT_EQ(after->acked_sn, types::SEQUENCENUMBER_UNKNOWN);
    EXPECT_FALSE(after->last_acknack_count.has_value()) << "nothing is recorded";
    EXPECT_TRUE(after->heartbeat_sent);
  }
}

// A repeated count is heard again only once 200 ms have passed; a newer count at once. Both
// feedback kinds share the rule, each with its own count.
TEST_F(UserFeedbackTest, RepeatedCountsAreIgnoredWithin200Ms) {
  struct Step {
    milliseconds advance;
    std::uint32_t count;
    bool handled;
  };
  const std::vector<Step> steps = {{milliseconds(0), 5, true},   {milliseconds(100), 5, false},
                                   {milliseconds(50), 4, false}, {milliseconds(200), 5, true},
                                   {milliseconds(10), 6, true},  {milliseconds(250), 6, true}};
  zorvane::test_support::ScopedEnvOverrides env;
  small_messages(env);
  for (const bool fragments : {false, true}) {
    SCOPED_TRACE(fragments ? "NACK_FRAG" : "ACKNACK");
    queue = std::make_shared<RecordingQueue>();
    wire();
    common::ManualClock clock(std::chrono::seconds(100));
    common::ScopedClockOverride installed(clock);
    auto w = writer();
    ASSERT_TRUE(write(*w, 5000));  // five fragments
    const RemoteReader r{1, 1};
    ASSERT_TRUE(w->matched_reader_add(proxy(r, sn_of(1))));
    std::size_t expected = 0;
    for (const Step& step : steps) {
      clock.advance(step.advance);
      if (fragments) {
        ASSERT_TRUE(logic().handle_nack_frag(
            from(r), nack_frag_of(r, w->guid().entity_id, 1, 1, {2}, step.count)));
      } else {
        ASSERT_TRUE(hear(r, acknack_of(r, w->guid().entity_id, 1, {1}, step.count)));
      }
      if (step.handled) ++expected;
      EXPECT_EQ(repairs().size(), expected) << "count " << step.count;
    }
    // The writer's heartbeat timer reads the clock: its thread ends before the clock goes.
    release_participant(participant, factory);
  }
}

// A NACK_FRAG asks for fragments of one change: the resend carries the asked ones that the
// change has, merged into runs, each DATA_FRAG to that reader; a change no longer held is
// declared irrelevant instead; a change that is not fragmented is ignored.
TEST_F(UserFeedbackTest, NackFragResendsHeldFragmentsAndGapsTheRest) {
  zorvane::test_support::ScopedEnvOverrides env;
  small_messages(env);
  auto w = writer();
  ASSERT_TRUE(write(*w, 10 * 1024));  // 1: ten fragments
  ASSERT_TRUE(write(*w, 16));         // 2: whole
  ASSERT_TRUE(write(*w, 5000));       // 3: removed below
  const RemoteReader r{1, 1}, sibling{1, 2};
  for (const auto& reader : {r, sibling})
    ASSERT_TRUE(w->matched_reader_add(proxy(reader, sn_of(3))));
  remove(*w, 3);
  const types::EntityId id = w->guid().entity_id;

  ASSERT_TRUE(logic().handle_nack_frag(from(r), nack_frag_of(r, id, 2, 1, {1}, 1)));
  EXPECT_TRUE(repairs().empty()) << "a whole change has no fragments to resend";
  ASSERT_TRUE(logic().handle_nack_frag(from(r), nack_frag_of(r, id, 1, 2, {2, 3, 4, 9}, 2)));
  ASSERT_TRUE(logic().handle_nack_frag(from(r), nack_frag_of(r, id, 3, 1, {1, 2}, 3)));
  ASSERT_EQ(repairs().size(), 2u);
  EXPECT_EQ(repairs()[0], (ports::SendCommand{ports::NackFragResponse{id, reader_guid(r)}}));
  // Fragment 0 and fragments beyond the change's ten are not the change's.
  ASSERT_TRUE(w->with_matched_reader(reader_guid(r), [](ReaderProxy& p) {
    p.requested_fragments[sn_of(1)].insert({0, 11, 40});
  }));
  forget_sent();

  const std::uint32_t count = w->heartbeat_count();
  ASSERT_TRUE(logic().repair_fragments({id, reader_guid(r)}));
  const auto out = subs();
  ASSERT_EQ(kinds(), (std::vector<std::string>{"GAP", "DATA_FRAG", "DATA_FRAG", "HEARTBEAT"}));
  for (const auto& s : out) {
    if (s.kind != "HEARTBEAT") {
      EXPECT_EQ(s.reader_id, reader_guid(r).entity_id);
    }
  }
  EXPECT_EQ(out[0].first, 3);
  EXPECT_EQ(out[0].last, 3);
  EXPECT_EQ(out[1].fragment_start, 2u);
  EXPECT_EQ(out[1].fragments, 3u);
  EXPECT_EQ(out[2].fragment_start, 9u);
  EXPECT_EQ(out[2].fragments, 1u);
  // The HEARTBEAT names every change still held, so the reader gives up none of them.
  EXPECT_EQ(out[3].first, 1);
  EXPECT_EQ(out[3].last, 2);
  EXPECT_EQ(out[3].count, count);
  EXPECT_EQ(w->heartbeat_count(), count + 1);
  for (const auto& m : sent()) EXPECT_EQ(m.locator, reader_locator(r));
  EXPECT_TRUE(lookup(*w, r)->requested_fragments.empty());

  forget_sent();
  ASSERT_TRUE(logic().repair_fragments({id, reader_guid(r)}));
  EXPECT_TRUE(sent().empty()) << "the request was consumed";
}

// With nothing left in the history the resend fails with its text; the changes asked for are
// still declared irrelevant so that the reader stops waiting.
TEST_F(UserFeedbackTest, FragmentResendFromAnEmptyHistoryOnlyGaps) {
  zorvane::test_support::ScopedEnvOverrides env;
  small_messages(env);
  auto w = writer();
  ASSERT_TRUE(write(*w, 5000));
  const RemoteReader r{1, 1};
  ASSERT_TRUE(w->matched_reader_add(proxy(r, sn_of(1))));
  ASSERT_TRUE(
      logic().handle_nack_frag(from(r), nack_frag_of(r, w->guid().entity_id, 1, 1, {2}, 1)));
  remove(*w, 1);
  forget_sent();
  const auto result = logic().repair_fragments({w->guid().entity_id, reader_guid(r)});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), RtpsError(RtpsErrorCode::DataNotSet,
                                      "Writer cache should not be empty while sending DATA_FRAG"));
  EXPECT_EQ(kinds(), std::vector<std::string>{"GAP"});
}

// Fragment repairs to a reliable reader go through the send credit (default budget 87381
// bytes): a repair of a 200 KB change sends only part of it, and charges the participant's
// shared window, so the next repair within the window gets a single batch.
TEST_F(UserFeedbackTest, FragmentRepairsAreBoundedByTheSendCredit) {
  for (const bool by_acknack : {true, false}) {
    SCOPED_TRACE(by_acknack ? "ACKNACK" : "NACK_FRAG");
    wire();
    auto w = writer();
    ASSERT_TRUE(write(*w, 200'000));  // 196 fragments, 63 to a DATA_FRAG
    const RemoteReader r{1, 1};
    ASSERT_TRUE(w->matched_reader_add(proxy(r, sn_of(1))));
    const auto repair = [&] {
      if (by_acknack) {
        ask_for(*w, r, {1});
        return logic().repair_changes({w->guid().entity_id, reader_guid(r)});
      }
      EXPECT_TRUE(w->with_matched_reader(reader_guid(r), [](ReaderProxy& p) {
        for (std::uint32_t n = 1; n <= 196; ++n) p.requested_fragments[sn_of(1)].insert(n);
      }));
      return logic().repair_fragments({w->guid().entity_id, reader_guid(r)});
    };
    const auto fragments_sent = [&] {
      std::uint32_t n = 0;
      for (const auto& s : subs()) n += s.kind == "DATA_FRAG" ? s.fragments : 0;
      return n;
    };
    forget_sent();
    ASSERT_TRUE(repair());
    EXPECT_EQ(fragments_sent(), 63u) << "one batch of 63 fits the budget, a second does not";
    EXPECT_TRUE(logic().shared_send_credit()->find(peer_prefix(1)).has_value());
    EXPECT_EQ(kinds().back(), "HEARTBEAT");

    forget_sent();
    ASSERT_TRUE(repair());
    EXPECT_EQ(fragments_sent(), 63u) << "the window is spent: only the one batch always sent";
    // Feedback from the reader reopens the window.
    ASSERT_TRUE(hear(r, acknack_of(r, w->guid().entity_id, 1, {}, 9), sub::kFinalFlag));
    EXPECT_FALSE(logic().shared_send_credit()->find(peer_prefix(1)).has_value());
  }
}

// With a NACK response delay the repair command is posted by a timer, not at once.
TEST_F(UserFeedbackTest, NackResponseDelayPostsTheRepairLater) {
  auto w = writer({0, 50'000'000});
  ASSERT_TRUE(write(*w));
  const RemoteReader r{1, 1};
  ASSERT_TRUE(w->matched_reader_add(proxy(r, sn_of(1))));
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(hear(r, acknack_of(r, w->guid().entity_id, 1, {1}, 1)));
  EXPECT_TRUE(repairs().empty());
  ASSERT_TRUE(eventually([&] { return repairs().size() == 1; }));
  EXPECT_GE(std::chrono::steady_clock::now() - started, milliseconds(45));
}

// The periodic HEARTBEAT goes once to each remote participant that lacks acknowledgements,
// to all its readers at once, and stops with the last acknowledgement, timer and all.
TEST_F(UserFeedbackTest, PeriodicHeartbeatRunsUntilEverythingIsAcknowledged) {
  auto w = writer({}, {0, 20'000'000});
  const RemoteReader a{1, 1}, b{1, 2}, c{2, 1};
  for (const auto& r : {a, b, c}) ASSERT_TRUE(w->matched_reader_add(proxy(r)));
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(write(*w));
  ASSERT_TRUE(w->is_heartbeat_active());
  const types::EntityId id = w->guid().entity_id;
  ASSERT_TRUE(hear(c, acknack_of(c, id, 3, {}, 1), sub::kFinalFlag));
  forget_sent();

  const std::uint32_t count = w->heartbeat_count();
  ASSERT_TRUE(logic().send_writer_heartbeat({id}));
  const auto messages = sent();
  ASSERT_EQ(messages.size(), 1u) << "participant 2 acknowledged all";
  EXPECT_EQ(messages[0].destination, peer_prefix(1));
  ASSERT_EQ(messages[0].kinds(), std::vector<std::string>{"HEARTBEAT"});
  EXPECT_EQ(messages[0].subs[0].reader_id, types::EntityId{});
  EXPECT_EQ(messages[0].subs[0].first, 1);
  EXPECT_EQ(messages[0].subs[0].last, 2);
  EXPECT_EQ(messages[0].subs[0].count, count);
  EXPECT_EQ(w->heartbeat_count(), count + 1);

  for (const auto& r : {a, b}) ASSERT_TRUE(hear(r, acknack_of(r, id, 3, {}, 1), sub::kFinalFlag));
  EXPECT_FALSE(w->is_heartbeat_active()) << "the last acknowledgement stops the timer";
  const auto beats = [&] {
    std::size_t n = 0;
    for (const auto& command : queue->seen()) n += command.kind() == 7 ? 1 : 0;
    return n;
  };
  // A beat already on its way to the timer thread may still land.
  std::this_thread::sleep_for(milliseconds(40));
  const std::size_t posted = beats();
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(beats(), posted);
  forget_sent();
  ASSERT_TRUE(logic().send_writer_heartbeat({id}));
  EXPECT_TRUE(sent().empty());
}

// A HEARTBEAT to one matched reader: a preemptive one only to a reliable reader that was not
// yet sent one, with a GAP for what is irrelevant to it.
TEST_F(UserFeedbackTest, ReaderHeartbeatGoesOnlyWhereItIsNeeded) {
  struct Case {
    const char* name;
    qos::ReliabilityQosPolicyKind reliability;
    bool already_sent;
    std::uint8_t preemptive;
    std::vector<std::string> kinds;
  };
  using enum qos::ReliabilityQosPolicyKind;
  const std::vector<Case> cases = {
      {"preemptive, first", Reliable, false, 1, {"HEARTBEAT", "GAP"}},
      {"preemptive, already sent", Reliable, true, 1, {}},
      {"not preemptive, already sent", Reliable, true, 0, {"HEARTBEAT"}},
      {"best effort", BestEffort, false, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wire();
    auto w = writer();
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(write(*w));
    const RemoteReader r{1, 1, c.reliability};
    ReaderProxy p = proxy(r, sn_of(2));
    p.irrelevant_up_to_sn = sn_of(2);
    p.heartbeat_sent = c.already_sent;
    ASSERT_TRUE(w->matched_reader_add(p));
    forget_sent();
    ASSERT_TRUE(logic().send_reader_heartbeat({w->guid().entity_id, reader_guid(r), c.preemptive}));
    EXPECT_EQ(kinds(), c.kinds);
  }
  const auto unknown = logic().send_reader_heartbeat({writer()->guid().entity_id, {}, 1});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(),
            RtpsError(RtpsErrorCode::MatchedEntityNotFound, "Matched remote entity not found"));
}

}  // namespace
}  // namespace zorvane::rtps::logic::test_support::writer_traffic
