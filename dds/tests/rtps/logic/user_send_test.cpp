#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "builtin/parameter_list/parameter_id.hpp"
#include "common/scoped_env_override.hpp"
#include "rtps/entities/history/cache_change.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/entities/writer/stateless_writer.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "rtps/logic/logic_test_util.hpp"
#include "rtps/logic/send_credit.hpp"
#include "rtps/logic/user_logic.hpp"
#include "rtps/logic/writer_traffic_test_util.hpp"
#include "rtps/messages/message_receiver.hpp"

namespace zorvane::rtps::logic::test_support {
namespace {

namespace sub = messages::submessages;
namespace qos = infrastructure::qos;
using entities::history::CacheChange;
using entities::history::ChangeKind;
using entities::writer::ReaderLocator;
using entities::writer::ReaderProxy;
using entities::writer::StatefulWriter;
using entities::writer::StatelessWriter;
using types::SequenceNumber;

constexpr types::EntityId kUnknownReader{};

SequenceNumber seq(std::int64_t value) { return SequenceNumber::from_value(value); }

using UserSendTest = writer_traffic::WriterTrafficTest;
using writer_traffic::Outgoing;
using writer_traffic::OutgoingSub;
using writer_traffic::RemoteReader;

// Readers of one participant at equal locators that need just the new change share one DATA
// addressed to no reader in particular; a reader at other locators, or one that also needs a
// GAP, is sent its own.
TEST_F(UserSendTest, ReadersOfOneParticipantAtEqualLocatorsShareOneData) {
  auto writer = stateful_writer();
  (void)writer->next_sequence_number();  // 1 never reaches the history
  const RemoteReader a{1, 1}, b{1, 2},
      elsewhere{1, 3, qos::ReliabilityQosPolicyKind::Reliable, 7412};
  const RemoteReader gapped{1, 4};
  for (auto p : {proxy(a), proxy(b), proxy(elsewhere), proxy(gapped, seq(0))}) {
    ASSERT_TRUE(writer->matched_reader_add(p));
  }
  const std::uint32_t count = writer->heartbeat_count();
  ASSERT_TRUE(write(*writer));

  const auto messages = sent();
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[0].locator, reader_locator(a));
  EXPECT_EQ(messages[0].destination, peer_prefix(1));
  EXPECT_EQ(messages[0].kinds(), (std::vector<std::string>{"DATA", "HEARTBEAT"}));
  EXPECT_EQ(messages[0].subs[0].reader_id, kUnknownReader);
  EXPECT_EQ(messages[0].subs[0].first, 2);
  EXPECT_EQ(messages[0].subs[1].reader_id, kUnknownReader);
  EXPECT_EQ(messages[0].subs[1].count, count);

  EXPECT_EQ(messages[1].locator, reader_locator(elsewhere));
  EXPECT_EQ(messages[1].subs[0].reader_id, reader_guid(elsewhere).entity_id);

  EXPECT_EQ(messages[2].kinds(), (std::vector<std::string>{"GAP"}));
  EXPECT_EQ(messages[2].subs[0].reader_id, reader_guid(gapped).entity_id);
  EXPECT_EQ(messages[2].subs[0].first, 1);
  EXPECT_EQ(messages[2].subs[0].last, 1);
  EXPECT_EQ(messages[3].kinds(), (std::vector<std::string>{"DATA", "HEARTBEAT"}));
  EXPECT_EQ(messages[3].subs[0].reader_id, reader_guid(gapped).entity_id);

  // One HEARTBEAT count per message that carried one, and every reader reached is marked.
  EXPECT_EQ(writer->heartbeat_count(), count + 3);
  for (const RemoteReader& r : {a, b, elsewhere, gapped}) {
    const auto p = lookup(*writer, r);
    EXPECT_EQ(p->highest_sent_sn, seq(2));
    EXPECT_TRUE(p->heartbeat_sent);
  }
}

// A reliable reader is told of the numbers missing from the history before it gets the next
// change; a best-effort one is just given the change, with no HEARTBEAT behind it.
TEST_F(UserSendTest, MissingNumbersGoAsGapOnlyToReliableReaders) {
  struct Case {
    qos::ReliabilityQosPolicyKind reliability;
    std::vector<std::vector<std::string>> kinds;
    std::uint32_t heartbeats;
  };
  const std::vector<Case> cases = {
      {qos::ReliabilityQosPolicyKind::Reliable, {{"GAP"}, {"DATA", "HEARTBEAT"}}, 1},
      {qos::ReliabilityQosPolicyKind::BestEffort, {{"DATA"}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.reliability));
    wire();
    forget_sent();
    auto writer = stateful_writer();
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(write(*writer));
    for (int removed : {4, 5, 6}) remove(*writer, removed);
    const RemoteReader r{1, 1, c.reliability};
    ASSERT_TRUE(writer->matched_reader_add(proxy(r, seq(3))));
    const std::uint32_t count = writer->heartbeat_count();
    ASSERT_TRUE(write(*writer));

    const auto messages = sent();
    ASSERT_EQ(messages.size(), c.kinds.size());
    for (std::size_t i = 0; i < messages.size(); ++i) EXPECT_EQ(messages[i].kinds(), c.kinds[i]);
    if (c.kinds.size() == 2) {
      EXPECT_EQ(messages[0].subs[0].first, 4);
      EXPECT_EQ(messages[0].subs[0].last, 6);
      const OutgoingSub& heartbeat = messages[1].subs[1];
      EXPECT_EQ(heartbeat.first, 1);
      EXPECT_EQ(heartbeat.last, 7);
    }
    EXPECT_EQ(messages.back().subs[0].first, 7);
    EXPECT_EQ(writer->heartbeat_count(), count + c.heartbeats);
    EXPECT_EQ(lookup(*writer, r)->heartbeat_sent, c.heartbeats > 0);
    EXPECT_EQ(lookup(*writer, r)->highest_sent_sn, seq(7));
  }
}

// Changes a reader need not see are declared irrelevant by a GAP (reliable) or skipped
// (best-effort), and its irrelevant mark follows.
TEST_F(UserSendTest, IrrelevantChangesAreGappedNotSent) {
  struct Case {
    const char* name;
    std::optional<std::int64_t> coherent_set;
    std::size_t payload;
    qos::ReliabilityQosPolicyKind reliability;
    std::vector<std::string> kinds;
    std::int64_t irrelevant_after;
  };
  using enum qos::ReliabilityQosPolicyKind;
  const std::vector<Case> cases = {
      {"empty payload next to the mark", std::nullopt, 0, Reliable, {"GAP"}, 3},
      {"empty payload, best effort", std::nullopt, 0, BestEffort, {}, 3},
      {"coherent set at the mark", 2, 16, Reliable, {"GAP"}, 3},
      {"coherent set beyond the mark", 3, 16, Reliable, {"DATA", "HEARTBEAT"}, 2},
      {"payload next to the mark", std::nullopt, 16, Reliable, {"DATA", "HEARTBEAT"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wire();
    forget_sent();
    auto writer = stateful_writer();
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(write(*writer));
    const RemoteReader r{1, 1, c.reliability};
    ReaderProxy p = proxy(r, seq(2));
    p.irrelevant_up_to_sn = seq(2);
    ASSERT_TRUE(writer->matched_reader_add(p));

    CacheChange change(ChangeKind::Alive, writer->guid(), {}, writer->next_sequence_number(),
                       std::vector<std::uint8_t>(c.payload, 1), std::nullopt, 65000, 1024);
    if (c.coherent_set) change.presentation_info.coherent_set = seq(*c.coherent_set);
    ASSERT_TRUE(writer->writer_cache()->lock()->add_change(
        std::make_shared<const CacheChange>(std::move(change)), *writer));

    const auto messages = sent();
    std::vector<std::string> kinds;
    for (const auto& m : messages) {
      for (const auto& k : m.kinds()) kinds.push_back(k);
    }
    EXPECT_EQ(kinds, c.kinds);
    if (!kinds.empty() && kinds[0] == "GAP") {
      EXPECT_EQ(messages[0].subs[0].first, 3);
      EXPECT_EQ(messages[0].subs[0].last, 3);
    }
    EXPECT_EQ(lookup(*writer, r)->irrelevant_up_to_sn, seq(c.irrelevant_after));
    EXPECT_EQ(lookup(*writer, r)->highest_sent_sn, seq(3));
  }
}

// With the piggy-backed HEARTBEAT switched off, nothing rides behind the DATA, the count stays
// and no reader is marked, but the periodic heartbeat starts all the same.
TEST_F(UserSendTest, PiggybackSwitchDecidesTheHeartbeatButNotTheTimer) {
  for (const bool disabled : {false, true}) {
    SCOPED_TRACE(disabled);
    wire();
    forget_sent();
    auto writer = stateful_writer(disabled);
    const RemoteReader r{1, 1};
    ASSERT_TRUE(writer->matched_reader_add(proxy(r)));
    const std::uint32_t count = writer->heartbeat_count();
    ASSERT_FALSE(writer->is_heartbeat_active());
    ASSERT_TRUE(write(*writer));

    const auto messages = sent();
    ASSERT_EQ(messages.size(), 1u);
    const std::vector<std::string> expected =
        disabled ? std::vector<std::string>{"DATA"} : std::vector<std::string>{"DATA", "HEARTBEAT"};
    EXPECT_EQ(messages[0].kinds(), expected);
    EXPECT_EQ(writer->heartbeat_count(), disabled ? count : count + 1);
    EXPECT_EQ(lookup(*writer, r)->heartbeat_sent, !disabled);
    EXPECT_TRUE(writer->is_heartbeat_active());
  }
}

// The pass starts the writer's periodic heartbeat with its own period: the timer asks the
// sending task for the writer's HEARTBEAT again and again.
TEST_F(UserSendTest, PassStartsThePeriodicHeartbeat) {
  auto writer = stateful_writer(false, {0, 20'000'000});
  ASSERT_TRUE(writer->matched_reader_add(proxy({1, 1})));
  ASSERT_TRUE(write(*writer));
  const auto beats = [&] {
    std::size_t n = 0;
    for (const auto& command : queue->seen()) {
      const auto* beat = std::get_if<entities::ports::WriterHeartbeat>(&command.payload);
      if (beat != nullptr && beat->writer_id == writer->guid().entity_id) ++n;
    }
    return n;
  };
  EXPECT_TRUE(eventually([&] { return beats() >= 3; }, std::chrono::seconds(5)));
}

// No DATA to a reader that announced content filters claims a filter result, on any of the
// sending roads: the writer evaluates none, and a reader trusting a claimed "passed" would
// deliver what its filter refuses. The DATA still carry the change's own inline QoS.
TEST_F(UserSendTest, DataClaimsNoFilterResult) {
  struct Case {
    const char* road;
    int held_before;  // changes written before the reader matched
    std::optional<SequenceNumber> highest_sent;
    bool second_reader;  // a reader of the same participant at the same locator
    std::size_t data_sent;
  };
  const std::vector<Case> cases = {
      {"alone", 0, std::nullopt, false, 1},
      {"shared with a sibling", 0, std::nullopt, true, 1},
      {"after a GAP", 1, seq(0), false, 1},
      {"a packed run", 2, std::nullopt, false, 3},
  };
  namespace pl = zorvane::builtin::parameter_list;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.road);
    wire();
    auto writer = stateful_writer();
    for (int i = 0; i < c.held_before; ++i)
      ASSERT_TRUE(write(*writer, 16, ChangeKind::NotAliveDisposed));
    if (c.highest_sent) remove(*writer, 1);
    ReaderProxy p = proxy({1, 1}, c.highest_sent);
    p.filter_signatures = std::vector<entities::writer::FilterSignature>{{}, {1}};
    ASSERT_TRUE(writer->matched_reader_add(p));
    if (c.second_reader) {
      ASSERT_TRUE(writer->matched_reader_add(proxy({1, 2})));
    }
    forget_sent();
    ASSERT_TRUE(write(*writer, 16, ChangeKind::NotAliveDisposed));

    std::size_t data = 0;
    for (const auto& message : sent()) {
      for (const auto& s : message.subs) {
        if (s.kind != "DATA") continue;
        ++data;
        ASSERT_TRUE(s.inline_qos);
        EXPECT_EQ(s.inline_qos->find(pl::pid(pl::ParameterId::PID_CONTENT_FILTER_INFO)), nullptr);
        EXPECT_NE(s.inline_qos->find(pl::pid(pl::ParameterId::PID_STATUS_INFO)), nullptr);
      }
    }
    EXPECT_EQ(data, c.data_sent);
  }
}

// The fragments of one change go ZORVANE_MAX_MESSAGE_SIZE / fragment size to a DATA_FRAG (the
// size being 65000 unless set from 1 to 65000), in order, each message within the maximum; a
// best-effort reader of a reliable writer gets them all in one pass, credit or not.
TEST_F(UserSendTest, FragmentsPerDataFragFollowTheMaximumMessageSize) {
  struct Case {
    std::optional<std::string> max_size;
    std::uint32_t per_message;
  };
  const std::vector<Case> cases = {{std::nullopt, 63}, {"0", 63},   {"70000", 63},
                                   {"65000", 63},      {"4096", 4}, {"1000", 1}};
  constexpr std::size_t kSample = 200'000;  // 196 fragments of 1024
  for (const Case& c : cases) {
    SCOPED_TRACE(c.max_size.value_or("unset"));
    zorvane::test_support::ScopedEnvOverrides env;
    if (c.max_size) env.set("ZORVANE_MAX_MESSAGE_SIZE", *c.max_size);
    wire();
    forget_sent();
    auto writer = stateful_writer();
    const RemoteReader r{1, 1, qos::ReliabilityQosPolicyKind::BestEffort};
    ASSERT_TRUE(writer->matched_reader_add(proxy(r)));
    ASSERT_TRUE(write(*writer, kSample));

    const auto messages = sent();
    std::uint32_t next = 1;
    for (const auto& m : messages) {
      ASSERT_EQ(m.kinds(), std::vector<std::string>{"DATA_FRAG"});
      EXPECT_EQ(m.subs[0].fragment_start, next);
      EXPECT_EQ(m.subs[0].fragments, std::min<std::uint32_t>(c.per_message, 197 - next));
      EXPECT_LE(m.bytes, 65000u + 200u);
      next += m.subs[0].fragments;
    }
    EXPECT_EQ(next, 197u);
  }
}

// A reliable reader's fragments stop where the credit ends (default budget 87381 bytes): the
// first DATA_FRAG always goes and carries the HEARTBEAT; the rest waits for repair.
TEST_F(UserSendTest, ReliableFragmentsStopAtTheCredit) {
  if (select_fragment_batches({{1, 1, 1}}, 1024, 1024, 1, 1'000'000, true, false).batches.empty()) {
    GTEST_SKIP() << "the send credit is not in this build yet";
  }
  auto writer = stateful_writer();
  const RemoteReader r{1, 1};
  ASSERT_TRUE(writer->matched_reader_add(proxy(r)));
  const std::uint32_t count = writer->heartbeat_count();
  ASSERT_TRUE(write(*writer, 100'000));  // 98 fragments: batches of 63 and 35

  const auto messages = sent();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].kinds(), (std::vector<std::string>{"DATA_FRAG", "HEARTBEAT"}));
  EXPECT_EQ(messages[0].subs[0].fragment_start, 1u);
  EXPECT_EQ(messages[0].subs[0].fragments, 63u);
  EXPECT_EQ(writer->heartbeat_count(), count + 1);
  EXPECT_TRUE(lookup(*writer, r)->heartbeat_sent);
}

// A reader that lacks several whole changes gets them packed into as few datagrams as the
// maximum message size allows, each DATA behind an INFO_TS only where its source time differs
// from the one before, and one HEARTBEAT behind the last.
TEST_F(UserSendTest, ConsecutiveChangesShareDatagrams) {
  struct Case {
    std::optional<std::string> max_size;
    std::vector<std::vector<std::string>> kinds;
    std::vector<std::uint32_t> stamped_seconds;
  };
  // A new datagram states its time again, even the time of the DATA before.
  const std::vector<Case> cases = {
      {std::nullopt, {{"DATA", "DATA", "DATA", "DATA", "HEARTBEAT"}}, {100, 200, 300}},
      {"450", {{"DATA", "DATA"}, {"DATA", "DATA", "HEARTBEAT"}}, {100, 200, 200, 300}},
  };
  const std::vector<types::RtpsTime> times = {{100, 0}, {200, 0}, {200, 0}, {300, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.max_size.value_or("unset"));
    zorvane::test_support::ScopedEnvOverrides env;
    if (c.max_size) env.set("ZORVANE_MAX_MESSAGE_SIZE", *c.max_size);
    wire();
    auto writer = stateful_writer();
    const auto add = [&](const types::RtpsTime& time) {
      return writer->writer_cache()->lock()->add_change(
          std::make_shared<const CacheChange>(
              CacheChange(ChangeKind::Alive, writer->guid(), {}, writer->next_sequence_number(),
                          std::vector<std::uint8_t>(100, 1), time, 65000, 1024)),
          *writer);
    };
    for (std::size_t i = 0; i < 3; ++i) ASSERT_TRUE(add(times[i]));
    // A durable reader matched now lacks 1 to 3 when 4 comes.
    const RemoteReader r{1, 1};
    ASSERT_TRUE(writer->matched_reader_add(proxy(r)));
    forget_sent();
    const std::uint32_t count = writer->heartbeat_count();
    ASSERT_TRUE(add(times[3]));

    const auto messages = sent();
    ASSERT_EQ(messages.size(), c.kinds.size());
    std::vector<std::int64_t> numbers;
    std::vector<std::uint32_t> stamps;
    for (std::size_t i = 0; i < messages.size(); ++i) {
      EXPECT_EQ(messages[i].kinds(), c.kinds[i]);
      EXPECT_LE(messages[i].bytes, c.max_size ? 450u : 65000u);
      for (const auto& s : messages[i].subs) {
        if (s.kind == "DATA") numbers.push_back(s.first);
        EXPECT_EQ(s.reader_id, reader_guid(r).entity_id);
      }
      for (const auto& t : messages[i].timestamps) stamps.push_back(t.seconds);
    }
    EXPECT_EQ(numbers, (std::vector<std::int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(stamps, c.stamped_seconds);
    EXPECT_EQ(writer->heartbeat_count(), count + 1);
    EXPECT_TRUE(lookup(*writer, r)->heartbeat_sent);
  }
}

// A best-effort writer sends every change above a reader locator's mark, in order, and moves
// the mark to the last one.
TEST_F(UserSendTest, StatelessWriterSendsWhatTheLocatorLacks) {
  auto writer = stateless_writer();
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(write(*writer));
  remove(*writer, 1);
  remove(*writer, 2);
  const RemoteReader r{1, 1, qos::ReliabilityQosPolicyKind::BestEffort};
  ReaderLocator record;
  record.locator = reader_locator(r);
  record.remote_reader_guid = reader_guid(r);
  record.highest_sent_sn = seq(5);
  ASSERT_TRUE(writer->reader_locator_add(record));
  ASSERT_TRUE(write(*writer));

  const auto messages = sent();
  std::vector<std::int64_t> numbers;
  for (const auto& m : messages) {
    EXPECT_EQ(m.locator, reader_locator(r));
    EXPECT_EQ(m.destination, peer_prefix(1));
    ASSERT_EQ(m.kinds(), std::vector<std::string>{"DATA"});
    EXPECT_EQ(m.subs[0].reader_id, reader_guid(r).entity_id);
    numbers.push_back(m.subs[0].first);
  }
  EXPECT_EQ(numbers, (std::vector<std::int64_t>{6, 7, 8}));
  EXPECT_EQ(writer->reader_locator_lookup(reader_guid(r))->highest_sent_sn, seq(8));
}

// A HEARTBEAT to one reader announces the history's range (an empty history: the number after
// the last written, then the last written), counts, marks the reader, and with `send_gap` is
// followed by a GAP for what is irrelevant to it; a best-effort reader gets nothing.
TEST_F(UserSendTest, HeartbeatToOneReader) {
  struct Case {
    const char* name;
    qos::ReliabilityQosPolicyKind reliability;
    bool empty_history;
    bool send_gap;
    std::vector<std::vector<std::string>> kinds;
    std::int64_t first, last;
  };
  using enum qos::ReliabilityQosPolicyKind;
  const std::vector<Case> cases = {
      {"reliable", Reliable, false, false, {{"HEARTBEAT"}}, 2, 3},
      {"reliable with gap", Reliable, false, true, {{"HEARTBEAT"}, {"GAP"}}, 2, 3},
      {"empty history", Reliable, true, true, {{"HEARTBEAT"}}, 4, 3},
      {"best effort", BestEffort, false, true, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wire();
    auto writer = stateful_writer();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(write(*writer));
    remove(*writer, 1);
    if (c.empty_history) {
      remove(*writer, 2);
      remove(*writer, 3);
    }
    const RemoteReader r{1, 1, c.reliability};
    ReaderProxy p = proxy(r, seq(3));
    p.irrelevant_up_to_sn = seq(2);
    ASSERT_TRUE(writer->matched_reader_add(p));
    forget_sent();
    const std::uint32_t count = writer->heartbeat_count();

    auto logic = user_logic_of(*participant);
    ASSERT_TRUE(logic);
    {
      auto cache = writer->writer_cache()->lock();
      ASSERT_TRUE(logic->send_heartbeat_to_reader_locked(*writer, p, c.send_gap, *cache));
    }
    const auto messages = sent();
    ASSERT_EQ(messages.size(), c.kinds.size());
    for (std::size_t i = 0; i < messages.size(); ++i) EXPECT_EQ(messages[i].kinds(), c.kinds[i]);
    if (!messages.empty()) {
      const OutgoingSub& heartbeat = messages[0].subs[0];
      EXPECT_EQ(heartbeat.reader_id, reader_guid(r).entity_id);
      EXPECT_EQ(heartbeat.first, c.first);
      EXPECT_EQ(heartbeat.last, c.last);
      EXPECT_EQ(heartbeat.count, count);
    }
    if (messages.size() == 2) {
      EXPECT_EQ(messages[1].subs[0].first, 2);
      EXPECT_EQ(messages[1].subs[0].last, 2);
    }
    EXPECT_EQ(writer->heartbeat_count(), messages.empty() ? count : count + 1);
    EXPECT_EQ(lookup(*writer, r)->heartbeat_sent, !messages.empty());
  }
}

// A pass of a logic whose participant is gone fails, unless a best-effort writer has nothing
// to send.
TEST_F(UserSendTest, PassWithoutParticipant) {
  auto gone = RtpsParticipant::create(0, 1, {"127.0.0.1"}, {}, {});
  UserLogic orphan(gone, transport);
  gone.reset();

  auto reliable = stateful_writer();
  ASSERT_TRUE(write(*reliable));
  auto best_effort = stateless_writer();
  ASSERT_TRUE(write(*best_effort));
  const auto pass = [&](entities::writer::RtpsWriter& writer) {
    return orphan.send_new_change_locked(writer, *writer.writer_cache()->lock());
  };
  EXPECT_TRUE(pass(*best_effort));  // no reader locator: nothing collected

  ReaderLocator record;
  record.locator = reader_locator({});
  record.remote_reader_guid = reader_guid({});
  ASSERT_TRUE(best_effort->reader_locator_add(record));
  for (entities::writer::RtpsWriter* writer :
       std::initializer_list<entities::writer::RtpsWriter*>{reliable.get(), best_effort.get()}) {
    const auto result = pass(*writer);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code(), RtpsErrorCode::ArcUpgradeError);
    EXPECT_EQ(result.error().message(), "Participant already dropped");
  }
  EXPECT_EQ(best_effort->reader_locator_lookup(reader_guid({}))->highest_sent_sn,
            types::SEQUENCENUMBER_UNKNOWN);
}

// A HEARTBEAT or GAP to a reader with no locator is not sent and says so; nothing is counted.
TEST_F(UserSendTest, ReaderWithoutLocatorsIsReported) {
  auto writer = stateful_writer();
  ASSERT_TRUE(write(*writer));
  ReaderProxy p = proxy({1, 1});
  p.unicast_locator_list.clear();
  ASSERT_TRUE(writer->matched_reader_add(p));
  auto logic = user_logic_of(*participant);
  const std::uint32_t count = writer->heartbeat_count();
  RtpsResult<void> heartbeat;
  {
    auto cache = writer->writer_cache()->lock();
    heartbeat = logic->send_heartbeat_to_reader_locked(*writer, p, false, *cache);
  }
  auto gap = logic->send_gap_to_reader(writer->guid(), p, writer->guid().entity_id, seq(1), seq(1));
  for (const auto& result : {heartbeat, gap}) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code(), RtpsErrorCode::InvalidEntityKind);
    EXPECT_EQ(result.error().message(), "No valid locators found");
  }
  EXPECT_EQ(writer->heartbeat_count(), count);
  EXPECT_FALSE(lookup(*writer, {1, 1})->heartbeat_sent);
}

}  // namespace
}  // namespace zorvane::rtps::logic::test_support
