#include <memory>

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

TEST(DataMessages, NoChangesGiveNoMessage) { EXPECT_TRUE(message_sizes({}).empty()); }

}  // namespace
}  // namespace zorvane::rtps::messages::creation
