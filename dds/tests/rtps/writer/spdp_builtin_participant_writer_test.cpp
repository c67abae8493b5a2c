/*
 * Checks the writer that announces a participant: the list of remote readers it sends to, and the
 * fixed answers it gives as an endpoint. Readers are added one by one, read back as a copy and
 * removed by participant prefix. The second test covers its identity, timing values, empty history
 * and the way it discards listeners.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "rtps/builtin/data/spdp_discovered_participant_data.hpp"
#include "rtps/builtin/spdp/spdp_builtin_participant_writer.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "writer_test_util.hpp"

namespace zorvane::rtps::builtin::spdp {
namespace {

using entities::writer::ReaderLocator;

// Prefixes differ only in their last byte, so equal n means the same participant.
types::GuidPrefix participant(std::uint8_t n) {
  types::GuidPrefix prefix{};
  prefix[0] = 0x42;
  prefix[11] = n;
  return prefix;
}

// The participant number goes into the GUID prefix, which removal matches on, while the port
// serves to tell entries apart in the results.
ReaderLocator detector(std::uint8_t n, std::uint32_t port) {
  ReaderLocator proxy;
  proxy.remote_reader_guid = types::Guid{participant(n), data::kSpdpReaderId};
  proxy.locator = types::Locator::from_ipv4(types::LOCATOR_KIND_UDPv4, {127, 0, 0, 1}, port);
  return proxy;
}

// Keeps the order and the duplicates of the list, so a comparison covers both.
std::vector<std::uint32_t> ports(const std::vector<ReaderLocator>& proxies) {
  std::vector<std::uint32_t> result;
  for (const auto& proxy : proxies) result.push_back(proxy.locator.port);
  return result;
}

TEST(SpdpBuiltinParticipantWriter, ListsRemoteDetectorsAsAddedAndDropsAParticipant) {
  auto writer = SPDPBuiltinParticipantWriter::for_participant(participant(0));
  EXPECT_TRUE(writer->reader_proxies().empty());
  writer->add_reader_proxy(detector(1, 7410));
  writer->add_reader_proxy(detector(2, 7420));
  writer->add_reader_proxy(detector(1, 7410));  // not searched: listed twice
  writer->add_reader_proxy(detector(3, 7430));
  EXPECT_EQ(ports(writer->reader_proxies()), (std::vector<std::uint32_t>{7410, 7420, 7410, 7430}));

  // A copy: changing it leaves the writer's list alone.
  auto copy = writer->reader_proxies();
  copy.clear();
  EXPECT_EQ(writer->reader_proxies().size(), 4u);

  // Removal goes by prefix and takes every match: both entries for port 7410 go, and the other two
  // keep their order.
  EXPECT_EQ(writer->remove_reader_proxies(participant(1)), 2u);
  EXPECT_EQ(ports(writer->reader_proxies()), (std::vector<std::uint32_t>{7420, 7430}));
  // An unknown participant is no error; the count of 0 reports that nothing was removed.
  EXPECT_EQ(writer->remove_reader_proxies(participant(9)), 0u);
  EXPECT_EQ(writer->reader_proxies().size(), 2u);
}

TEST(SpdpBuiltinParticipantWriter, EndpointAnswersOfTheAnnouncer) {
  const auto prefix = participant(5);
  auto writer = SPDPBuiltinParticipantWriter::for_participant(prefix);
  EXPECT_EQ(writer->guid(), (types::Guid{prefix, data::kSpdpWriterId}));
  EXPECT_EQ(writer->entity_id(), data::kSpdpWriterId);
  EXPECT_EQ(writer->topic_kind(), types::TopicKind::WithKey);
  EXPECT_EQ(writer->reliability_level(), entities::endpoint::ReliabilityKind::BestEffort);
  EXPECT_TRUE(writer->unicast_locator_list().empty());
  EXPECT_TRUE(writer->multicast_locator_list().empty());
  EXPECT_EQ(writer->resend_period(), (types::RtpsDuration{2, 0}));
  EXPECT_EQ(writer->nack_response_delay(), (types::RtpsDuration{0, 200000000}));
  EXPECT_EQ(writer->data_max_size_serialized(), 1024);
  // Fatal on failure, because the next line dereferences the cache.
  ASSERT_NE(writer->writer_cache(), nullptr);
  EXPECT_TRUE(writer->writer_cache()->lock()->changes().empty());

  // Listeners are released at once and nothing is ever reported.
  bool called = false;
  auto listener = std::make_shared<const entities::endpoint::StatusCallback>(
      [&](std::uint32_t, entities::endpoint::StatusSnapshot) { called = true; });
  std::weak_ptr<const entities::endpoint::StatusCallback> watched = listener;
  // The move gives up the test's own reference, so the weak pointer expires only if the writer did
  // not keep the callback. A stored one would keep alive whatever it captured.
  writer->set_listener(std::move(listener));
  EXPECT_TRUE(watched.expired());
  writer->notify_status(1, nullptr);
  EXPECT_FALSE(called);
  auto change_listener = std::make_shared<const entities::endpoint::ChangeCallback>(
      [](entities::history::SharedCacheChange) {});
  std::weak_ptr<const entities::endpoint::ChangeCallback> watched_change = change_listener;
  writer->set_change_listener(std::move(change_listener));
  EXPECT_TRUE(watched_change.expired());
  const auto cell = writer->status_listener();
  EXPECT_EQ(entities::endpoint::listener_of(cell), nullptr);
  // Each call hands out a new cell. The first is still held here, so the second cannot reuse its
  // address and compare equal by chance.
  EXPECT_NE(cell, writer->status_listener());
}

}  // namespace
}  // namespace zorvane::rtps::builtin::spdp
