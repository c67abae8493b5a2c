// A burst of writes to a reliable reader in another participant: the writes close together
// share send passes, and the last of them, which no later write sends, must still go out at
// once rather than wait for a HEARTBEAT and a repair.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "publication/writer_test_support.hpp"

namespace zorvane::dcps::publication {
namespace {

using testing::keyed_square;
namespace qos = infrastructure::qos;

constexpr std::int32_t kSamples = 300;

// The `size` field of a KeyedSquare sample in XCDR1 (after the 4-byte header and the id).
std::int32_t size_of(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 12) return -1;
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= std::uint32_t{bytes[8 + i]} << (8 * i);
  return static_cast<std::int32_t>(u);
}

std::string burst_arrives_whole_and_at_once() {
  testing::WriterScene scene;
  ZORVANE_REQUIRE(scene.ready());
  qos::DataWriterQos reliable;
  reliable.reliability.kind = qos::ReliabilityQosPolicyKind::Reliable;
  reliable.history.kind = qos::HistoryQosPolicyKind::keep_all();
  // No periodic HEARTBEAT within the test: a change left unsent would only come by repair.
  reliable.writer_reliability_extension.heartbeat_period = {60, 0};
  auto writer = testing::make_writer(*scene.group, scene.keyed_topic, reliable).value();

  testing::RemoteReader remote("KeyedSquare", "KeyedSquare", testing::keyed_square_type());
  ZORVANE_REQUIRE(remote.reader);
  ZORVANE_REQUIRE(testing::wait_until_matched(*writer, *remote.reader));

  for (std::int32_t n = 1; n <= kSamples; ++n) ZORVANE_REQUIRE(writer->write(keyed_square(1, n)));
  const auto written = std::chrono::steady_clock::now();
  std::vector<std::int32_t> got;
  for (const auto& bytes : remote.take(kSamples, std::chrono::seconds(10))) {
    got.push_back(size_of(bytes.view()));
  }
  ZORVANE_REQUIRE(got.size() == kSamples);
  // Well before any HEARTBEAT-driven repair (the period is a minute).
  ZORVANE_REQUIRE(std::chrono::steady_clock::now() - written < std::chrono::seconds(5));
  for (std::int32_t n = 1; n <= kSamples; ++n)
    ZORVANE_REQUIRE_FOR(got[n - 1] == n, std::to_string(n));
  return "ok";
}

TEST(DataWriterBursts, ABurstArrivesWholeInOrderWithoutWaitingForARepair) {
  testing::run_writer_body(burst_arrives_whole_and_at_once);
}

}  // namespace
}  // namespace zorvane::dcps::publication
