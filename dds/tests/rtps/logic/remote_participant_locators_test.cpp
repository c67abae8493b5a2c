// Where builtin traffic to a remote participant goes: its announced locators, bounded and
// de-duplicated, followed when it moves, and resends thinned out while it never answers.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "rtps/entities/writer/writer_history_cache.hpp"
#include "rtps/logic/logic_test_util.hpp"
#include "rtps/logic/remote_locator_bounds.hpp"
#include "rtps/logic/resend_backoff.hpp"
#include "rtps/task/sending_handler.hpp"

namespace zorvane::rtps::logic::test_support {
namespace {

using builtin::BuiltinEndpoints;
using types::Locator;
namespace sub = messages::submessages;
using namespace std::chrono_literals;

std::vector<Locator> ports_of(std::uint8_t host, std::initializer_list<std::uint32_t> ports) {
  std::vector<Locator> out;
  for (std::uint32_t port : ports) out.push_back(udp4(10, 1, 0, host, port));
  return out;
}

// `count` distinct locators, as a forged announcement may list them.
std::vector<Locator> many_locators(std::uint32_t count, std::uint32_t first_port) {
  std::vector<Locator> out;
  for (std::uint32_t i = 0; i < count; ++i) out.push_back(udp4(10, 2, 0, 1, first_port + i));
  return out;
}

TEST(BoundRemoteLocators, KeepsTheFirstDistinctLocatorsOfEachList) {
  static_assert(kMaxRemoteLocatorsPerKind == 4);
  struct Case {
    const char* what;
    std::vector<Locator> announced;
    std::vector<Locator> kept;
    std::size_t dropped;
  };
  const Case cases[] = {
      {"short list", ports_of(1, {1, 2}), ports_of(1, {1, 2}), 0},
      {"repeats go, the first place stays", ports_of(1, {3, 1, 3, 3, 2, 1}), ports_of(1, {3, 1, 2}),
       0},
      {"beyond the cap, in announcement order", ports_of(1, {6, 5, 4, 3, 2, 1}),
       ports_of(1, {6, 5, 4, 3}), 2},
      {"repeats of kept ones do not use up the cap", ports_of(1, {1, 1, 1, 1, 1, 2, 3, 4, 5}),
       ports_of(1, {1, 2, 3, 4}), 1},
      {"same port on another host is another locator",
       {udp4(10, 1, 0, 1, 7), udp4(10, 1, 0, 2, 7)},
       {udp4(10, 1, 0, 1, 7), udp4(10, 1, 0, 2, 7)},
       0},
  };
  for (const Case& c : cases) {
    builtin::data::SpdpDiscoveredParticipantData data(0, peer_prefix(1), 0);
    data.metatraffic_unicast_locator_list = c.announced;
    EXPECT_EQ(bound_remote_locators(data), c.dropped) << c.what;
    EXPECT_EQ(data.metatraffic_unicast_locator_list, c.kept) << c.what;
  }

  // Each of the four lists has a cap of its own.
  builtin::data::SpdpDiscoveredParticipantData data(0, peer_prefix(1), 0);
  data.metatraffic_unicast_locator_list = many_locators(5, 100);
  data.metatraffic_multicast_locator_list = many_locators(6, 200);
  data.default_unicast_locator_list = many_locators(4, 300);
  data.default_multicast_locator_list = many_locators(7, 400);
  EXPECT_EQ(bound_remote_locators(data), 1u + 2u + 0u + 3u);
  EXPECT_EQ(data.metatraffic_unicast_locator_list, many_locators(4, 100));
  EXPECT_EQ(data.metatraffic_multicast_locator_list, many_locators(4, 200));
  EXPECT_EQ(data.default_unicast_locator_list, many_locators(4, 300));
  EXPECT_EQ(data.default_multicast_locator_list, many_locators(4, 400));
}

TEST(ResendBackoff, SilentRemoteIsResentToEverLessOftenAndAnAnswerRestoresThePeriod) {
  struct Case {
    const char* what;
    // The pass (from 1) at which the remote is first seen answered; 0: never.
    std::uint32_t answered_from;
    std::vector<std::uint32_t> sending_passes;
  };
  const Case cases[] = {
      {"never answers: gaps of 2, 4, 8, then 16 passes", 0, {1, 3, 7, 15, 31, 47, 63}},
      {"answers at once", 1, {}},
      {"answers late", 5, {1, 3}},
  };
  for (const Case& c : cases) {
    ResendBackoff backoff;
    std::vector<std::uint32_t> sending;
    for (std::uint32_t pass = 1; pass <= 64; ++pass) {
      const bool answered = c.answered_from != 0 && pass >= c.answered_from;
      const bool sends = backoff.pass(answered);
      if (answered) {
        EXPECT_TRUE(sends) << c.what << ": pass " << pass;
      } else if (sends) {
        sending.push_back(pass);
      }
    }
    EXPECT_EQ(sending, c.sending_passes) << c.what;
  }
}

class RemoteLocatorsTest : public WiredParticipantTest<> {
 protected:
  const builtin::BuiltinPair& pair(BuiltinEndpoints::Pair which) const {
    return participant->builtin_endpoints().pair(which);
  }
  // A local announcement in the SEDP writer `which`, sent to its matched readers.
  types::SequenceNumber announce(BuiltinEndpoints::Pair which) {
    auto& writer = *pair(which).writer;
    const std::vector<std::uint8_t> payload{0, 3, 0, 0, 1, 0, 0, 0};
    auto change = std::make_shared<const entities::history::CacheChange>(
        writer.new_change(entities::history::ChangeKind::Alive, payload, {}, std::nullopt));
    EXPECT_TRUE(writer.writer_cache()->lock()->add_change_builtin(change, writer));
    return change->sequence_number;
  }
  // The locators of every builtin proxy of `prefix`: reader proxies of the builtin writers and
  // writer proxies of the builtin readers, with how many proxies there are.
  struct Proxies {
    std::size_t count = 0;
    std::set<Locator> unicast;
  };
  Proxies builtin_proxies(const types::GuidPrefix& prefix) {
    Proxies out;
    for (const builtin::BuiltinPair& p : participant->builtin_endpoints().pairs()) {
      for (const auto& proxy : p.writer->matched_readers_snapshot()) {
        if (proxy.remote_reader_guid.prefix != prefix) continue;
        ++out.count;
        out.unicast.insert(proxy.unicast_locator_list.begin(), proxy.unicast_locator_list.end());
      }
      for (const types::Guid& writer : p.reader->matched_writer_guids()) {
        if (writer.prefix != prefix) continue;
        ++out.count;
        const auto proxy = p.reader->matched_writer_lookup(writer);
        out.unicast.insert(proxy->unicast_locator_list().begin(),
                           proxy->unicast_locator_list().end());
      }
    }
    return out;
  }
  std::vector<Locator> spdp_proxy_locators(const types::GuidPrefix& prefix) {
    std::vector<Locator> out;
    for (const auto& proxy : participant->builtin_endpoints().spdp_writer()->reader_proxies()) {
      if (proxy.remote_reader_guid.prefix == prefix) out.push_back(proxy.locator);
    }
    return out;
  }
  // Per destination locator, the submessage ids sent there since the last `clear_sent`.
  std::map<Locator, std::set<std::uint8_t>> sent_by_locator() {
    std::map<Locator, std::set<std::uint8_t>> out;
    std::lock_guard lock(transport->mutex);
    for (const auto& s : transport->sent) {
      // Discovery-class and user-class sends alike.
      std::optional<Locator> to;
      if (const auto* network =
              std::get_if<transport::SendDestination::NetworkLocator>(&s.destination.form)) {
        to = network->locator;
      } else if (const auto* user =
                     std::get_if<transport::SendDestination::Locator>(&s.destination.form)) {
        to = user->locator;
      }
      if (!to) continue;
      const auto parsed = parse_sent(s.message);
      if (!parsed) continue;
      for (const auto& submessage : parsed->message->submessages.view()) {
        out[*to].insert(submessage.header.submessage_id);
      }
    }
    return out;
  }
  std::size_t sent_count() {
    std::lock_guard lock(transport->mutex);
    return transport->sent.size();
  }
  void clear_sent() {
    std::lock_guard lock(transport->mutex);
    transport->sent.clear();
  }
};

TEST_F(RemoteLocatorsTest, MovedParticipantIsReachedAtItsNewLocatorsByTheSameProxies) {
  const Locator old_meta = udp4(10, 1, 0, 1, 7410);
  const Locator new_meta = udp4(10, 1, 0, 99, 7420);
  ASSERT_TRUE(receive(peer_announcement(1)));
  const types::SequenceNumber before_move = announce(BuiltinEndpoints::kSedpPublications);
  const Proxies before = builtin_proxies(peer_prefix(1));
  ASSERT_GT(before.count, 0u);
  ASSERT_EQ(before.unicast, std::set<Locator>{old_meta});
  const types::Guid sedp_reader{peer_prefix(1), builtin::kSedpPublicationsReaderId};
  const auto proxy_before =
      pair(BuiltinEndpoints::kSedpPublications).writer->matched_reader_lookup(sedp_reader);
  ASSERT_TRUE(proxy_before);
  ASSERT_EQ(proxy_before->highest_sent_sn, before_move);

  auto moved = peer_announcement(1);
  moved.metatraffic_unicast_locator_list = {new_meta};
  ASSERT_TRUE(receive(moved));
  clear_sent();

  // The same proxies, with their sending state, now point at the new locator.
  const Proxies after = builtin_proxies(peer_prefix(1));
  EXPECT_EQ(after.count, before.count);
  EXPECT_EQ(after.unicast, std::set<Locator>{new_meta});
  EXPECT_EQ(spdp_proxy_locators(peer_prefix(1)), std::vector<Locator>{new_meta});
  const auto proxy_after =
      pair(BuiltinEndpoints::kSedpPublications).writer->matched_reader_lookup(sedp_reader);
  ASSERT_TRUE(proxy_after);
  EXPECT_EQ(proxy_after->highest_sent_sn, before_move);

  // The next SEDP DATA and the next resend HEARTBEAT go there, and nothing to the old locator.
  struct Step {
    const char* what;
    std::function<void()> run;
    std::uint8_t submessage;
  };
  const Step steps[] = {
      {"SEDP DATA", [&] { announce(BuiltinEndpoints::kSedpPublications); }, sub::DATA},
      {"resend HEARTBEAT",
       [&] {
         ASSERT_TRUE(
             sedp->send_resend_heartbeats(peer_prefix(1), builtin::kSedpPublicationsWriterId));
       },
       sub::HEARTBEAT},
  };
  for (const Step& step : steps) {
    clear_sent();
    step.run();
    const auto sent = sent_by_locator();
    EXPECT_FALSE(sent.contains(old_meta)) << step.what;
    EXPECT_TRUE(sent.contains(new_meta) && sent.at(new_meta).contains(step.submessage))
        << step.what;
  }
  // Nothing is answered again: the remote is not new.
  EXPECT_EQ(queue->answers(), (std::vector<std::uint8_t>{3, 4, 5, 1}));
}

TEST_F(RemoteLocatorsTest, HostileLocatorListIsCutBeforeAnythingIsPairedOrSent) {
  auto forged = peer_announcement(1);
  forged.metatraffic_unicast_locator_list = many_locators(2000, 10000);
  // Repeats of one locator cost no place either.
  forged.default_unicast_locator_list.assign(2000, udp4(10, 2, 0, 1, 7411));
  forged.lease_duration = infrastructure::Duration{3600, 0};
  announce(BuiltinEndpoints::kSedpSubscriptions);
  ASSERT_TRUE(receive(forged));

  const auto record = participant->remote_participant_proxy_data(peer_prefix(1));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->metatraffic_unicast_locator_list, many_locators(4, 10000));
  EXPECT_EQ(record->default_unicast_locator_list, std::vector<Locator>{udp4(10, 2, 0, 1, 7411)});
  EXPECT_EQ(spdp_proxy_locators(peer_prefix(1)), many_locators(4, 10000));
  const auto kept = many_locators(4, 10000);
  EXPECT_EQ(builtin_proxies(peer_prefix(1)).unicast, std::set<Locator>(kept.begin(), kept.end()));
  // The answer to the new remote (its SEDP data) reached only the kept locators.
  const auto sent = sent_by_locator();
  EXPECT_GT(sent.size(), 0u);
  for (const auto& [locator, ids] : sent) {
    EXPECT_NE(std::find(kept.begin(), kept.end(), locator), kept.end()) << locator.port;
  }
  // The same announcement again changes nothing.
  const std::size_t proxies = builtin_proxies(peer_prefix(1)).count;
  ASSERT_TRUE(receive(forged));
  EXPECT_EQ(builtin_proxies(peer_prefix(1)).count, proxies);
  EXPECT_EQ(queue->answers(), (std::vector<std::uint8_t>{3, 4, 5, 1}));
}

TEST_F(RemoteLocatorsTest, BuiltinAcknackOrHeartbeatOfAMatchedRemoteCountsAsAnAnswer) {
  ASSERT_TRUE(receive(peer_announcement(1)));
  ASSERT_TRUE(receive(peer_announcement(2)));
  EXPECT_EQ(spdp->tracker().answered(peer_prefix(1)), false);
  EXPECT_FALSE(spdp->tracker().answered(peer_prefix(3)));

  // An ACKNACK of peer 1's SEDP publications reader.
  ASSERT_TRUE(sedp->handle_builtin_acknack(
      MessageHeader{.guid_prefix = peer_prefix(1)},
      sub::SubmessageHeader{.submessage_id = sub::ACKNACK, .flags = sub::kEndiannessFlag},
      sub::AckNack{.reader_id = builtin::kSedpPublicationsReaderId,
                   .writer_id = builtin::kSedpPublicationsWriterId,
                   .reader_sn_state = {.bitmap_base = {0, 1}},
                   .count = 1}));
  EXPECT_EQ(spdp->tracker().answered(peer_prefix(1)), true);

  // A HEARTBEAT of peer 2's SEDP subscriptions writer.
  ASSERT_TRUE(sedp->handle_builtin_heartbeat(
      MessageHeader{.guid_prefix = peer_prefix(2)},
      sub::SubmessageHeader{.submessage_id = sub::HEARTBEAT, .flags = sub::kEndiannessFlag},
      sub::Heartbeat{.reader_id = builtin::kSedpSubscriptionsReaderId,
                     .writer_id = builtin::kSedpSubscriptionsWriterId,
                     .first_sn = {0, 1},
                     .last_sn = {0, 0},
                     .count = 1}));
  EXPECT_EQ(spdp->tracker().answered(peer_prefix(2)), true);
}

// The participant's own sending task executes what the resend timers post, as in a running
// participant; the transport only records.
TEST_F(RemoteLocatorsTest, ForgedAnnouncementCostsOnlyAFewDatagramsASecond) {
  const auto handler = task::SendingHandler::get_or_create(participant, 0);
  struct StopHandler {
    std::shared_ptr<RtpsParticipant> participant;
    std::shared_ptr<task::SendingHandler> handler;
    ~StopHandler() {
      (void)handler->stop();
      task::SendingHandler::remove(participant->guid());
    }
  } stop_handler{participant, handler};
  // A subscriber with one reader: its SEDP subscriptions writer has an announcement to repeat.
  announce(BuiltinEndpoints::kSedpSubscriptions);

  auto forged = peer_announcement(1);
  forged.metatraffic_unicast_locator_list = many_locators(2000, 10000);
  forged.lease_duration = infrastructure::Duration{3600, 0};
  ASSERT_TRUE(receive(forged));

  // Past the answer to the new remote and the first resend round (at the 2 s period), the rate
  // must be that of a handful of locators, thinned out: before the bounds it was about a
  // thousand datagrams a second.
  std::this_thread::sleep_for(2500ms);
  const std::size_t start = sent_count();
  std::this_thread::sleep_for(6s);
  const std::size_t in_window = sent_count() - start;
  EXPECT_LT(in_window, 60u) << in_window << " datagrams in 6 s";
}

}  // namespace
}  // namespace zorvane::rtps::logic::test_support
