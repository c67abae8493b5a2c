// What a reliable keep-all writer keeps once its reader has taken everything: a volatile one
// only what is not acknowledged yet (its memory stays bounded however long it writes), a
// transient-local one everything, for readers that join later.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "publication/writer_test_support.hpp"

namespace zorvane::dcps::publication {
namespace {

using testing::keyed_square;
namespace qos = infrastructure::qos;

constexpr std::int32_t kWritten = 500;

std::size_t rtps_held_changes(const DataWriter& writer) {
  auto rtps = writer.get_rtps_writer();
  if (!rtps) return 0;
  return (*rtps)->writer_cache()->lock()->changes().size();
}

std::string acknowledged_changes_leave_a_volatile_writer_body() {
  struct Case {
    const char* name;
    qos::DurabilityQosPolicyKind durability;
    std::size_t held_after;
  };
  const Case cases[] = {
      {"volatile", qos::DurabilityQosPolicyKind::Volatile, 0},
      {"transient local", qos::DurabilityQosPolicyKind::TransientLocal, kWritten},
  };
  for (const Case& c : cases) {
    testing::WriterScene scene;
    ZORVANE_REQUIRE_FOR(scene.ready(), c.name);
    qos::DataWriterQos keeping;
    keeping.reliability.kind = qos::ReliabilityQosPolicyKind::Reliable;
    keeping.history.kind = qos::HistoryQosPolicyKind::keep_all();
    keeping.durability.kind = c.durability;
    // No periodic HEARTBEAT within the test: the acknowledgements come from the writer's own
    // requests for them.
    keeping.writer_reliability_extension.heartbeat_period = {60, 0};
    auto writer = testing::make_writer(*scene.group, scene.keyed_topic, keeping).value();

    testing::RemoteReader remote("KeyedSquare", "KeyedSquare", testing::keyed_square_type());
    ZORVANE_REQUIRE_FOR(remote.reader, c.name);
    ZORVANE_REQUIRE_FOR(testing::wait_until_matched(*writer, *remote.reader), c.name);

    for (std::int32_t n = 1; n <= kWritten; ++n) {
      ZORVANE_REQUIRE_FOR(writer->write(keyed_square(1, n)), c.name);
    }
    ZORVANE_REQUIRE_FOR(remote.take(kWritten, std::chrono::seconds(10)).size() == kWritten, c.name);
    ZORVANE_REQUIRE_FOR(writer->wait_for_acknowledgments({10, 0}), c.name);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (rtps_held_changes(*writer) != c.held_after && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ZORVANE_REQUIRE_FOR(rtps_held_changes(*writer) == c.held_after, c.name);
  }
  return "ok";
}

TEST(DataWriterMemory, AVolatileKeepAllWriterHoldsOnlyWhatIsNotAcknowledged) {
  testing::run_writer_body(acknowledged_changes_leave_a_volatile_writer_body);
}

}  // namespace
}  // namespace zorvane::dcps::publication
