// Writer liveliness between two bridges over real UDP: an AUTOMATIC writer is kept alive at a
// remote reader by its participant's messages alone, is reported not alive about one lease
// after those messages stop, and alive again once they resume.
#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "infrastructure/qos/entity_qos.hpp"
#include "infrastructure/status.hpp"
#include "infrastructure/status_kind.hpp"
#include "rtps/dcps_bridge/dcps_bridge.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "transport/bridge_test_support.hpp"
#include "transport/forwarding_transport.hpp"
#include "transport/submessage_walk.hpp"

namespace zorvane::rtps::dcps_bridge {
namespace {

using bridge_testing::Clock;
using std::chrono::milliseconds;

// Drops, while muted, every message that carries a DATA of the participant-message writer, and
// reports it sent as a lost datagram is.
class MutedParticipantMessages final : public transport::decorators::ForwardingTransport {
 public:
  using ForwardingTransport::ForwardingTransport;
  transport::IoResult<void> send(std::span<const std::uint8_t> message,
                                 const transport::SendDestination& destination) override {
    if (muted_ && carries_participant_message(message)) return {};
    return ForwardingTransport::send(message, destination);
  }
  void mute(bool on) { muted_ = on; }

 private:
  static bool carries_participant_message(std::span<const std::uint8_t> message) {
    constexpr std::uint8_t kData = 0x15;
    bool found = false;
    transport::decorators::for_each_submessage(
        message, [&](std::uint8_t id, std::span<const std::uint8_t> sub) {
          // DATA: header 4, extra flags 2, inline QoS offset 2, reader id 4, writer id 4.
          found = id == kData && sub.size() >= 16 && sub[12] == 0x00 && sub[13] == 0x02 &&
                  sub[14] == 0x00 && sub[15] == 0xc2;
          return !found;
        });
    return found;
  }
  std::atomic<bool> muted_{false};
};

class MutingLogicFactory final : public transport::decorators::DecoratingLogicFactory {
 public:
  void mute(bool on) {
    for (const auto& transport : made_) transport->mute(on);
  }

 protected:
  std::shared_ptr<transport::TransportPlugin> decorate(
      transport::decorators::LogicRole,
      const std::shared_ptr<transport::TransportPlugin>& transport) override {
    made_.push_back(std::make_shared<MutedParticipantMessages>(transport));
    return made_.back();
  }

 private:
  std::vector<std::shared_ptr<MutedParticipantMessages>> made_;
};

// The LIVELINESS_CHANGED counts a reader was told, with when.
struct LivelinessEvents {
  struct Event {
    std::int32_t alive;
    std::int32_t not_alive;
    Clock::time_point at;
  };

  std::shared_ptr<const entities::endpoint::StatusCallback> listener() {
    return std::make_shared<
        const entities::endpoint::StatusCallback>([this](
                                                      std::uint32_t kind,
                                                      entities::endpoint::StatusSnapshot status) {
      if (kind != infrastructure::StatusKind::LIVELINESS_CHANGED.to_bits() || !status) {
        return;
      }
      const auto changed = std::any_cast<infrastructure::LivelinessChangedStatus>(*status);
      std::lock_guard lock(mutex);
      events.push_back({changed.alive_count_change, changed.not_alive_count_change, Clock::now()});
    });
  }
  std::vector<Event> seen() {
    std::lock_guard lock(mutex);
    return events;
  }

  std::mutex mutex;
  std::vector<Event> events;
};

using LivelinessKind = infrastructure::qos::LivelinessQosPolicyKind;

// A writer of `kind` with a 1 s lease in `a` and a reader of its topic in `b` reporting to
// `events`; empty when both are made and announced.
std::string watched_pair(DcpsBridge& a, DcpsBridge& b, const std::string& topic,
                         LivelinessKind kind, LivelinessEvents& events) {
  zorvane::builtin::topic::PublicationBuiltinTopicData publication;
  publication.endpoint_guid =
      a.rtps_participant()->new_entity_guid(entities::participant::kWriterNoKeyKind);
  publication.topic_name = topic;
  publication.type_name = "WlpShape";
  publication.reliability.kind = infrastructure::qos::ReliabilityQosPolicyKind::Reliable;
  publication.liveliness = {kind, {1, 0}};
  if (!a.create_writer(publication, nullptr)) return "writer not made";

  zorvane::builtin::topic::SubscriptionBuiltinTopicData subscription;
  subscription.endpoint_guid =
      b.rtps_participant()->new_entity_guid(entities::participant::kReaderNoKeyKind);
  subscription.topic_name = publication.topic_name;
  subscription.type_name = publication.type_name;
  subscription.liveliness = {kind, {1, 0}};
  auto reader = b.create_reader(subscription, {}, nullptr, events.listener());
  if (!reader) return "reader not made";
  if (!b.announce_reader(*reader, {subscription, std::nullopt})) return "reader not announced";
  return {};
}

std::string writer_lost_when_its_participant_goes_quiet() {
  MutingLogicFactory a_logics;
  auto pair = bridge_testing::discovered_pair(a_logics);
  if (!pair) return pair.error();
  DcpsBridge& a = *pair->a;
  DcpsBridge& b = *pair->b;

  LivelinessEvents events;
  if (auto made = watched_pair(a, b, "WlpSquare", LivelinessKind::Automatic, events);
      !made.empty()) {
    return made;
  }
  // A second kind in the same participant has its own chain of participant messages.
  LivelinessEvents manual;
  if (auto made = watched_pair(a, b, "WlpManual", LivelinessKind::ManualByParticipant, manual);
      !made.empty()) {
    return made;
  }
  if (!bridge_testing::within(milliseconds(5000), [&] { return !manual.seen().empty(); })) {
    return "the manual writer was never seen alive";
  }
  if (!bridge_testing::within(milliseconds(5000), [&] { return !events.seen().empty(); })) {
    return "the writer was never seen alive";
  }
  if (events.seen().front().alive != 1) return "first event is not alive +1";
  // Two leases without a write: only the participant messages keep it alive.
  std::this_thread::sleep_for(milliseconds(2000));
  if (events.seen().size() != 1) return "lost while its participant still sent messages";
  if (manual.seen().size() != 1) return "the manual writer was lost while messages still went";

  const auto quiet = Clock::now();
  a_logics.mute(true);
  if (!bridge_testing::within(milliseconds(4000), [&] { return events.seen().size() == 2; })) {
    return "not reported lost after its messages stopped";
  }
  const auto lost = events.seen().back();
  if (lost.alive != -1 || lost.not_alive != 1) return "the second event is not alive -1 / +1";
  const auto after = std::chrono::duration_cast<milliseconds>(lost.at - quiet);
  // The last message may have gone just before the stop: the lease runs from then.
  if (after < milliseconds(300) || after > milliseconds(2500)) {
    return "lost " + std::to_string(after.count()) + " ms after the messages stopped";
  }
  // The next periodic message (a third of the lease apart) brings it back.
  a_logics.mute(false);
  if (!bridge_testing::within(milliseconds(2000), [&] { return events.seen().size() == 3; })) {
    return "not reported alive again after its messages resumed";
  }
  const auto again = events.seen().back();
  if (again.alive != 1 || again.not_alive != -1) return "the third event is not alive +1 / -1";
  if (!a.shutdown() || !b.shutdown()) return "shutdown failed";
  return "ok";
}

TEST(BridgeWriterLiveliness, RemoteReaderSeesTheWriterLostWhileItsParticipantIsQuiet) {
  zorvane::test_support::TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(bridge_testing::run_in_private_network(
      {}, dir.path(), writer_lost_when_its_participant_goes_quiet));
}

}  // namespace
}  // namespace zorvane::rtps::dcps_bridge
