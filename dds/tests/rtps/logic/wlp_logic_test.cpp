// The writer-liveliness logic on a wired participant: remote writers watched for the local
// readers matched with them (expiry, participant messages, unregistration) and local writers
// watched once matched, whatever their reliability.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "builtin/topic/participant_message_data.hpp"
#include "infrastructure/status.hpp"
#include "infrastructure/status_kind.hpp"
#include "rtps/builtin/builtin_endpoints.hpp"
#include "rtps/entities/reader/writer_proxy.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "rtps/logic/builtin_endpoint_matching.hpp"
#include "rtps/logic/message_header.hpp"
#include "rtps/logic/user_logic.hpp"
#include "rtps/logic/wlp_internal.hpp"
#include "rtps/messages/message_receiver.hpp"
#include "rtps/messages/submessages/data.hpp"
#include "rtps/messages/submessages/heartbeat.hpp"
#include "sedp_matching_test_util.hpp"

namespace zorvane::rtps::logic {
namespace {

using namespace test_support;
using infrastructure::LivelinessChangedStatus;
using infrastructure::StatusKind;
using zorvane::builtin::topic::kAutomaticLivelinessUpdate;
using zorvane::builtin::topic::kManualLivelinessUpdate;
using zorvane::builtin::topic::ParticipantMessageData;
using zorvane::builtin::topic::ParticipantMessageDataKind;
using LivelinessKind = qos::LivelinessQosPolicyKind;
using std::chrono::milliseconds;

// (alive_count_change, not_alive_count_change)
using WlpCountChange = std::pair<std::int32_t, std::int32_t>;
constexpr WlpCountChange kNewAlive{1, 0};
constexpr WlpCountChange kLost{-1, 1};
constexpr WlpCountChange kAliveAgain{1, -1};

class WlpLogicTest : public SedpMatchingTest {
 protected:
  void SetUp() override {
    factory.real_wlp = true;
    SedpMatchingTest::SetUp();
    wlp = factory.real;
    ASSERT_NE(wlp, nullptr);
  }

  // A remote writer of peer 1 with `kind` and `lease`, matched with `reader`.
  PublicationData watched_remote_writer(const std::shared_ptr<entities::reader::StatefulReader>& r,
                                        std::uint8_t key, LivelinessKind kind,
                                        infrastructure::Duration lease) {
    PublicationData remote = remote_writer(key);
    remote.liveliness = {kind, lease};
    EXPECT_TRUE(sedp->match_local_reader(r, remote));
    return remote;
  }

  // The LIVELINESS_CHANGED events so far for writer `writer` (all writers when none), in `log`
  // or else in `statuses`.
  std::vector<WlpCountChange> liveliness_changes(std::optional<types::Guid> writer = std::nullopt,
                                                 StatusLog* log = nullptr) {
    StatusLog& from = log ? *log : statuses;
    std::lock_guard lock(from.mutex);
    std::vector<WlpCountChange> changes;
    for (const auto& entry : from.entries) {
      if (entry.kind != StatusKind::LIVELINESS_CHANGED.to_bits()) continue;
      const auto status = std::any_cast<LivelinessChangedStatus>(*entry.status);
      if (writer && status.last_publication_handle != types::InstanceHandle::from_guid(*writer)) {
        continue;
      }
      changes.emplace_back(status.alive_count_change, status.not_alive_count_change);
    }
    return changes;
  }
  std::size_t lost_reports() {
    std::lock_guard lock(statuses.mutex);
    return static_cast<std::size_t>(std::count_if(
        statuses.entries.begin(), statuses.entries.end(),
        [](const auto& entry) { return entry.kind == StatusKind::LIVELINESS_LOST.to_bits(); }));
  }

  // A participant message of peer 1 with `kind`, as its participant-message writer sends it.
  static messages::submessages::Data participant_message(const ParticipantMessageDataKind& kind,
                                                         types::SequenceNumber sn = {0, 1}) {
    messages::submessages::Data data;
    data.reader_id = builtin::kParticipantMessageReaderId;
    data.writer_id = builtin::kParticipantMessageWriterId;
    data.writer_sn = sn;
    data.serialized_payload = ParticipantMessageData{peer_prefix(1), kind, {}}.to_bytes();
    return data;
  }

  // (alive_count, not_alive_count) of `writer` as a reader reporting to `log` sums them up.
  WlpCountChange liveliness_counts(const types::Guid& writer, StatusLog& log) {
    WlpCountChange sum{0, 0};
    for (const auto& [alive, not_alive] : liveliness_changes(writer, &log)) {
      sum.first += alive;
      sum.second += not_alive;
    }
    return sum;
  }

  std::shared_ptr<WlpLogic> wlp;
  // Two readers' own status logs, for the counts each of them sees.
  StatusLog first_log;
  StatusLog second_log;
};

TEST_F(WlpLogicTest, ExpiredRemoteWriterIsAliveAgainWithTheNextAutomaticMessage) {
  auto reader = add_reader();
  const auto start = std::chrono::steady_clock::now();
  const PublicationData remote =
      watched_remote_writer(reader, 1, LivelinessKind::Automatic, {1, 0});
  EXPECT_EQ(liveliness_changes(), std::vector<WlpCountChange>{kNewAlive});

  // Nothing asserts it: its lease runs out after about a second.
  ASSERT_TRUE(eventually([&] { return liveliness_changes().size() == 2; }, milliseconds(5000)));
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(900));
  EXPECT_EQ(liveliness_changes().back(), kLost);
  // Its readers hear of the loss just before the logic marks it not alive.
  ASSERT_TRUE(eventually([&] { return wlp->monitored_not_alive(remote.endpoint_guid) == true; }));

  // The message comes in as discovery traffic, from the peer's participant-message writer.
  participant->builtin_endpoints()
      .pair(builtin::BuiltinEndpoints::kParticipantMessages)
      .reader->matched_writer_add(entities::reader::WriterProxy(
          types::Guid{peer_prefix(1), builtin::kParticipantMessageWriterId}, {}, {}, {}, nullptr));
  const auto data = participant_message(kAutomaticLivelinessUpdate);
  const messages::MessageReceiver receiver(participant->guid_prefix(),
                                           common::SocketAddressV4{{127, 0, 0, 1}, 7400});
  ASSERT_TRUE(sedp->handle_builtin_data(MessageHeader{.guid_prefix = peer_prefix(1)},
                                        messages::submessages::SubmessageHeader{}, data, receiver));
  EXPECT_EQ(liveliness_changes(), (std::vector<WlpCountChange>{kNewAlive, kLost, kAliveAgain}));
  EXPECT_EQ(wlp->monitored_not_alive(remote.endpoint_guid), false);

  // Watched again from then on.
  ASSERT_TRUE(eventually([&] { return liveliness_changes().size() == 4; }, milliseconds(5000)));
  EXPECT_EQ(liveliness_changes().back(), kLost);
}

TEST_F(WlpLogicTest, EachParticipantMessageKindAssertsOnlyItsOwnWriters) {
  auto reader = add_reader();
  const infrastructure::Duration lease{0, 200'000'000};
  const types::Guid automatic =
      watched_remote_writer(reader, 1, LivelinessKind::Automatic, lease).endpoint_guid;
  const types::Guid by_participant =
      watched_remote_writer(reader, 2, LivelinessKind::ManualByParticipant, lease).endpoint_guid;
  const types::Guid by_topic =
      watched_remote_writer(reader, 3, LivelinessKind::ManualByTopic, lease).endpoint_guid;
  const std::vector<types::Guid> all = {automatic, by_participant, by_topic};
  const auto all_lost = [&] {
    return std::all_of(all.begin(), all.end(),
                       [&](const types::Guid& w) { return wlp->monitored_not_alive(w) == true; });
  };
  ASSERT_TRUE(eventually(all_lost));

  struct Case {
    const char* name;
    ParticipantMessageDataKind kind;
    types::Guid asserted;
  };
  for (const Case& c : {Case{"manual", kManualLivelinessUpdate, by_participant},
                        Case{"automatic", kAutomaticLivelinessUpdate, automatic}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(eventually(all_lost));
    ASSERT_TRUE(wlp->handle_participant_message(peer_prefix(1), participant_message(c.kind)));
    for (const auto& writer : all) {
      EXPECT_EQ(wlp->monitored_not_alive(writer), writer != c.asserted);
    }
    EXPECT_EQ(liveliness_changes(c.asserted).back(), kAliveAgain);
  }
  // The writer of the third kind was never told it is alive again.
  EXPECT_EQ(liveliness_changes(by_topic), (std::vector<WlpCountChange>{kNewAlive, kLost}));
}

// Liveliness HEARTBEATs of user writers travel to the user-traffic port; only the flagged ones
// assert the writer there.
TEST_F(WlpLogicTest, LivelinessHeartbeatOnTheUserPortAssertsItsWriter) {
  namespace sub = messages::submessages;
  auto reader = add_reader();
  const types::Guid writer =
      watched_remote_writer(reader, 1, LivelinessKind::ManualByTopic, {0, 200'000'000})
          .endpoint_guid;
  const auto user = user_logic_of(*participant);
  ASSERT_NE(user, nullptr);
  ASSERT_TRUE(eventually([&] { return wlp->monitored_not_alive(writer) == true; }));

  const sub::Heartbeat heartbeat{.reader_id = reader->guid().entity_id,
                                 .writer_id = writer.entity_id,
                                 .first_sn = {0, 1},
                                 .last_sn = {0, 0},
                                 .count = 1};
  const auto header_with = [](std::uint8_t flags) {
    return sub::SubmessageHeader{.submessage_id = sub::HEARTBEAT,
                                 .flags = static_cast<std::uint8_t>(sub::kEndiannessFlag | flags),
                                 .octets_to_next_header = 28};
  };
  ASSERT_TRUE(user->handle_heartbeat(MessageHeader{.guid_prefix = writer.prefix},
                                     header_with(sub::kFinalFlag), heartbeat));
  EXPECT_EQ(wlp->monitored_not_alive(writer), true);

  sub::Heartbeat flagged = heartbeat;
  flagged.count = 2;
  ASSERT_TRUE(user->handle_heartbeat(MessageHeader{.guid_prefix = writer.prefix},
                                     header_with(sub::kFinalFlag | sub::kLivelinessFlag), flagged));
  EXPECT_EQ(wlp->monitored_not_alive(writer), false);
  EXPECT_EQ(liveliness_changes(writer).back(), kAliveAgain);
}

TEST_F(WlpLogicTest, ShortParticipantMessageFailsAndAssertsNothing) {
  auto reader = add_reader();
  const types::Guid writer =
      watched_remote_writer(reader, 1, LivelinessKind::Automatic, {0, 200'000'000}).endpoint_guid;
  ASSERT_TRUE(eventually([&] { return wlp->monitored_not_alive(writer) == true; }));

  auto data = participant_message(kAutomaticLivelinessUpdate);
  const auto full = data.serialized_payload.view();
  data.serialized_payload = serialize::SharedBytes::copy_of(full.first(23));
  const auto handled = wlp->handle_participant_message(peer_prefix(1), data);
  ASSERT_FALSE(handled);
  EXPECT_EQ(handled.error().code(), RtpsErrorCode::DeserializationError);
  EXPECT_TRUE(handled.error().message().starts_with("WLP Logic: failed to deserialize data: "))
      << handled.error().message();
  EXPECT_EQ(wlp->monitored_not_alive(writer), true);
  EXPECT_EQ(liveliness_changes(writer), (std::vector<WlpCountChange>{kNewAlive, kLost}));
}

TEST_F(WlpLogicTest, UnregisteringTellsTheReadersWhatTheWriterWas) {
  struct Case {
    const char* name;
    bool expired_first;
    WlpCountChange removal;
  };
  std::uint8_t key = 1;
  for (const Case& c : {Case{"expired", true, {0, -1}}, Case{"alive", false, {-1, 0}}}) {
    SCOPED_TRACE(c.name);
    auto reader = add_reader();
    const infrastructure::Duration lease = c.expired_first
                                               ? infrastructure::Duration{0, 200'000'000}
                                               : infrastructure::Duration{30, 0};
    const types::Guid writer =
        watched_remote_writer(reader, key++, LivelinessKind::Automatic, lease).endpoint_guid;
    if (c.expired_first) {
      ASSERT_TRUE(eventually([&] { return wlp->monitored_not_alive(writer) == true; }));
    }
    const std::size_t before = liveliness_changes(writer).size();
    ASSERT_TRUE(wlp->unregister_monitored_writer(writer, reader->guid()));
    const auto changes = liveliness_changes(writer);
    ASSERT_EQ(changes.size(), before + 1);
    EXPECT_EQ(changes.back(), c.removal);
    EXPECT_EQ(wlp->monitored_not_alive(writer), std::nullopt);
    // Unregistered again, then forgotten as the removal of its participant does: not counted
    // off twice.
    ASSERT_TRUE(wlp->unregister_monitored_writer(writer, reader->guid()));
    ASSERT_TRUE(wlp->forget_monitored_writer(writer));
    EXPECT_EQ(liveliness_changes(writer).size(), before + 1);
  }
}

// Each local reader counts a remote writer once, whatever the other readers of that writer do.
TEST_F(WlpLogicTest, EachReaderCountsAWriterOnce) {
  enum class Step { None, UnmatchFirst, UnmatchBoth, ForgetWriter, RegisterFirstAgain };
  struct Case {
    const char* name;
    Step step;
    infrastructure::Duration lease;
    WlpCountChange first;   // (alive_count, not_alive_count) the first reader ends with
    WlpCountChange second;  // and the second
    bool monitored;         // whether the writer is still monitored afterwards
  };
  const infrastructure::Duration long_lease{30, 0};
  const infrastructure::Duration short_lease{1, 0};
  const Case cases[] = {
      {"both matched", Step::None, long_lease, {1, 0}, {1, 0}, true},
      {"first re-registered", Step::RegisterFirstAgain, long_lease, {1, 0}, {1, 0}, true},
      // The writer stays watched for the second reader, whose lease expiry still reaches it.
      {"first unmatched", Step::UnmatchFirst, short_lease, {0, 0}, {0, 1}, true},
      {"both unmatched", Step::UnmatchBoth, long_lease, {0, 0}, {0, 0}, false},
      {"writer forgotten", Step::ForgetWriter, long_lease, {0, 0}, {0, 0}, false},
  };
  std::uint8_t key = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto first = add_reader({}, kReaderKeyed, {}, &first_log);
    auto second = add_reader({}, kReaderKeyed, {}, &second_log);
    PublicationData remote =
        watched_remote_writer(first, key++, LivelinessKind::Automatic, c.lease);
    ASSERT_TRUE(sedp->match_local_reader(second, remote));
    const types::Guid writer = remote.endpoint_guid;
    PublicationData elsewhere = remote;
    elsewhere.partition.name = {"elsewhere"};

    switch (c.step) {
      case Step::None:
        break;
      case Step::RegisterFirstAgain:
        ASSERT_TRUE(wlp->register_monitored_writer(writer, first->guid(), c.lease,
                                                   LivelinessKind::Automatic));
        break;
      case Step::UnmatchFirst:
        ASSERT_TRUE(sedp->match_local_reader(first, elsewhere));
        ASSERT_TRUE(eventually([&] { return wlp->monitored_not_alive(writer) == true; }));
        EXPECT_EQ(liveliness_changes(writer, &second_log),
                  (std::vector<WlpCountChange>{kNewAlive, kLost}));
        break;
      case Step::UnmatchBoth:
        ASSERT_TRUE(sedp->match_local_reader(first, elsewhere));
        ASSERT_TRUE(sedp->match_local_reader(second, elsewhere));
        break;
      case Step::ForgetWriter:
        ASSERT_TRUE(participant->forget_remote_writer(writer));
        break;
    }
    EXPECT_EQ(liveliness_counts(writer, first_log), c.first);
    EXPECT_EQ(liveliness_counts(writer, second_log), c.second);
    EXPECT_EQ(wlp->monitored_not_alive(writer).has_value(), c.monitored);
    // A writer gone for good leaves its readers with one event each to count it off.
    if (!c.monitored) {
      EXPECT_EQ(liveliness_changes(writer, &first_log).size(), 2u);
      EXPECT_EQ(liveliness_changes(writer, &second_log).size(), 2u);
    }
  }
}

// A reader that starts following an expired writer counts it as not alive, and its assertion
// then brings every follower back once.
TEST_F(WlpLogicTest, ReaderJoiningAnExpiredWriterCountsItNotAlive) {
  auto first = add_reader({}, kReaderKeyed, {}, &first_log);
  auto second = add_reader({}, kReaderKeyed, {}, &second_log);
  const PublicationData remote =
      watched_remote_writer(first, 1, LivelinessKind::Automatic, {0, 200'000'000});
  const types::Guid writer = remote.endpoint_guid;
  ASSERT_TRUE(eventually([&] { return wlp->monitored_not_alive(writer) == true; }));
  ASSERT_TRUE(sedp->match_local_reader(second, remote));
  EXPECT_EQ(liveliness_counts(writer, second_log), (WlpCountChange{0, 1}));

  ASSERT_TRUE(wlp->assert_remote_writer_alive(writer));
  EXPECT_EQ(liveliness_changes(writer, &first_log),
            (std::vector<WlpCountChange>{kNewAlive, kLost, kAliveAgain}));
  EXPECT_EQ(liveliness_counts(writer, second_log), (WlpCountChange{1, 0}));
}

// Samples keep a writer alive however closely they follow each other: a burst restarts the
// lease once, and samples further apart than a moment restart it each; once they stop, the
// lease runs out.
TEST_F(WlpLogicTest, SamplesKeepAWriterAliveAndABurstRestartsItsLeaseOnce) {
  auto reader = add_reader();
  const PublicationData remote =
      watched_remote_writer(reader, 1, LivelinessKind::Automatic, {0, 200'000'000});
  const types::Guid writer = remote.endpoint_guid;
  const auto until = std::chrono::steady_clock::now() + milliseconds(600);
  while (std::chrono::steady_clock::now() < until) {
    for (int burst = 0; burst < 50; ++burst) ASSERT_TRUE(wlp->assert_remote_writer_alive(writer));
    std::this_thread::sleep_for(milliseconds(20));
  }
  EXPECT_EQ(liveliness_changes(writer), std::vector<WlpCountChange>{kNewAlive})
      << "lost while its samples came every 20 ms against a 200 ms lease";
  ASSERT_TRUE(eventually([&] { return wlp->monitored_not_alive(writer) == true; }));
  EXPECT_EQ(liveliness_changes(writer).back(), kLost);
}

// Whatever its kind, a writer whose samples keep coming stays alive past several leases, one
// whose samples stop is lost a lease after the last, and the next sample brings it back, watched
// again from then on.
TEST_F(WlpLogicTest, SamplesKeepEachKindAliveAndAResumedWriterIsRegained) {
  constexpr milliseconds kLease{100};
  const LivelinessKind kinds[] = {LivelinessKind::Automatic, LivelinessKind::ManualByParticipant,
                                  LivelinessKind::ManualByTopic};
  std::uint8_t key = 1;
  for (const LivelinessKind kind : kinds) {
    SCOPED_TRACE(static_cast<int>(kind));
    auto reader = add_reader();
    const types::Guid writer =
        watched_remote_writer(reader, key++, kind, {0, 100'000'000}).endpoint_guid;
    std::chrono::steady_clock::time_point last_sample;
    const auto write_for = [&](milliseconds span) {
      const auto until = std::chrono::steady_clock::now() + span;
      while (std::chrono::steady_clock::now() < until) {
        last_sample = std::chrono::steady_clock::now();
        ASSERT_TRUE(wlp->assert_remote_writer_alive(writer));
        std::this_thread::sleep_for(milliseconds(5));
      }
    };
    write_for(4 * kLease);
    EXPECT_EQ(liveliness_changes(writer), std::vector<WlpCountChange>{kNewAlive});

    ASSERT_TRUE(eventually([&] { return liveliness_changes(writer).size() == 2; }));
    EXPECT_GE(std::chrono::steady_clock::now() - last_sample, kLease);
    EXPECT_EQ(liveliness_changes(writer).back(), kLost);

    write_for(3 * kLease);
    EXPECT_EQ(liveliness_changes(writer),
              (std::vector<WlpCountChange>{kNewAlive, kLost, kAliveAgain}));
    ASSERT_TRUE(eventually([&] { return liveliness_changes(writer).size() == 4; }));
    EXPECT_EQ(liveliness_changes(writer).back(), kLost);
  }
}

// Samples from two threads that come about a lease apart race the monitor's lost reports:
// every report is followed by one regain, never two in a row, and a sample after the last
// report always brings the writer back.
TEST_F(WlpLogicTest, SamplesRacingTheLostReportAlternateWithIt) {
  auto reader = add_reader();
  const types::Guid writer =
      watched_remote_writer(reader, 1, LivelinessKind::Automatic, {0, 3'000'000}).endpoint_guid;
  const auto until = std::chrono::steady_clock::now() + milliseconds(400);
  const auto sender = [&](int offset_us) {
    for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
      (void)wlp->assert_remote_writer_alive(writer);
      std::this_thread::sleep_for(std::chrono::microseconds(2'500 + offset_us + (i % 7) * 150));
    }
  };
  std::thread first(sender, 0);
  std::thread second(sender, 333);
  first.join();
  second.join();
  // Still watched after the race: its lease runs out once more, and a sample brings it back.
  ASSERT_TRUE(eventually([&] { return wlp->monitored_not_alive(writer) == true; }));
  const std::size_t before = liveliness_changes(writer).size();
  ASSERT_TRUE(wlp->assert_remote_writer_alive(writer));
  const auto changes = liveliness_changes(writer);
  ASSERT_GT(changes.size(), before);
  EXPECT_GE(before, 2u);
  EXPECT_EQ(changes.front(), kNewAlive);
  for (std::size_t i = 1; i < changes.size(); ++i) {
    EXPECT_EQ(changes[i], i % 2 == 1 ? kLost : kAliveAgain) << "change " << i;
  }
  EXPECT_EQ(changes[before], kAliveAgain);
}

// A writer that misses its assertions loses its liveliness once it has a reader, best effort
// or reliable, and the next assertion clears the mark.
TEST_F(WlpLogicTest, MatchedWritersOfEitherReliabilityReportLivelinessLost) {
  const auto check = [&](auto writer, const SubscriptionData& remote) {
    const std::size_t before = lost_reports();
    ASSERT_TRUE(sedp->match_local_writer(writer, remote));
    ASSERT_TRUE(eventually([&] { return lost_reports() == before + 1; }));
    const auto lost = [&] {
      for (const auto& w : wlp->local_writers()) {
        if (w.guid == writer->guid()) return w.lost;
      }
      return false;
    };
    EXPECT_TRUE(lost());
    ASSERT_TRUE(wlp->assert_writer_liveliness(writer->guid()));
    EXPECT_FALSE(lost());
    // Off the watch again, so that it reports nothing while the next case counts.
    ASSERT_TRUE(wlp->unregister_local_writer(writer->guid()));
  };
  PublicationData manual;
  manual.liveliness = {LivelinessKind::ManualByTopic, {0, 200'000'000}};
  {
    SCOPED_TRACE("best effort");
    check(add_writer<entities::writer::StatelessWriter>(manual), remote_reader(1));
  }
  {
    SCOPED_TRACE("reliable");
    check(add_writer(manual), remote_reader(2, qos::ReliabilityQosPolicyKind::Reliable));
  }
}

// A participant message goes only to matched remote participant-message readers, and the
// writer's history keeps only the latest one, so a repair never brings back an older message.
TEST_F(WlpLogicTest, ParticipantMessageReplacesThePreviousOneAndNeedsAMatchedReader) {
  auto& writer = *participant->builtin_endpoints()
                      .pair(builtin::BuiltinEndpoints::kParticipantMessages)
                      .writer;
  const auto held = [&] {
    std::vector<types::SequenceNumber> out;
    for (const auto& [sn, change] : writer.writer_cache()->lock()->changes()) out.push_back(sn);
    return out;
  };
  // The participant messages sent so far, by sequence number.
  const auto sent = [&] {
    std::vector<types::SequenceNumber> out;
    std::lock_guard lock(transport->mutex);
    for (const auto& s : transport->sent) {
      const auto parsed = parse_sent(s.message);
      if (!parsed) continue;
      for (const auto& sub : parsed->message->submessages.view()) {
        const auto* data = sub.get_if<messages::submessages::Data>();
        if (data && data->writer_id == builtin::kParticipantMessageWriterId) {
          out.push_back(data->writer_sn);
        }
      }
    }
    return out;
  };

  ASSERT_TRUE(wlp->assert_participant_liveliness());
  EXPECT_TRUE(held().empty());
  EXPECT_TRUE(sent().empty());

  ASSERT_TRUE(match_remote_builtin_reader(writer, peer_announcement(1),
                                          builtin::kParticipantMessageReaderId));
  ASSERT_TRUE(wlp->assert_participant_liveliness());
  const types::SequenceNumber first = writer.last_change_sequence_number();
  ASSERT_TRUE(wlp->assert_participant_liveliness());
  const types::SequenceNumber second = writer.last_change_sequence_number();
  EXPECT_EQ(held(), std::vector<types::SequenceNumber>{second});
  EXPECT_EQ(sent(), (std::vector<types::SequenceNumber>{first, second}));
  const auto cache = writer.writer_cache()->lock();
  const auto message =
      ParticipantMessageData::from_bytes(cache->changes().begin()->second->data_bytes().view());
  ASSERT_TRUE(message);
  EXPECT_EQ(message->participant_guid_prefix, participant->guid_prefix());
  EXPECT_EQ(message->kind, kManualLivelinessUpdate);
}

// The fraction is rounded to nanoseconds before two thirds are taken; 0xffffffff is 0xffffffff ns.
TEST(WlpPeriodicInterval, TwoThirdsOfThePeriodInNanoseconds) {
  struct Case {
    types::RtpsDuration period;
    entities::ports::Duration expected;
  } cases[] = {
      {{3, 0}, {2, 0}},
      {{1, 0x80000000}, {1, 0}},
      {{0, 0x40000000}, {0, 166'666'666}},
      {{0, 11}, {0, 2}},  // 2.56 ns rounds to 3, not down to 2
      {{0, 0xfffffffe}, {0, 666'666'666}},
      {{0, 0xffffffff}, {2, 863'311'530}},
      {{-1, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wlp::periodic_interval(c.period), c.expected)
        << c.period.seconds << " " << c.period.fraction;
  }
}

}  // namespace
}  // namespace zorvane::rtps::logic
