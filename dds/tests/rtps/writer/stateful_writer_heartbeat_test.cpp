#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "rtps/entities/endpoint/duration_conversion.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "utils/timer/timer_handler.hpp"
#include "writer_test_util.hpp"

namespace zorvane::rtps::entities::writer {
namespace {

using std::chrono::milliseconds;
using types::SequenceNumber;

constexpr infrastructure::Duration kPeriod{0, 20'000'000};

// A writer with a 20 ms heartbeat period on a participant of its own, whose sending task is a
// recording fake and whose timer service is the real one.
class HeartbeatTest : public ::testing::Test {
 protected:
  HeartbeatTest() {
    test::topic::PublicationBuiltinTopicData data;
    data.writer_reliability_extension.heartbeat_period = kPeriod;
    writer_ = test::make_writer(services_->prefix, nullptr, data, services_);
  }

  SequenceNumber write() {
    auto change = std::make_shared<const history::CacheChange>(
        writer_->new_change(history::ChangeKind::Alive, {}, {}, std::nullopt));
    EXPECT_TRUE(writer_->writer_cache()->lock()->add_change(change, *writer_).has_value());
    return change->sequence_number;
  }
  std::size_t posted() { return services_->handler->commands().size(); }

  // Its timer service is stopped and dropped with it, after the writer.
  std::shared_ptr<test::FakeServices> services_ =
      std::make_shared<test::FakeServices>(test::fresh_prefix(), true);
  std::shared_ptr<StatefulWriter> writer_;
};

TEST_F(HeartbeatTest, BeatsEveryPeriodUntilEverythingIsAcknowledged) {
  writer_->matched_reader_add(test::user_proxy(*writer_, 1));
  const auto last = write();
  writer_->schedule_heartbeat(writer_->heartbeat_period());

  ASSERT_GE(services_->handler->wait_for_commands(3, milliseconds(10'000)), 3u);
  EXPECT_TRUE(writer_->is_heartbeat_active());
  for (const auto& command : services_->handler->commands()) {
    EXPECT_EQ(command, (ports::SendCommand{ports::WriterHeartbeat{test::kWriterId}}));
  }
  EXPECT_FALSE(writer_->cancel_heartbeat_if_all_acked()) << "the change is not acknowledged";

  // The acknowledgement stops the beat.
  EXPECT_EQ(writer_->process_acknack(test::reader_guid(1), test::ack_below(last + 1), 1),
            AckNackOutcome::Accepted);
  EXPECT_FALSE(writer_->is_heartbeat_active());
  std::this_thread::sleep_for(milliseconds(100));  // lets a firing already under way pass
  const auto settled = posted();
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_EQ(posted(), settled);
  EXPECT_TRUE(writer_->wait_for_acknowledgments({0, 0}));
}

// The timer a stopped beat leaves idle posts nothing, and the next unacknowledged change starts
// the beat on it again.
TEST_F(HeartbeatTest, AStoppedBeatResumesWithTheNextChange) {
  writer_->matched_reader_add(test::user_proxy(*writer_, 1));
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    const auto last = write();
    const std::size_t before = posted();
    writer_->start_heartbeat_timer();
    EXPECT_TRUE(writer_->is_heartbeat_active());
    ASSERT_GE(services_->handler->wait_for_commands(before + 2, milliseconds(10'000)), before + 2);
    EXPECT_EQ(writer_->process_acknack(test::reader_guid(1), test::ack_below(last + 1),
                                       static_cast<std::uint32_t>(round)),
              AckNackOutcome::Accepted);
    EXPECT_FALSE(writer_->is_heartbeat_active());
    std::this_thread::sleep_for(milliseconds(60));  // a firing already under way passes
    const auto settled = posted();
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_EQ(posted(), settled) << "an idle timer posts nothing";
  }
}

TEST_F(HeartbeatTest, DelayedStartDoesNothingWhenAllIsAcknowledged) {
  writer_->matched_reader_add(test::user_proxy(*writer_, 1));
  writer_->schedule_heartbeat(endpoint::to_rtps_duration({0, 10'000'000}));  // empty cache
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_FALSE(writer_->is_heartbeat_active());
  EXPECT_EQ(posted(), 0u);
}

TEST_F(HeartbeatTest, PeriodicStartIsIdempotentAndCancelNeedsABeat) {
  EXPECT_FALSE(writer_->cancel_heartbeat_if_all_acked()) << "not beating";
  auto active = std::make_shared<std::atomic<bool>>(true);
  StatefulWriter::start_periodic_heartbeat(services_, writer_->guid(), writer_->heartbeat_period(),
                                           writer_->heartbeat_timer_key(), active);
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(posted(), 0u) << "already beating: no second timer";

  StatefulWriter::post_heartbeat_command(services_, writer_->guid());
  EXPECT_EQ(services_->handler->commands(),
            (std::vector<ports::SendCommand>{{ports::WriterHeartbeat{test::kWriterId}}}));
  // Without the participant's services nothing is posted and nothing fails.
  StatefulWriter::post_heartbeat_command(ServicesLink{}, writer_->guid());
  EXPECT_EQ(posted(), 1u);
}

}  // namespace
}  // namespace zorvane::rtps::entities::writer
