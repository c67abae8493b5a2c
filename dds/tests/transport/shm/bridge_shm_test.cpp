// Two bridges on the shared-memory transport: discovery over UDP, user data through the ring.
// The writer side's user traffic is watched: none of it goes to a UDP user port, and the ring
// holds the records.
#include <sys/mman.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "infrastructure/qos/entity_qos.hpp"
#include "rtps/dcps_bridge/dcps_bridge.hpp"
#include "rtps/entities/history/cache_change.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/reader/rtps_reader.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "rtps/transport/shm/ring_buffer.hpp"
#include "rtps/transport/shm/shm_segment.hpp"
#include "rtps/transport/udp/udp_ports.hpp"
#include "transport/bridge_test_support.hpp"
#include "transport/forwarding_transport.hpp"
#include "types/rtps_time.hpp"

namespace zorvane::rtps::dcps_bridge {
namespace {

using std::chrono::milliseconds;
namespace decorators = transport::decorators;

// Of its own domain, so that no other test's participants share the ring.
constexpr std::uint32_t kShmDomain = 42;
constexpr int kShmSamples = 20;

// Counts the user-class sends of the user logic: to shared-memory locators, and over UDP to a
// participant's user port (SEDP goes over UDP to the metatraffic ports, as it should).
class UserSendCounter final : public decorators::ForwardingTransport {
 public:
  using ForwardingTransport::ForwardingTransport;

  transport::IoResult<void> send(std::span<const std::uint8_t> message,
                                 const transport::SendDestination& destination) override {
    if (const auto* user = std::get_if<transport::SendDestination::Locator>(&destination.form)) {
      if (user->locator.kind == types::LOCATOR_KIND_SHM) {
        to_ring_.fetch_add(1);
      } else if (is_user_port(user->locator.port)) {
        to_udp_user_port_.fetch_add(1);
      }
    }
    return ForwardingTransport::send(message, destination);
  }
  int to_ring() const { return to_ring_.load(); }
  int to_udp_user_port() const { return to_udp_user_port_.load(); }

 private:
  static bool is_user_port(std::uint32_t port) {
    for (std::uint32_t id = 0; id < 4; ++id) {
      if (port == transport::udp::user_unicast_port(kShmDomain, id)) return true;
    }
    return false;
  }

  std::atomic<int> to_ring_{0};
  std::atomic<int> to_udp_user_port_{0};
};

class CountingLogicFactory final : public decorators::DecoratingLogicFactory {
 public:
  std::shared_ptr<UserSendCounter> counter;

 protected:
  std::shared_ptr<transport::TransportPlugin> decorate(
      decorators::LogicRole role,
      const std::shared_ptr<transport::TransportPlugin>& transport) override {
    if (role != decorators::LogicRole::User) return transport;
    counter = std::make_shared<UserSendCounter>(transport);
    return counter;
  }
};

std::string user_data_through_the_ring() {
  // A reader of the ring beside the participants, there before either of them.
  auto watch = transport::shm::ShmSegment::create_or_open(
      transport::shm::shm_segment_name(kShmDomain), 1 << 20, true);
  if (!watch) return "segment: " + watch.error().to_string();
  transport::shm::RingBufferReader ring_reader(watch->ring());

  CountingLogicFactory writer_logics;
  const infrastructure::qos::DomainParticipantQos qos;
  auto a = DcpsBridge::create(kShmDomain, qos, writer_logics);
  auto b = DcpsBridge::create(kShmDomain, qos);
  if (!a || !b) return "create failed";
  if (!(*a)->start() || !(*b)->start()) return "start failed";
  if (!bridge_testing::within(milliseconds(5000), [&] {
        return bridge_testing::knows(**a, **b) && bridge_testing::knows(**b, **a);
      })) {
    return "no discovery";
  }

  zorvane::builtin::topic::PublicationBuiltinTopicData publication;
  publication.endpoint_guid =
      (*a)->rtps_participant()->new_entity_guid(entities::participant::kWriterNoKeyKind);
  publication.topic_name = "ShmSquare";
  publication.type_name = "ShmShape";
  publication.reliability.kind = infrastructure::qos::ReliabilityQosPolicyKind::Reliable;
  auto made = (*a)->create_writer(publication, nullptr);
  if (!made) return "writer: " + made.error().to_string();
  auto writer = std::dynamic_pointer_cast<entities::writer::StatefulWriter>(*made);
  if (!writer) return "the reliable writer is not stateful";

  zorvane::builtin::topic::SubscriptionBuiltinTopicData subscription;
  subscription.endpoint_guid =
      (*b)->rtps_participant()->new_entity_guid(entities::participant::kReaderNoKeyKind);
  subscription.topic_name = publication.topic_name;
  subscription.type_name = publication.type_name;
  subscription.reliability.kind = publication.reliability.kind;
  infrastructure::qos::DataReaderQos reader_qos;
  reader_qos.reliability.kind = subscription.reliability.kind;
  auto received = std::make_shared<std::atomic<int>>(0);
  auto reader = (*b)->create_reader(
      subscription, reader_qos,
      std::make_shared<const entities::endpoint::ChangeCallback>(
          [received](entities::history::SharedCacheChange) { received->fetch_add(1); }),
      nullptr);
  if (!reader) return "reader: " + reader.error().to_string();
  const auto history = std::make_shared<entities::history::DataReaderHistoryCell>(
      std::make_unique<bridge_testing::TakeEveryChange>());
  if (!(*reader)->set_datareader_cache(history)) return "reader history not set";
  if (!(*b)->announce_reader(*reader, {subscription, std::nullopt})) return "not announced";
  if (!bridge_testing::within(milliseconds(5000), [&] {
        return writer->matched_reader_guids().size() == 1 &&
               (*reader)->matched_writer_guids().size() == 1;
      })) {
    return "no match";
  }

  for (int i = 0; i < kShmSamples; ++i) {
    const std::vector<std::uint8_t> payload{0, 1, 0, 0, static_cast<std::uint8_t>(i), 0, 0, 0};
    auto change = std::make_shared<const entities::history::CacheChange>(
        writer->new_change(entities::history::ChangeKind::Alive, payload, types::InstanceHandle{},
                           types::RtpsTime::now()));
    if (!writer->writer_cache()->lock()->add_change(std::move(change), *writer)) {
      return "write failed";
    }
  }
  const bool all_received =
      bridge_testing::within(milliseconds(5000), [&] { return received->load() == kShmSamples; });
  int records = 0;
  std::vector<std::uint8_t> out(transport::shm::kMaxRingPayload);
  while (true) {
    auto read = ring_reader.read(out);
    if (!read || !*read) break;
    ++records;
  }
  const auto& counter = *writer_logics.counter;
  const std::string seen =
      "received " + std::to_string(received->load()) + " of " + std::to_string(kShmSamples) + "; " +
      std::to_string(records) + " ring records; user sends: " + std::to_string(counter.to_ring()) +
      " to the ring, " + std::to_string(counter.to_udp_user_port()) + " over UDP";
  if (!all_received || records < kShmSamples || counter.to_ring() < kShmSamples ||
      counter.to_udp_user_port() != 0) {
    return seen;
  }
  if (!(*a)->shutdown() || !(*b)->shutdown()) return "shutdown failed";
  return "ok";
}

TEST(BridgeSharedMemory, UserDataBetweenTwoBridgesTravelsThroughTheRing) {
  zorvane::test_support::TempDir dir;
  const auto result = bridge_testing::run_in_private_network(
      {{"ZORVANE_TRANSPORT", "shm"}}, dir.path(), user_data_through_the_ring);
  ::shm_unlink(("/" + transport::shm::shm_segment_name(kShmDomain)).c_str());
  ZORVANE_EXPECT_BRIDGE_BODY_OK(result);
}

}  // namespace
}  // namespace zorvane::rtps::dcps_bridge
