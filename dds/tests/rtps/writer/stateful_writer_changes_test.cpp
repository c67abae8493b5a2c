/*
 * Checks a stateful writer on its own: numbering and fragmenting changes, counting heartbeats,
 * converting durations, answering the endpoint interface and asserting liveliness. Tests that need
 * a writer build a new one, so numbering starts afresh in them. Creating a change and calling
 * next_sequence_number advance the same counter. The liveliness test adds fake participant
 * services and then takes them away piece by piece to see where the call gives up.
 */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "common/env.hpp"
#include "rtps/entities/endpoint/duration_conversion.hpp"
#include "rtps/entities/writer/stateful_writer_internal.hpp"
#include "writer_test_util.hpp"

namespace zorvane::rtps::entities::writer {
namespace {

using types::SequenceNumber;

TEST(StatefulWriterNumbering, StartsAtOneAndCarriesIntoTheHighWord) {
  auto writer = test::make_writer();
  EXPECT_EQ(writer->last_change_sequence_number(), (SequenceNumber{0, 0}));
  const auto first = writer->new_change(history::ChangeKind::Alive, {}, {}, std::nullopt);
  EXPECT_EQ(first.sequence_number, (SequenceNumber{0, 1}));
  EXPECT_EQ(first.writer_guid, writer->guid());
  // Asking for the next number uses it up, even though no change is made with it, so the last
  // number moves on to 2 as well.
  EXPECT_EQ(writer->next_sequence_number(), (SequenceNumber{0, 2}));
  EXPECT_EQ(writer->last_change_sequence_number(), (SequenceNumber{0, 2}));

  // The number is a high and a low 32-bit word; adding 1 to a full low word must clear it and
  // raise the high word, or numbers would run backwards.
  EXPECT_EQ((SequenceNumber{0, 0xffffffff} + 1), (SequenceNumber{1, 0}));
  EXPECT_EQ((SequenceNumber{1, 0} + 1), (SequenceNumber{1, 1}));
}

TEST(StatefulWriterNumbering, ProducerSeesTheNumberItsChangeCarries) {
  auto writer = test::make_writer();
  // Uses up number 1, so the change below has to carry 2 and a producer handed a fixed first
  // number would be noticed.
  writer->next_sequence_number();
  types::Guid seen_guid;
  SequenceNumber seen_sn;
  // The number is assigned before the payload exists: the producer receives it, and the bytes it
  // returns become the data of the change.
  const auto change = writer->new_change_with(
      history::ChangeKind::NotAliveDisposed, {}, std::nullopt,
      [&](const types::Guid& guid, SequenceNumber sn) {
        seen_guid = guid;
        seen_sn = sn;
        // The producer runs without the numbering lock: it may ask the writer.
        return std::vector<std::uint8_t>{
            static_cast<std::uint8_t>(writer->last_change_sequence_number().low)};
      });
  EXPECT_EQ(seen_guid, writer->guid());
  EXPECT_EQ(seen_sn, (SequenceNumber{0, 2}));
  EXPECT_EQ(change.sequence_number, seen_sn);
  EXPECT_EQ(change.kind, history::ChangeKind::NotAliveDisposed);
  EXPECT_EQ(change.data_bytes().size(), 1u);
}

TEST(StatefulWriterChanges, FragmentedOnlyAboveTheMaximumMessageSize) {
  auto writer = test::make_writer();  // fragment size 1024
  const auto max = static_cast<std::size_t>(common::max_message_size());
  // Exactly the maximum size still travels whole, and a whole change reports zero fragments, not
  // one.
  const std::vector<std::uint8_t> exact(max, 0xab);
  const auto whole = writer->new_change(history::ChangeKind::Alive, exact, {}, std::nullopt);
  EXPECT_FALSE(whole.fragmented);
  EXPECT_EQ(whole.total_fragments, 0u);

  const std::vector<std::uint8_t> longer(max + 1, 0xab);
  const auto cut = writer->new_change(history::ChangeKind::Alive, longer, {}, std::nullopt);
  EXPECT_TRUE(cut.fragmented);
  EXPECT_EQ(cut.fragment_size, 1024u);
  // Rounds up, so a partly filled last fragment counts: 2049 bytes would give (2049 + 1023) / 1024
  // = 3.
  EXPECT_EQ(cut.total_fragments, (max + 1 + 1023) / 1024);
}

TEST(StatefulWriterHeartbeatCount, StartsAtOneAndWraps) {
  auto writer = test::make_writer();
  EXPECT_EQ(writer->heartbeat_count(), 1u);
  writer->increment_heartbeat_count();
  EXPECT_EQ(writer->heartbeat_count(), 2u);
  // The count is unsigned 32-bit and wraps to 0, although a new writer starts at 1.
  EXPECT_EQ(next_heartbeat_count(0xffffffffu), 0u);
}

TEST(DurationConversion, ToRtpsDuration) {
  using infrastructure::Duration;
  struct Case {
    Duration in;
    types::RtpsDuration out;
  };
  // The output fraction counts units of 1/2^32 second, so half a second is 0x80000000 and one
  // nanosecond, about 4.29 units, becomes 4. A nanosecond field of 0xffffffff is kept as it is,
  // with no seconds carried out of it.
  const Case cases[] = {
      {{2, 0}, {2, 0}},
      {{0, 500'000'000}, {0, 0x80000000}},
      {{0, 1}, {0, 4}},
      {{1, 0xffffffff}, {1, 0xffffffff}},
      {infrastructure::kDurationInfinite, {0x7fffffff, 0xffffffff}},
      {{0, 1'500'000'000}, {1, 0x80000000}},  // whole seconds carried out first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(infrastructure::debug_string(c.in));
    EXPECT_EQ(endpoint::to_rtps_duration(c.in), c.out);
  }
}

TEST(DurationConversion, ToTimerPeriod) {
  using std::chrono::nanoseconds;
  EXPECT_EQ(endpoint::to_timer_period({1, 0x80000000}), nanoseconds(1'500'000'000));
  // Negative seconds count as zero while the fraction is kept, which leaves half a second.
  EXPECT_EQ(endpoint::to_timer_period({-3, 0x80000000}), nanoseconds(500'000'000));
  // A full fraction is taken over as a plain nanosecond count, about 4.29 s, not scaled to just
  // under one second.
  EXPECT_EQ(endpoint::to_timer_period({0, 0xffffffff}), nanoseconds(0xffffffff));
  // 20 ms is 85899345.92 fraction units, not a whole number, so the two conversions must round in
  // a way that still gives back exactly 20,000,000 ns.
  EXPECT_EQ(endpoint::to_timer_period(endpoint::to_rtps_duration({0, 20'000'000})),
            nanoseconds(20'000'000));
}

TEST(StatefulWriterEndpoint, WriterSideOfTheEndpointInterface) {
  test::topic::PublicationBuiltinTopicData data;
  data.writer_reliability_extension.heartbeat_period = {0, 250'000'000};
  data.liveliness.kind = test::qos::LivelinessQosPolicyKind::ManualByTopic;
  auto writer = test::make_writer(test::fresh_prefix(), nullptr, data);
  EXPECT_EQ(writer->debug_string(), "StatefulWriter: " + types::debug_string(writer->guid()));
  // A quarter of a second is a quarter of 2^32, which is 0x40000000.
  EXPECT_EQ(writer->heartbeat_period(), (types::RtpsDuration{0, 0x40000000}));
  EXPECT_EQ(writer->liveliness_qos()->kind, test::qos::LivelinessQosPolicyKind::ManualByTopic);

  // A change listener given to a writer is let go at once.
  auto change_listener = std::make_shared<const endpoint::ChangeCallback>([](auto) {});
  std::weak_ptr<const endpoint::ChangeCallback> watch = change_listener;
  // Moving the pointer in leaves the test without a reference of its own, so the weak pointer
  // expires only if the writer keeps none.
  writer->set_change_listener(std::move(change_listener));
  EXPECT_TRUE(watch.expired());

  // The status cell a writer hands out is new, empty and shared with nothing.
  auto cell = writer->status_listener();
  EXPECT_EQ(endpoint::listener_of(cell), nullptr);
  EXPECT_EQ(cell.use_count(), 1);
  EXPECT_NE(writer->status_listener(), cell);

  data.topic_name = "renamed";
  ASSERT_TRUE(writer->set_publication_data(data).has_value());
  EXPECT_EQ(writer->publication_data()->topic_name, "renamed");
}

TEST(StatefulWriterLiveliness, AssertsThroughTheParticipantsLivelinessLogic) {
  EXPECT_FALSE(test::make_writer()->assert_liveliness()) << "no participant services";

  auto services = std::make_shared<test::FakeServices>();
  auto writer = test::make_writer(services->prefix, nullptr, {}, services);
  auto& wlp = *services->wlp;
  EXPECT_TRUE(writer->assert_liveliness());
  EXPECT_EQ(wlp.asserted, (std::vector<types::Guid>{writer->guid()}));
  EXPECT_EQ(wlp.liveliness_sent, (std::vector<types::EntityId>{test::kWriterId}));
  // A Liveliness and Final HEARTBEAT of this user writer to every matched reader.
  EXPECT_EQ(wlp.heartbeats,
            (std::vector<test::FakeWlp::Heartbeat>{{true, true, true, test::kWriterId, {}}}));

  // With the assertion refused, the call must stop before sending, so the single message from the
  // first call remains the only one.
  wlp.assert_succeeds = false;
  EXPECT_FALSE(writer->assert_liveliness());
  EXPECT_EQ(wlp.liveliness_sent.size(), 1u) << "nothing sent for an unregistered writer";

  // The reference taken above must not be used after this, because clearing the pointer can
  // destroy the fake it refers to.
  services->wlp = nullptr;
  EXPECT_FALSE(writer->assert_liveliness()) << "no liveliness logic";
  services.reset();
  EXPECT_FALSE(writer->assert_liveliness()) << "services held weakly";
}

}  // namespace
}  // namespace zorvane::rtps::entities::writer
