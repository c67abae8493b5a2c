// A burst of writes to a reliable reader in another participant: the writes close together
// share send passes, and the last of them, which no later write sends, must still go out at
// once rather than wait for a HEARTBEAT and a repair.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <thread>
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

  entities_testing::Scene remote;
  ZORVANE_REQUIRE(remote.participant);
  auto remote_topic =
      remote.participant->create_topic("KeyedSquare", "KeyedSquare", testing::keyed_square_type(),
                                       std::nullopt, nullptr, infrastructure::STATUS_MASK_ALL);
  auto subscriber = remote.subscriber();
  ZORVANE_REQUIRE(remote_topic && subscriber);
  qos::DataReaderQos keeping;
  keeping.reliability.kind = qos::ReliabilityQosPolicyKind::Reliable;
  keeping.history.kind = qos::HistoryQosPolicyKind::keep_all();
  auto reader =
      (*subscriber)
          ->create_datareader(*remote_topic, keeping, nullptr, infrastructure::STATUS_MASK_ALL);
  ZORVANE_REQUIRE(reader);
  const auto until = [](std::chrono::seconds s) { return std::chrono::steady_clock::now() + s; };
  for (const auto end = until(std::chrono::seconds(15));
       writer->get_matched_subscriptions()->size() != 1;) {
    ZORVANE_REQUIRE(std::chrono::steady_clock::now() < end);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The reader's proxy of the writer exists once it heard the writer's announcement.
  for (const auto end = until(std::chrono::seconds(15));
       (*reader)->get_matched_publications()->size() != 1;) {
    ZORVANE_REQUIRE(std::chrono::steady_clock::now() < end);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  for (std::int32_t n = 1; n <= kSamples; ++n) ZORVANE_REQUIRE(writer->write(keyed_square(1, n)));
  const auto written = std::chrono::steady_clock::now();
  const std::vector<std::uint32_t> any{0xffff};
  std::vector<std::int32_t> got;
  for (const auto end = until(std::chrono::seconds(10)); got.size() < kSamples;) {
    ZORVANE_REQUIRE(std::chrono::steady_clock::now() < end);
    auto taken =
        (*reader)->take_filtered(-1, types::HANDLE_NIL, any, any, any, nullptr, false, false, true);
    if (!taken) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    for (const auto& sample : *taken) {
      if (sample.info.valid_data && sample.data) got.push_back(size_of(sample.data->view()));
    }
  }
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
