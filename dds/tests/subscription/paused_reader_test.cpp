// A reliable keep-all reader whose history is full while its application takes nothing: what
// it refuses must stay unacknowledged, so that the writer holds back (and fails its writes once
// its own history is full) instead of hearing that the reader has everything, and every sample
// still arrives, once and in order, when the reader takes again.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "publication/writer_test_support.hpp"

namespace zorvane::dcps::subscription {
namespace {

namespace pub_testing = publication::testing;
namespace qos = infrastructure::qos;
using infrastructure::DdsError;

constexpr std::int32_t kSamples = 2000;
constexpr std::int32_t kReaderRoom = 100;
constexpr auto kPause = std::chrono::seconds(2);
// Refusals in the pause: a few dozen at one resend per response delay, thousands in a loop.
constexpr std::int32_t kLoopBound = 300;

std::string a_full_reader_holds_the_writer_back_and_loses_nothing() {
  pub_testing::WriterScene scene;
  ZORVANE_REQUIRE(scene.ready());
  qos::DataWriterQos writer_qos;
  writer_qos.reliability.kind = qos::ReliabilityQosPolicyKind::Reliable;
  writer_qos.reliability.max_blocking_time = {0, 100'000'000};
  writer_qos.history.kind = qos::HistoryQosPolicyKind::keep_all();
  writer_qos.resource_limits.max_samples = 200;
  writer_qos.resource_limits.max_samples_per_instance = 200;
  auto writer = pub_testing::make_writer(*scene.group, scene.keyed_topic, writer_qos).value();

  qos::DataReaderQos reader_qos = pub_testing::RemoteReader::reliable_keep_all();
  reader_qos.resource_limits.max_samples = kReaderRoom;
  reader_qos.resource_limits.max_samples_per_instance = kReaderRoom;
  pub_testing::RemoteReader remote("KeyedSquare", "KeyedSquare", pub_testing::keyed_square_type(),
                                   reader_qos);
  ZORVANE_REQUIRE(remote.reader);
  ZORVANE_REQUIRE(pub_testing::wait_until_matched(*writer, *remote.reader));

  // Writes every sample in order, each again after a failed write.
  std::atomic<std::int32_t> written{0};
  std::atomic<int> out_of_resources{0};
  std::atomic<int> other_failures{0};
  std::thread writing([&] {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(45);
    for (std::int32_t n = 1; n <= kSamples && std::chrono::steady_clock::now() < give_up;) {
      auto done = writer->write(pub_testing::keyed_square(1, n));
      if (done) {
        written.store(n);
        ++n;
      } else if (done.error().kind() == DdsError::Kind::OutOfResources ||
                 done.error().kind() == DdsError::Kind::Timeout) {
        ++out_of_resources;
      } else {
        ++other_failures;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  });
  struct Join {
    std::thread& thread;
    ~Join() { thread.join(); }
  } join{writing};

  // The reader's application takes nothing for a while.
  std::this_thread::sleep_for(kPause / 2);
  const bool acknowledged_while_full =
      bool(writer->wait_for_acknowledgments(infrastructure::Duration{0, 200'000'000}));
  std::this_thread::sleep_for(kPause / 2);
  const std::int32_t written_in_pause = written.load();
  const int failures_in_pause = out_of_resources.load();
  const auto rejected = remote.reader->get_sample_rejected_status();

  const auto got = remote.take(kSamples, std::chrono::seconds(40));
  ZORVANE_REQUIRE_FOR(!acknowledged_while_full, "acknowledged while changes were refused");
  ZORVANE_REQUIRE_FOR(written_in_pause < kSamples, std::to_string(written_in_pause));
  ZORVANE_REQUIRE_FOR(failures_in_pause > 0, "the writer never waited out its blocking time");
  ZORVANE_REQUIRE(other_failures.load() == 0);
  ZORVANE_REQUIRE(rejected && rejected->total_count > 0);
  // Each refusal is one resend: the reader asks again after its response delay (80 ms), not
  // at once, so the two do not resend and refuse in a loop while the reader is full.
  ZORVANE_REQUIRE_FOR(rejected->total_count < kLoopBound, std::to_string(rejected->total_count));
  ZORVANE_REQUIRE_FOR(got.size() == kSamples, std::to_string(got.size()));
  for (std::int32_t n = 1; n <= kSamples; ++n) {
    const auto bytes = got[n - 1].view();
    ZORVANE_REQUIRE_FOR(
        std::vector<std::uint8_t>(bytes.begin(), bytes.end()) == pub_testing::keyed_square(1, n),
        "sample " + std::to_string(n) + " out of order");
  }
  ZORVANE_REQUIRE(writer->wait_for_acknowledgments(infrastructure::Duration{5, 0}));
  return "ok";
}

TEST(PausedReader, AFullReaderHoldsTheWriterBackAndLosesNothing) {
  pub_testing::run_writer_body(a_full_reader_holds_the_writer_back_and_loses_nothing);
}

}  // namespace
}  // namespace zorvane::dcps::subscription
