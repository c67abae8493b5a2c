// The repeated SEDP HEARTBEAT to a new participant and its timer: the resend runs at its period
// while a reliable SEDP reader there lacks announcements, ends once all is acknowledged, and
// makes up for SEDP data lost while the participants discovered each other.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "rtps/entities/writer/writer_history_cache.hpp"
#include "rtps/logic/sedp_reception_test_util.hpp"
#include "rtps/messages/creation/acknack.hpp"

namespace zorvane::rtps::logic::test_support::reception {
namespace {

using builtin::BuiltinEndpoints;
using types::SequenceNumber;
using namespace std::chrono_literals;

// Loses the first `lose` sends, as a network may while two participants meet.
struct LossyTransport : FakeTransport {
  transport::IoResult<void> send(std::span<const std::uint8_t> message,
                                 const transport::SendDestination& destination) override {
    {
      std::lock_guard lock(mutex);
      if (lose > 0) {
        --lose;
        ++lost;
        return {};
      }
    }
    return FakeTransport::send(message, destination);
  }
  std::size_t lose = 0;
  std::size_t lost = 0;
};

// Executes the SEDP resends as the sending task does, on the thread that posts them (the timer
// thread), and records every command.
struct ResendExecutor final : ports::SendCommandQueue {
  void send_command(ports::SendCommand command) override {
    if (const auto sedp = logic.lock()) {
      if (const auto* c = std::get_if<ports::SedpPublicationsResend>(&command.payload)) {
        (void)sedp->resend_sedp_heartbeat(c->posted_at, c->period, c->participant,
                                          builtin::kSedpPublicationsWriterId);
      } else if (const auto* s = std::get_if<ports::SedpSubscriptionsResend>(&command.payload)) {
        (void)sedp->resend_sedp_heartbeat(s->posted_at, s->period, s->participant,
                                          builtin::kSedpSubscriptionsWriterId);
      }
    }
    recorded.send_command(std::move(command));
  }
  std::weak_ptr<SedpLogic> logic;
  RecordingQueue recorded;
};

constexpr ports::Duration kQuickPeriod{0, 20'000'000};

class SedpResendTest : public SedpReceptionTest {
 protected:
  types::SequenceNumber announce(BuiltinEndpoints::Pair which, std::uint8_t key) {
    auto& writer = *pair(which).writer;
    const types::Guid guid{participant->guid_prefix(), {{0, 0, key}, {0x02}}};
    const auto payload = *publication(guid).to_parameter_list();
    auto change = std::make_shared<const entities::history::CacheChange>(
        writer.new_change(entities::history::ChangeKind::Alive, payload,
                          types::InstanceHandle::from_guid(guid), std::nullopt));
    EXPECT_TRUE(writer.writer_cache()->lock()->add_change_builtin(change, writer));
    return change->sequence_number;
  }
  // The remote's SEDP publications reader acknowledges everything below `base` and asks for
  // `missing`.
  RtpsResult<void> remote_acknack(std::int32_t count, SequenceNumber base,
                                  std::vector<SequenceNumber> missing = {}) {
    auto bytes = messages::creation::create_acknack_message(
        peer_prefix(1), participant->guid_prefix(), builtin::kSedpPublicationsReaderId,
        builtin::kSedpPublicationsWriterId, missing, count, base);
    EXPECT_TRUE(bytes);
    return deliver(*bytes);
  }
  std::vector<sub::Heartbeat> heartbeats_sent() {
    std::vector<sub::Heartbeat> out;
    for (const auto& message : sent()) {
      for (const auto& h : submessages_of<sub::Heartbeat>(*message)) out.push_back(h);
    }
    return out;
  }
  std::vector<sub::Data> data_sent() {
    std::vector<sub::Data> out;
    for (const auto& message : sent()) {
      for (const auto& d : submessages_of<sub::Data>(*message)) out.push_back(d);
    }
    return out;
  }
  void set_acked(const types::Guid& reader, SequenceNumber sn) {
    ASSERT_TRUE(pair(BuiltinEndpoints::kSedpPublications)
                    .writer->with_matched_reader(
                        reader, [&](entities::writer::ReaderProxy& p) { p.acked_sn = sn; }));
  }
  // The sending task from now on is `executor`; the discovery's resend of the publications
  // writer (every 2 s) gives way to a quick one.
  void execute_resends() {
    executor->logic = sedp;
    participant->set_sending_handler(executor);
    sedp->cancel_builtin_resend(peer_prefix(1), builtin::kSedpPublicationsWriterId);
  }
  void schedule_quick_resend() {
    ASSERT_TRUE(sedp->schedule_builtin_resend(
        peer_prefix(1), builtin::kSedpPublicationsWriterId, kQuickPeriod,
        {ports::SedpPublicationsResend{peer_prefix(1), std::nullopt, kQuickPeriod}}));
  }
  std::size_t publication_resends() {
    const auto kinds = executor->recorded.kinds();
    return static_cast<std::size_t>(std::count(kinds.begin(), kinds.end(), std::uint8_t{4}));
  }

  const types::Guid remote_publications_reader{peer_prefix(1), builtin::kSedpPublicationsReaderId};
  std::shared_ptr<ResendExecutor> executor = std::make_shared<ResendExecutor>();
};

// The repetition runs on the timer; a pass that finds all acknowledged removes it.
TEST_F(SedpResendTest, ResendRepeatsWhileUnacknowledgedAndEndsOnceAcknowledged) {
  const SequenceNumber sn = announce(BuiltinEndpoints::kSedpPublications, 1);
  execute_resends();
  schedule_quick_resend();
  ASSERT_TRUE(eventually([&] { return heartbeats_sent().size() >= 3; }));
  for (const auto& h : heartbeats_sent()) {
    EXPECT_EQ(h.reader_id, builtin::kSedpPublicationsReaderId);
    EXPECT_EQ(h.writer_id, builtin::kSedpPublicationsWriterId);
    EXPECT_EQ(h.first_sn, sn);
    EXPECT_EQ(h.last_sn, sn);
  }

  set_acked(remote_publications_reader, sn);
  // The first pass after the acknowledgement removes the timer: the resends stop growing.
  std::size_t settled = 0;
  ASSERT_TRUE(eventually(
      [&] {
        const std::size_t now = publication_resends();
        std::this_thread::sleep_for(100ms);
        settled = publication_resends();
        return settled == now;
      },
      2000ms));
  clear_sent();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(publication_resends(), settled);
  EXPECT_TRUE(heartbeats_sent().empty());
}

// The ACKNACK handler ends the resend as soon as the reader has everything.
TEST_F(SedpResendTest, AcknowledgingAckNackEndsTheResend) {
  const SequenceNumber sn = announce(BuiltinEndpoints::kSedpPublications, 1);
  execute_resends();
  schedule_quick_resend();
  ASSERT_TRUE(eventually([&] { return publication_resends() >= 2; }));
  ASSERT_TRUE(remote_acknack(1, SequenceNumber::from_value(sn.value() + 1)));
  std::this_thread::sleep_for(60ms);
  const std::size_t after = publication_resends();
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(publication_resends(), after);
}

// A cancel decided on the numbers up to `covered` keeps the resend when the writer has written
// past them since: an announcement racing the decision armed its resend just before the
// cancel, and its DATA may be lost too. The resend armed again is the announcement's own.
TEST_F(SedpResendTest, CancelDecidedBeforeANewerAnnouncementKeepsItsResend) {
  struct CancelCase {
    const char* name;
    std::int64_t behind;  // how far `covered` lies below the writer's last number
    bool kept;
  };
  const std::vector<CancelCase> cases = {
      {"decision saw the last announcement", 0, false},
      {"decision older than the last announcement", 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    executor = std::make_shared<ResendExecutor>();
    const auto& writer = *pair(BuiltinEndpoints::kSedpPublications).writer;
    announce(BuiltinEndpoints::kSedpPublications, 1);
    const SequenceNumber last = announce(BuiltinEndpoints::kSedpPublications, 2);
    execute_resends();
    schedule_quick_resend();
    ASSERT_TRUE(eventually([&] { return publication_resends() >= 1; }));

    sedp->cancel_builtin_resend_up_to(writer, peer_prefix(1),
                                      SequenceNumber::from_value(last.value() - c.behind));
    // The quick resend is gone either way; a kept one comes at the announcement's period.
    std::this_thread::sleep_for(60ms);
    const std::size_t after = publication_resends();
    const bool resent = eventually([&] { return publication_resends() > after; }, 2600ms);
    EXPECT_EQ(resent, c.kept);
    if (!resent) continue;
    // Other commands (the writer's heartbeats) may be recorded after it: the last resend counts.
    const auto commands = executor->recorded.seen();
    const ports::SedpPublicationsResend* command = nullptr;
    for (auto at = commands.rbegin(); at != commands.rend() && command == nullptr; ++at) {
      command = std::get_if<ports::SedpPublicationsResend>(&at->payload);
    }
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->participant, peer_prefix(1));
    EXPECT_EQ(command->period, (ports::Duration{2, 0}));
  }
}

TEST_F(SedpResendTest, ResendPostsNothingOnceTheParticipantStops) {
  execute_resends();
  announce(BuiltinEndpoints::kSedpPublications, 1);
  participant->request_stop();
  schedule_quick_resend();
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(publication_resends(), 0u);
}

// One pass, called as the sending task calls it.
TEST_F(SedpResendTest, PassSendsOnlyWhileAReliableReaderLacksTheHighestNumber) {
  struct PassCase {
    const char* name;
    bool empty_history;  // the one announcement left the history again
    bool best_effort;
    std::optional<std::int64_t> acked;  // the reader's acknowledged mark when set
    bool sent;
  };
  const std::vector<PassCase> cases = {
      {"nothing acknowledged", false, false, std::nullopt, true},
      {"highest acknowledged", false, false, 1, false},
      {"empty history, last change acknowledged", true, false, 1, false},
      {"empty history, nothing acknowledged", true, false, 0, true},
      {"best-effort reader only", false, true, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    auto& writer = *pair(BuiltinEndpoints::kSedpPublications).writer;
    announce(BuiltinEndpoints::kSedpPublications, 1);
    if (c.empty_history) {
      auto cache = writer.writer_cache()->lock();
      const auto change = cache->changes().begin()->second;
      cache->remove_change(change);
    }
    if (c.acked) set_acked(remote_publications_reader, SequenceNumber::from_value(*c.acked));
    if (c.best_effort) {
      ASSERT_TRUE(writer.with_matched_reader(remote_publications_reader, [](auto& p) {
        p.subscription_data.reliability.kind =
            infrastructure::qos::ReliabilityQosPolicyKind::BestEffort;
      }));
      ASSERT_FALSE(writer.matched_reader_lookup(remote_publications_reader)->is_reliable());
    }
    clear_sent();
    const auto count_before = writer.heartbeat_count();
    const auto pass =
        sedp->send_resend_heartbeats(peer_prefix(1), builtin::kSedpPublicationsWriterId);
    ASSERT_TRUE(pass);
    EXPECT_EQ(*pass, c.sent);
    const auto heartbeats = heartbeats_sent();
    ASSERT_EQ(heartbeats.size(), c.sent ? 1u : 0u);
    EXPECT_EQ(writer.heartbeat_count(), count_before + (c.sent ? 1 : 0));
    if (!c.sent) continue;
    EXPECT_EQ(heartbeats[0].count, count_before);
    EXPECT_EQ(heartbeats[0].first_sn, (SequenceNumber{0, c.empty_history ? 2u : 1u}));
    EXPECT_EQ(heartbeats[0].last_sn, (SequenceNumber{0, 1}));
  }
}

// Every active reader of the participant is served with the same count, at its UDP and TCP
// locators only; the writer's count grows once per reader.
TEST_F(SedpResendTest, PassServesEachReaderOfTheParticipantAtItsNetworkLocators) {
  transport->supported_kinds =
      std::vector<std::int32_t>{types::LOCATOR_KIND_UDPv4, types::LOCATOR_KIND_SHM};
  auto& writer = *pair(BuiltinEndpoints::kSedpPublications).writer;
  announce(BuiltinEndpoints::kSedpPublications, 1);
  types::Locator shm = udp4(10, 1, 0, 1, 7500);
  shm.kind = types::LOCATOR_KIND_SHM;
  const types::Guid second{peer_prefix(1), {{0, 0, 0x33}, {0xc7}}};
  ASSERT_TRUE(writer.matched_reader_add(entities::writer::ReaderProxy::for_builtin_reader(
      second, {shm, udp4(10, 1, 0, 1, 7420)}, {}, SequenceNumber{0, 0})));
  ASSERT_TRUE(writer.matched_reader_add(entities::writer::ReaderProxy::for_builtin_reader(
      {peer_prefix(2), builtin::kSedpPublicationsReaderId}, {udp4(10, 1, 0, 2, 7410)}, {},
      SequenceNumber{0, 0})));
  clear_sent();
  const auto count_before = writer.heartbeat_count();
  ASSERT_EQ(sedp->send_resend_heartbeats(peer_prefix(1), builtin::kSedpPublicationsWriterId), true);
  EXPECT_EQ(writer.heartbeat_count(), count_before + 2);
  std::vector<types::Locator> to;
  {
    std::lock_guard lock(transport->mutex);
    for (const auto& s : transport->sent) {
      to.push_back(
          std::get<transport::SendDestination::NetworkLocator>(s.destination.form).locator);
    }
  }
  EXPECT_EQ(to, (std::vector<types::Locator>{udp4(10, 1, 0, 1, 7410), udp4(10, 1, 0, 1, 7420)}));
  for (const auto& h : heartbeats_sent()) EXPECT_EQ(h.count, count_before);
}

TEST_F(SedpResendTest, PassForAnUnknownWriterOrAGoneParticipantFails) {
  const auto unknown = sedp->send_resend_heartbeats(peer_prefix(1), {{0, 0, 0x44}, {0xc2}});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().code(), RtpsErrorCode::BuiltinEndpointNotFound);
  EXPECT_EQ(unknown.error().message(), "Failed to get reader and writer proxy");

  TearDown();
  participant.reset();
  const auto gone = sedp->resend_sedp_heartbeat(std::nullopt, kQuickPeriod, peer_prefix(1),
                                                builtin::kSedpPublicationsWriterId);
  SetUp();
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().code(), RtpsErrorCode::ArcUpgradeError);
}

// The first DATA to a new participant is lost; the resend HEARTBEAT of a later round makes its
// reader ask, and the ACKNACK is answered with the announcement.
TEST(SedpLossRecovery, AnnouncementLostDuringDiscoveryArrivesOnALaterRound) {
  auto transport = std::make_shared<LossyTransport>();
  LogicFactory factory;
  auto participant = RtpsParticipant::create(0, 0, {"127.0.0.1"}, {}, {});
  participant->init_logics(transport, {}, factory);
  auto executor = std::make_shared<ResendExecutor>();
  executor->logic = factory.sedp();
  participant->set_sending_handler(executor);
  auto& writer = *participant->builtin_endpoints().pair(BuiltinEndpoints::kSedpPublications).writer;
  const types::Guid local{participant->guid_prefix(), {{0, 0, 1}, {0x02}}};
  const auto payload = *publication(local).to_parameter_list();
  auto change = std::make_shared<const entities::history::CacheChange>(
      writer.new_change(entities::history::ChangeKind::Alive, payload,
                        types::InstanceHandle::from_guid(local), std::nullopt));
  ASSERT_TRUE(writer.writer_cache()->lock()->add_change_builtin(change, writer));

  transport->lose = 1000;
  // The discovery answers at once (SEDP data, the first resend pass): all of it is lost.
  ASSERT_TRUE(handle_discovered_participant_data(*factory.spdp(), peer_announcement(1),
                                                 peer_prefix(1), std::nullopt));
  {
    std::lock_guard lock(transport->mutex);
    ASSERT_GT(transport->lost, 0u);
    ASSERT_TRUE(transport->sent.empty());
    transport->lose = 0;
  }
  const auto sent_of = [&] {
    std::vector<std::shared_ptr<const messages::RtpsMessage>> out;
    std::lock_guard lock(transport->mutex);
    for (const auto& s : transport->sent) {
      if (auto parsed = parse_sent(s.message)) out.push_back(parsed->message);
    }
    return out;
  };
  // The next round of the resend timer (the SPDP period) brings the HEARTBEAT.
  ASSERT_TRUE(eventually(
      [&] {
        for (const auto& m : sent_of()) {
          if (!submessages_of<sub::Heartbeat>(*m).empty()) return true;
        }
        return false;
      },
      5000ms));
  const auto heartbeat = [&] {
    for (const auto& m : sent_of()) {
      for (const auto& h : submessages_of<sub::Heartbeat>(*m)) {
        if (h.writer_id == builtin::kSedpPublicationsWriterId) return h;
      }
    }
    return sub::Heartbeat{};
  }();
  EXPECT_EQ(heartbeat.last_sn, change->sequence_number);

  // The remote asks for what the HEARTBEAT told it about and gets the announcement.
  auto sedp = factory.sedp();
  auto acknack = messages::creation::create_acknack_message(
      peer_prefix(1), participant->guid_prefix(), builtin::kSedpPublicationsReaderId,
      builtin::kSedpPublicationsWriterId, std::vector<SequenceNumber>{change->sequence_number}, 1,
      change->sequence_number);
  ASSERT_TRUE(acknack);
  messages::MessageReceiver receiver(participant->guid_prefix(),
                                     common::SocketAddressV4{{127, 0, 0, 1}, 7410});
  auto parsed = messages::parse_rtps_message(receiver, *acknack);
  ASSERT_TRUE(parsed);
  for (const auto& s : receiver.entity_submessages()) {
    ASSERT_TRUE(
        sedp->handle_builtin_acknack(MessageHeader::of(**parsed), *s.header, s.as<sub::AckNack>()));
  }
  bool announced = false;
  for (const auto& m : sent_of()) {
    for (const auto& d : submessages_of<sub::Data>(*m)) {
      if (d.writer_sn == change->sequence_number &&
          d.reader_id == builtin::kSedpPublicationsReaderId) {
        const auto decoded =
            topic::PublicationBuiltinTopicData::from_parameter_list(d.serialized_payload.view());
        announced = decoded && decoded->endpoint_guid == local;
      }
    }
  }
  EXPECT_TRUE(announced);
  release_participant(participant, factory);
}

}  // namespace
}  // namespace zorvane::rtps::logic::test_support::reception
