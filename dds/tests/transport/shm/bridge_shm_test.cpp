// Two bridges on the shared-memory transport: discovery over UDP, user data through the ring.
// The writer side's user traffic is watched: none of it goes to a UDP user port, and the ring
// holds the records. A segment that cannot be used leaves the user data on UDP.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "common/log_lines.hpp"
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

// Each test has a domain of its own, so that no other test's participants share its ring.
constexpr std::uint32_t kShmDomain = 42;
constexpr std::uint32_t kDamagedDomain = 43;
constexpr std::uint32_t kForeignDomain = 44;
constexpr int kShmSamples = 20;

// Counts the user-class sends of the user logic: to shared-memory locators, and over UDP to a
// participant's user port (SEDP goes over UDP to the metatraffic ports, as it should).
class UserSendCounter final : public decorators::ForwardingTransport {
 public:
  UserSendCounter(std::shared_ptr<transport::TransportPlugin> inner, std::uint32_t domain)
      : ForwardingTransport(std::move(inner)), domain_(domain) {}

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
  bool is_user_port(std::uint32_t port) const {
    for (std::uint32_t id = 0; id < 4; ++id) {
      if (port == transport::udp::user_unicast_port(domain_, id)) return true;
    }
    return false;
  }

  std::uint32_t domain_;
  std::atomic<int> to_ring_{0};
  std::atomic<int> to_udp_user_port_{0};
};

class CountingLogicFactory final : public decorators::DecoratingLogicFactory {
 public:
  explicit CountingLogicFactory(std::uint32_t domain) : domain_(domain) {}
  std::shared_ptr<UserSendCounter> counter;

 protected:
  std::shared_ptr<transport::TransportPlugin> decorate(
      decorators::LogicRole role,
      const std::shared_ptr<transport::TransportPlugin>& transport) override {
    if (role != decorators::LogicRole::User) return transport;
    counter = std::make_shared<UserSendCounter>(transport, domain_);
    return counter;
  }

 private:
  std::uint32_t domain_;
};

// How user data is to travel between the two bridges.
enum class Path { Ring, Udp };

// The number of shared-memory locators `bridge` learnt from `other`'s announcement.
std::size_t shm_locators_of(const DcpsBridge& bridge, const DcpsBridge& other) {
  auto data = bridge.rtps_participant()->remote_participant_proxy_data(other.guid_prefix());
  if (!data) return 0;
  std::size_t count = 0;
  for (const types::Locator& locator : data->default_unicast_locator_list) {
    count += locator.kind == types::LOCATOR_KIND_SHM ? 1 : 0;
  }
  return count;
}

// Two bridges of `domain` on the shared-memory transport exchange kShmSamples reliable samples,
// through the ring or over UDP as `path` says; "ok" or what was seen.
std::string samples_between_two_bridges(std::uint32_t domain, Path path) {
  CountingLogicFactory writer_logics(domain);
  const infrastructure::qos::DomainParticipantQos qos;
  auto a = DcpsBridge::create(domain, qos, writer_logics);
  auto b = DcpsBridge::create(domain, qos);
  if (!a || !b) return "create failed";
  // A reader of the ring beside the participants, there before any sample.
  std::optional<transport::shm::ShmSegment> watch;
  if (path == Path::Ring) {
    auto opened = transport::shm::ShmSegment::create_or_open(
        transport::shm::shm_segment_name(domain), 1 << 20, false);
    if (!opened) return "segment: " + opened.error().to_string();
    watch.emplace(std::move(*opened));
  }
  std::optional<transport::shm::RingBufferReader> ring_reader;
  if (watch) ring_reader.emplace(watch->ring());
  if (!(*a)->start() || !(*b)->start()) return "start failed";
  if (!bridge_testing::within(milliseconds(5000), [&] {
        return bridge_testing::knows(**a, **b) && bridge_testing::knows(**b, **a);
      })) {
    return "no discovery";
  }
  const std::size_t expected_locators = path == Path::Ring ? 1 : 0;
  if (shm_locators_of(**a, **b) != expected_locators ||
      shm_locators_of(**b, **a) != expected_locators) {
    return "shared-memory locators announced: " + std::to_string(shm_locators_of(**a, **b)) +
           " and " + std::to_string(shm_locators_of(**b, **a));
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
  auto reader = (*b)->create_reader(subscription, reader_qos, nullptr, nullptr);
  if (!reader) return "reader: " + reader.error().to_string();
  (*reader)->set_change_listener(std::make_shared<const entities::endpoint::ChangeCallback>(
      [received](entities::history::SharedCacheChange) { received->fetch_add(1); }));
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
  while (ring_reader) {
    auto read = ring_reader->read(out);
    if (!read || !*read) break;
    ++records;
  }
  const auto& counter = *writer_logics.counter;
  const std::string seen =
      "received " + std::to_string(received->load()) + " of " + std::to_string(kShmSamples) + "; " +
      std::to_string(records) + " ring records; user sends: " + std::to_string(counter.to_ring()) +
      " to the ring, " + std::to_string(counter.to_udp_user_port()) + " over UDP";
  const bool right_path = path == Path::Ring
                              ? records >= kShmSamples && counter.to_ring() >= kShmSamples &&
                                    counter.to_udp_user_port() == 0
                              : counter.to_ring() == 0 && counter.to_udp_user_port() >= kShmSamples;
  if (!all_received || !right_path) return seen;
  if (!(*a)->shutdown() || !(*b)->shutdown()) return "shutdown failed";
  return "ok";
}

std::string full_segment_name(std::uint32_t domain) {
  return "/" + transport::shm::shm_segment_name(domain);
}

// The domain's segment, sized for a 4096-byte ring and filled by `fill`, made before any
// participant; removed when the test ends, whatever it left.
class PlantedSegment {
 public:
  template <class F>
  PlantedSegment(std::uint32_t domain, F fill) : name_(full_segment_name(domain)) {
    ::shm_unlink(name_.c_str());
    const int fd = ::shm_open(name_.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
    if (fd < 0 || ::ftruncate(fd, kSize) != 0) return;
    void* base = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (base != MAP_FAILED) {
      fill(fd, std::span(static_cast<std::uint8_t*>(base), kSize));
      ::munmap(base, kSize);
      made_ = true;
    }
    ::fstat(fd, &made_as_);
    ::close(fd);
  }
  ~PlantedSegment() { ::shm_unlink(name_.c_str()); }
  PlantedSegment(const PlantedSegment&) = delete;
  PlantedSegment& operator=(const PlantedSegment&) = delete;

  bool made() const { return made_; }
  // The planted object is still under the name, with the bytes it was given.
  bool untouched(std::span<const std::uint8_t> expected) const {
    const int fd = ::shm_open(name_.c_str(), O_RDONLY, 0);
    if (fd < 0) return false;
    struct stat now {};
    bool same = ::fstat(fd, &now) == 0 && now.st_ino == made_as_.st_ino &&
                now.st_uid == made_as_.st_uid && now.st_size == made_as_.st_size;
    if (same) {
      void* base = ::mmap(nullptr, kSize, PROT_READ, MAP_SHARED, fd, 0);
      same = base != MAP_FAILED && std::memcmp(base, expected.data(), expected.size()) == 0;
      if (base != MAP_FAILED) ::munmap(base, kSize);
    }
    ::close(fd);
    return same;
  }

  static constexpr std::size_t kSize = transport::shm::kRingHeaderSize + 4096;

 private:
  std::string name_;
  bool made_ = false;
  struct stat made_as_ {};
};

// Runs the exchange of `domain` in a private network with the log on the console.
test_support::ChildResult exchange_logged(std::uint32_t domain, Path path) {
  zorvane::test_support::TempDir dir;
  return bridge_testing::run_in_private_network(
      {{"ZORVANE_TRANSPORT", "shm"}, {"ZORVANE_LOG_TYPE", "console"}}, dir.path(), [domain, path] {
        common::init_logging();
        return samples_between_two_bridges(domain, path);
      });
}

bool logged(const test_support::ChildResult& result, const std::string& message) {
  const auto messages = test_support::log_messages(result.out);
  return std::find(messages.begin(), messages.end(), message) != messages.end();
}

TEST(BridgeSharedMemory, UserDataBetweenTwoBridgesTravelsThroughTheRing) {
  zorvane::test_support::TempDir dir;
  const auto result = bridge_testing::run_in_private_network(
      {{"ZORVANE_TRANSPORT", "shm"}}, dir.path(),
      [] { return samples_between_two_bridges(kShmDomain, Path::Ring); });
  ::shm_unlink(full_segment_name(kShmDomain).c_str());
  ZORVANE_EXPECT_BRIDGE_BODY_OK(result);
}

// Garbage where the ring header should be, in a segment of this user: the first participant
// replaces the segment, and both then use the new ring.
TEST(BridgeSharedMemory, ADamagedSegmentIsReplacedAndCarriesTheUserData) {
  PlantedSegment planted(kDamagedDomain, [](int, std::span<std::uint8_t> bytes) {
    std::fill(bytes.begin(), bytes.end(), std::uint8_t{0xa5});
  });
  ASSERT_TRUE(planted.made());
  const auto result = exchange_logged(kDamagedDomain, Path::Ring);
  ZORVANE_EXPECT_BRIDGE_BODY_OK(result);
  EXPECT_TRUE(logged(result,
                     "[ShmSegment] Replaced damaged shared-memory segment /zorvane_shm_d43: "
                     "Invalid ring buffer header"))
      << result.out;
}

// A sound segment that another user made under the domain's name: refused, left as it is, and
// no participant invites shared-memory traffic, so the samples go over UDP.
TEST(BridgeSharedMemory, AnotherUsersSegmentIsLeftAloneAndUserDataGoesOverUdp) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a segment to another user";
  std::vector<std::uint8_t> header;
  PlantedSegment planted(kForeignDomain, [&header](int fd, std::span<std::uint8_t> bytes) {
    transport::shm::init_ring(bytes, 4096, 1);
    header.assign(bytes.begin(), bytes.begin() + transport::shm::kRingHeaderSize);
    (void)::fchown(fd, 12345, 12345);
  });
  ASSERT_TRUE(planted.made());
  const auto result = exchange_logged(kForeignDomain, Path::Udp);
  ZORVANE_EXPECT_BRIDGE_BODY_OK(result);
  EXPECT_TRUE(logged(result,
                     "[ShmTransportPlugin] Shared-memory segment /zorvane_shm_d44 cannot be used: "
                     "The shared-memory segment belongs to another user. User traffic goes over "
                     "UDP."))
      << result.out;
  EXPECT_TRUE(planted.untouched(header));
}

}  // namespace
}  // namespace zorvane::rtps::dcps_bridge
