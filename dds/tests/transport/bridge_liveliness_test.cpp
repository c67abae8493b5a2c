// Writer liveliness between two bridges over real UDP: an AUTOMATIC writer is kept alive at a
// remote reader by its participant's messages alone, and is reported not alive about one lease
// after those messages stop.
#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dcps/infrastructure/qos/entity_qos.hpp"
#include "dcps/infrastructure/status.hpp"
#include "dcps/infrastructure/status_kind.hpp"
#include "rtps/dcps_bridge/dcps_bridge.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/task/sending_handler.hpp"
#include "transport/bridge_test_support.hpp"

namespace zorvane::rtps::dcps_bridge {
namespace {

using bridge_testing::Clock;
using std::chrono::milliseconds;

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
      if (kind != dcps::infrastructure::StatusKind::LIVELINESS_CHANGED.to_bits() || !status) {
        return;
      }
      const auto changed = std::any_cast<dcps::infrastructure::LivelinessChangedStatus>(*status);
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

std::string writer_lost_when_its_participant_goes_quiet() {
  auto pair = bridge_testing::discovered_pair();
  if (!pair) return pair.error();
  DcpsBridge& a = *pair->a;
  DcpsBridge& b = *pair->b;

  common::builtin::topic::PublicationBuiltinTopicData publication;
  publication.endpoint_guid =
      a.rtps_participant()->new_entity_guid(entities::participant::kWriterNoKeyKind);
  publication.topic_name = "WlpSquare";
  publication.type_name = "WlpShape";
  publication.reliability.kind = dcps::infrastructure::qos::ReliabilityQosPolicyKind::Reliable;
  publication.liveliness = {dcps::infrastructure::qos::LivelinessQosPolicyKind::Automatic, {1, 0}};
  if (!a.create_writer(publication, nullptr)) return "writer not made";

  LivelinessEvents events;
  common::builtin::topic::SubscriptionBuiltinTopicData subscription;
  subscription.endpoint_guid =
      b.rtps_participant()->new_entity_guid(entities::participant::kReaderNoKeyKind);
  subscription.topic_name = publication.topic_name;
  subscription.type_name = publication.type_name;
  auto reader = b.create_reader(subscription, {}, nullptr, events.listener());
  if (!reader) return "reader not made";
  if (!b.announce_reader(*reader, {subscription, std::nullopt})) return "reader not announced";

  if (!bridge_testing::within(milliseconds(5000), [&] { return !events.seen().empty(); })) {
    return "the writer was never seen alive";
  }
  if (events.seen().front().alive != 1) return "first event is not alive +1";
  // Two leases without a write: only the participant messages keep it alive.
  std::this_thread::sleep_for(milliseconds(2000));
  if (events.seen().size() != 1) return "lost while its participant still sent messages";

  // A's sending task carries its periodic participant messages; without it they stop.
  const auto quiet = Clock::now();
  (void)task::SendingHandler::lookup(a.rtps_participant()->guid())->stop();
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
  if (!a.shutdown() || !b.shutdown()) return "shutdown failed";
  return "ok";
}

TEST(BridgeWriterLiveliness, RemoteReaderSeesTheWriterLostOnceItsParticipantGoesQuiet) {
  zorvane::test_support::TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(bridge_testing::run_in_private_network(
      {}, dir.path(), writer_lost_when_its_participant_goes_quiet));
}

}  // namespace
}  // namespace zorvane::rtps::dcps_bridge
