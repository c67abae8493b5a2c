/*
 * Checks how one builtin data change is turned into an RTPS message and sent to one participant,
 * and how the buffer used for it goes back to the participant's pool. The fixture joins a real
 * participant, which owns the pool, with a fake SEDP logic that keeps what it is asked to send.
 * Tests call send(), then parse the recorded bytes or look at the pool size. The last tests drive
 * the pool alone.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rtps/creation/creation_test_util.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/ports/wire_buffer_pool.hpp"
#include "rtps/logic/builtin_data_sending.hpp"
#include "rtps/participant/participant_test_util.hpp"
#include "utils/timer/timer_handler.hpp"

namespace zorvane::rtps::logic {
namespace {

using namespace messages::creation::test_support;
using entities::history::CacheChange;
using entities::history::ChangeKind;
using entities::history::SharedCacheChange;

constexpr types::EntityId kPublicationsReader{{0, 0, 3}, {0xc7}};
constexpr types::EntityId kPublicationsWriter{{0, 0, 3}, {0xc2}};

// The writer GUID carries kSenderPrefix, not the prefix of the fixture's participant, so a test
// can tell which of the two ends up in the message header. The change is shared as const and
// cannot be altered once built.
SharedCacheChange publication(const Bytes& payload) {
  CacheChange change;
  change.writer_guid = {kSenderPrefix, kPublicationsWriter};
  change.sequence_number = {0, 1};
  change.instance_handle.value[0] = 0x42;
  change.instance_handle.is_defined = true;
  change.data_payload.value = payload;
  return std::make_shared<const CacheChange>(std::move(change));
}

// The SEDP logic records every send and knows only kOwnPrefix; the buffers come from a real
// participant's pool.
class BuiltinDataSendingTest : public ::testing::Test {
 protected:
  void SetUp() override { sedp_.known = {kOwnPrefix}; }
  // The timer registry is static and keyed by prefix, so an entry would outlive the fixture. It is
  // erased here while participant_ can still supply its prefix.
  void TearDown() override { utils::timer::TimerHandler::erase(participant_->guid_prefix()); }

  RtpsResult<void> send(const SharedCacheChange& change,
                        const types::GuidPrefix& destination = kOwnPrefix) {
    return send_builtin_data_to_participant(sedp_, *participant_, change, destination,
                                            kPublicationsReader, kPublicationsWriter);
  }
  entities::ports::WireBufferPool& pool() { return participant_->wire_buffer_pool(); }

  std::shared_ptr<entities::participant::RtpsParticipant> participant_ =
      entities::participant::RtpsParticipant::create(0, 0, {}, {}, {});
  entities::participant::test_support::FakeSedpLogic sedp_;
  // Refers into sedp_ and so shows each send as it is recorded; sedp_ has to be declared first.
  std::vector<entities::participant::test_support::FakeSedpLogic::Sent>& sent_ = sedp_.sent;
};

TEST_F(BuiltinDataSendingTest, WritesInfoDstInfoTsAndData) {
  ASSERT_TRUE(send(publication(from_hex("00 03 00 00 01 00 00 00"))).has_value());
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].context, "data");
  EXPECT_EQ(sent_[0].destination, kOwnPrefix);
  const messages::RtpsMessage message = parse(sent_[0].bytes);
  EXPECT_EQ(message.guid_prefix, kSenderPrefix);
  ASSERT_EQ(message.submessages.size(), 3u);
  const auto* destination = message.submessages[0].get_if<messages::submessages::InfoDestination>();
  ASSERT_NE(destination, nullptr);
  EXPECT_EQ(destination->guid_prefix, kOwnPrefix);
  EXPECT_NE(message.submessages[1].get_if<messages::submessages::InfoTimestamp>(), nullptr);
  const auto* data = message.submessages[2].get_if<messages::submessages::Data>();
  ASSERT_NE(data, nullptr);
  // In an RTPS DATA submessage 0x01 is little-endian, 0x02 inline QoS and 0x04 data, which
  // together give 0x07.
  EXPECT_EQ(message.submessages[2].header.flags, 0x07);
  EXPECT_EQ(data->reader_id, kPublicationsReader);
  EXPECT_EQ(data->writer_id, kPublicationsWriter);
  ASSERT_TRUE(data->inline_qos.has_value());
  // 0x0070 is the RTPS parameter for the key hash.
  EXPECT_NE(data->inline_qos->find(0x0070), nullptr);
}

TEST_F(BuiltinDataSendingTest, ConsecutiveCallsReuseOnePooledBuffer) {
  ASSERT_TRUE(send(publication(Bytes(64, 1))).has_value());
  EXPECT_EQ(pool().size(), 1u);
  // The second payload is shorter than the first, so it fits into the capacity the first send left
  // and the storage need not move. A pool size of 1 after each call shows that the buffer came
  // back and no second one was added.
  ASSERT_TRUE(send(publication(Bytes(32, 2))).has_value());
  EXPECT_EQ(pool().size(), 1u);
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[0].storage, sent_[1].storage);
}

// A destination the SEDP logic does not know is no error for the caller, and the buffer taken for
// the call must still return to the pool.
TEST_F(BuiltinDataSendingTest, UnknownParticipantSucceedsAndReturnsTheBuffer) {
  const types::GuidPrefix stranger{{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}};
  EXPECT_TRUE(send(publication(Bytes(8, 1)), stranger).has_value());
  EXPECT_EQ(pool().size(), 1u);
}

TEST_F(BuiltinDataSendingTest, SendFailureIsReturnedAndDropsTheBuffer) {
  sedp_.send_failure = RtpsError(RtpsErrorCode::NotSent, "no route");
  auto result = send(publication(Bytes(8, 1)));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), RtpsError(RtpsErrorCode::NotSent, "no route"));
  // After a failed send the buffer is not given back, so the pool stays empty; the error itself
  // reaches the caller unchanged.
  EXPECT_EQ(pool().size(), 0u);
}

TEST_F(BuiltinDataSendingTest, EmptyPayloadHasNeitherDataNorKeyFlag) {
  ASSERT_TRUE(send(publication({})).has_value());
  ASSERT_EQ(sent_.size(), 1u);
  const messages::RtpsMessage message = parse(sent_[0].bytes);
  ASSERT_EQ(message.submessages.size(), 3u);
  // Compared with 0x07 the data bit 0x04 is gone, and the key bit 0x08 is not set in its place.
  // The submessage is still sent, with its inline QoS.
  EXPECT_EQ(message.submessages[2].header.flags, 0x03);
}

TEST(WireBufferPool, TakesTheLastGivenBackAndKeepsCapacity) {
  entities::ports::WireBufferPool pool;
  EXPECT_TRUE(pool.take().empty());
  std::vector<std::uint8_t> first;
  first.reserve(1000);
  std::vector<std::uint8_t> second;
  second.reserve(2000);
  pool.give_back(std::move(first));
  pool.give_back(std::move(second));
  // Last in, first out: the buffer of 2000 was given back second and comes out first. In the
  // opposite order this take would offer only the 1000 reserved in `first`.
  EXPECT_GE(pool.take().capacity(), 2000u);
  EXPECT_GE(pool.take().capacity(), 1000u);
  EXPECT_EQ(pool.size(), 0u);
}

TEST(WireBufferPool, KeepsABoundedNumberOfBuffers) {
  // A burst of senders gives back more buffers than the pool keeps: the surplus is freed.
  entities::ports::WireBufferPool pool(3);
  for (int i = 0; i < 10; ++i) pool.give_back(std::vector<std::uint8_t>(100));
  EXPECT_EQ(pool.size(), 3u);
  // Buffers keep their old length of 100 in the pool, so whoever takes one must not expect it to
  // be empty.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pool.take().size(), 100u);
  EXPECT_EQ(pool.size(), 0u);
}

}  // namespace
}  // namespace zorvane::rtps::logic
