/*
 * Checks how create_data_messages packs a list of changes into messages: how many DATA go in one,
 * in which order, and behind which time. The maximum size comes from the environment variable
 * ZORVANE_MAX_MESSAGE_SIZE, which the tests set through ScopedEnv for the length of a scope. Sizes
 * are worked out by hand: 48 bytes for header, INFO_DST and INFO_TS, then 24 plus the payload for
 * each DATA. The helpers build the changes and reduce the messages to sizes or to time stamps with
 * their writer numbers.
 */
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "creation_test_util.hpp"
#include "rtps/messages/creation/data.hpp"

namespace zorvane::rtps::messages::creation {
namespace {

using namespace test_support;
using entities::history::ChangeKind;
using entities::history::SharedCacheChange;

// Changes whose DATA take `payload` + 24 bytes (no inline QoS).
std::vector<SharedCacheChange> changes_of(std::initializer_list<std::size_t> payloads) {
  std::vector<SharedCacheChange> out;
  // Sequence numbers count up from 1 in list order, so tests can tell the DATA apart and check
  // their order.
  std::int64_t sn = 1;
  for (std::size_t size : payloads) {
    out.push_back(std::make_shared<const entities::history::CacheChange>(
        change_of(ChangeKind::Alive, types::SequenceNumber::from_value(sn++), Bytes(size, 3))));
  }
  return out;
}

std::vector<std::size_t> message_sizes(const std::vector<SharedCacheChange>& changes) {
  auto made = create_data_messages(kSenderPrefix, kOwnPrefix, kUserReader,
                                   messages::test_support::kUserWriter, changes, false);
  // Recorded without stopping, as the function returns a value. A failed build gives no sizes,
  // just as an empty list of changes does, and this check tells the two apart.
  EXPECT_TRUE(made.has_value());
  std::vector<std::size_t> sizes;
  if (made) {
    for (const auto& bytes : *made) sizes.push_back(bytes.size());
  }
  return sizes;
}

TEST(DataMessages, SplitAtTheMaximumMessageSize) {
  // Two DATA of 40 bytes: 48 + 40 = 88, a second would make 128.
  struct Case {
    std::optional<std::string> max;
    std::vector<std::size_t> sizes;
  };
  // The limit is inclusive: 128 holds both DATA and 127 does not. The values 0, 65001 and "many"
  // give the same single message as the unset variable. As the cases change the variable within
  // one process, the limit must be read on each call and not kept from the first.
  const Case cases[] = {
      {std::nullopt, {128}}, {"100", {88, 88}}, {"65000", {128}}, {"127", {88, 88}},
      {"128", {128}},        {"0", {128}},      {"65001", {128}}, {"many", {128}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.max.value_or("unset"));
    const ScopedEnv max("ZORVANE_MAX_MESSAGE_SIZE", c.max);
    EXPECT_EQ(message_sizes(changes_of({16, 16})), c.sizes);
  }
}

// The middle DATA takes 48 + 224 = 272 bytes, above the limit of 100. It is still sent whole, and
// the small changes before and after it stay in their own messages, in order.
TEST(DataMessages, OversizedDataGoesOutAlone) {
  const ScopedEnv max("ZORVANE_MAX_MESSAGE_SIZE", "100");
  EXPECT_EQ(message_sizes(changes_of({16, 200, 16})), (std::vector<std::size_t>{88, 48 + 224, 88}));
}

TEST(DataMessages, EveryMessageIsAddressedAndTimedAndKeepsTheOrder) {
  const ScopedEnv max("ZORVANE_MAX_MESSAGE_SIZE", "100");
  auto made =
      create_data_messages(kSenderPrefix, kOwnPrefix, kUserReader,
                           messages::test_support::kUserWriter, changes_of({16, 16, 16}), false);
  ASSERT_TRUE(made.has_value());
  // Two DATA would need 128 bytes, so the limit of 100 leaves one per message. A receiver handles
  // each message by itself, which is why each needs its own INFO_DST and INFO_TS.
  ASSERT_EQ(made->size(), 3u);
  std::int64_t expected = 1;
  for (const auto& bytes : *made) {
    const RtpsMessage message = parse(bytes_of(bytes));
    ASSERT_EQ(message.submessages.size(), 3u);
    EXPECT_NE(message.submessages[0].get_if<submessages::InfoDestination>(), nullptr);
    EXPECT_NE(message.submessages[1].get_if<submessages::InfoTimestamp>(), nullptr);
    const auto* data = message.submessages[2].get_if<submessages::Data>();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->writer_sn.value(), expected++);
  }
}

// The times of the INFO_TS submessages in order, each with the writer numbers of the DATA behind
// it.
std::vector<std::pair<std::optional<types::RtpsTime>, std::vector<std::int64_t>>> stamps_of(
    const std::vector<serialize::SharedBytes>& made) {
  // The list runs on across messages, so a message that lacked its own INFO_TS would show as a
  // missing entry and fail the caller's size check.
  std::vector<std::pair<std::optional<types::RtpsTime>, std::vector<std::int64_t>>> out;
  for (const auto& bytes : made) {
    const RtpsMessage message = parse(bytes_of(bytes));
    for (const auto& submessage : message.submessages) {
      if (const auto* stamp = submessage.get_if<submessages::InfoTimestamp>()) {
        out.push_back({stamp->timestamp, {}});
      } else if (const auto* data = submessage.get_if<submessages::Data>()) {
        if (out.empty()) return {};  // a DATA without a time
        out.back().second.push_back(data->writer_sn.value());
      }
    }
  }
  return out;
}

// A repair sends the changes again: each DATA keeps its change's own time (a write with a time
// stamp), one INFO_TS per run of equal times, also across a split; a change without one gets
// the time of sending.
TEST(DataMessages, EachDataIsBehindItsChangesSourceTime) {
  const types::RtpsTime early{1000, 0x40000000};
  const types::RtpsTime late{2000, 0};
  auto changes = changes_of({16, 16, 16, 16});
  const std::optional<types::RtpsTime> times[] = {early, early, late, std::nullopt};
  for (std::size_t i = 0; i < changes.size(); ++i) {
    // The list holds pointers to const changes, so each is copied, stamped and put back.
    auto stamped = std::make_shared<entities::history::CacheChange>(*changes[i]);
    stamped->source_timestamp = times[i];
    changes[i] = std::move(stamped);
  }
  // With 1400 all four DATA share one message, and the two early ones share an INFO_TS: three
  // stamps. With 100 each DATA has its own message and so its own INFO_TS: four stamps.
  for (const char* max : {"1400", "100"}) {
    SCOPED_TRACE(max);
    const ScopedEnv size("ZORVANE_MAX_MESSAGE_SIZE", max);
    auto made = create_data_messages(kSenderPrefix, kOwnPrefix, kUserReader,
                                     messages::test_support::kUserWriter, changes, false);
    ASSERT_TRUE(made.has_value());
    const auto stamps = stamps_of(*made);
    const bool split = std::string(max) == "100";
    ASSERT_EQ(stamps.size(), split ? 4u : 3u);
    EXPECT_EQ(stamps[0].first, early);
    EXPECT_EQ(stamps[0].second,
              (split ? std::vector<std::int64_t>{1} : std::vector<std::int64_t>{1, 2}));
    // Index of the late stamp: behind one shared early entry, or behind two when the messages are
    // split.
    const std::size_t at = split ? 2 : 1;
    EXPECT_EQ(stamps[at].first, late);
    EXPECT_EQ(stamps[at].second, std::vector<std::int64_t>{3});
    ASSERT_TRUE(stamps[at + 1].first.has_value());
    // The late time is just 2000 s, so a current time is far beyond it. The strict comparison
    // rules out that the change without a time took over the stamp before it.
    EXPECT_GT(stamps[at + 1].first->seconds, late.seconds);
  }
  // The DATA sent straight to one reader, as its repair sends it.
  std::vector<std::uint8_t> direct;
  // Inline QoS is asked for here, but a change without key or status has nothing to list.
  ASSERT_TRUE(create_data_message(*changes[0], kOwnPrefix, kUserReader,
                                  messages::test_support::kUserWriter, std::nullopt, true,
                                  std::nullopt, direct)
                  .has_value());
  const auto stamps = stamps_of({serialize::SharedBytes(direct)});
  ASSERT_EQ(stamps.size(), 1u);
  EXPECT_EQ(stamps[0].first, early);
}

// No changes is a success with an empty list, not an error and not a message with a header alone.
TEST(DataMessages, NoChangesGiveNoMessage) { EXPECT_TRUE(message_sizes({}).empty()); }

}  // namespace
}  // namespace zorvane::rtps::messages::creation
