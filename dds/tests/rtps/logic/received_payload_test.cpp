// Where a received DATA's payload lives: a slice of its datagram in the listener's receive
// area, kept right however many datagrams come after it, and what a reader that does not take
// can pin with it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "rtps/logic/user_reception_internal.hpp"
#include "rtps/logic/user_traffic_test_util.hpp"
#include "rtps/transport/udp/receive_area.hpp"

namespace zorvane::rtps::logic::test_support::user_traffic {
namespace {

using transport::udp::ReceiveArea;

// An alive change numbered `sn` whose `length` payload bytes all derive from the number.
CacheChange patterned_change(std::int64_t sn, std::size_t length) {
  CacheChange change = user_change(remote_writer(), sn);
  auto& bytes = change.data_mut();
  bytes.resize(length);
  for (std::size_t i = 4; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(sn * 7 + i);
  return change;
}

// `message` as the listening thread gets it: written into the area's free space and split off.
serialize::SharedBytes received_into(ReceiveArea& area, const serialize::SharedBytes& message) {
  auto space = area.free_space();
  std::copy(message.begin(), message.end(), space.begin());
  return area.split_off(message.size());
}

TEST(PayloadPinningTest, APayloadKeepsItsMessageOnlyWhenTheMessageIsNotMuchLarger) {
  struct Case {
    std::size_t payload, message;
    bool pins;
  } cases[] = {
      {8, 80, true},  // a small datagram, whatever the ratio
      {8, kPinnedMessageFloor, true},
      {8, kPinnedMessageFloor + 1, false},  // a small sample in a large datagram
      {64, 65000, false},
      {1024, 65000, true},  // a datagram packed with samples of 1 KiB
      {0, 65000, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(payload_may_pin(c.payload, c.message), c.pins) << c.payload << " in " << c.message;
  }
}

TEST_F(UserTrafficTest, PayloadIsASliceOfASmallMessageAndACopyOutOfALargeOne) {
  auto local = add_reader();
  match(local);
  const types::Guid writer = remote_writer();
  receive(from_remote().heartbeat(writer, 1, 3, 1));

  const serialize::SharedBytes small = from_remote().data(patterned_change(1, 64)).bytes();
  receive(small);
  // A 64 B sample packed with a large one into a datagram past the floor.
  MessageBuilder large = from_remote();
  large.data(patterned_change(2, 64)).data(patterned_change(3, kPinnedMessageFloor));
  const serialize::SharedBytes packed = large.bytes();
  receive(packed);

  const auto changes = local.changes();
  ASSERT_EQ(changes.size(), 3u);
  const auto payload = [&](std::size_t i) {
    return std::get<serialize::SharedBytes>(changes[i]->data_payload.value);
  };
  EXPECT_TRUE(payload(0).shares_storage_with(small));
  EXPECT_FALSE(payload(1).shares_storage_with(packed));
  EXPECT_TRUE(payload(2).shares_storage_with(packed));
  for (std::size_t i = 0; i < 3; ++i) {
    const CacheChange expected =
        patterned_change(static_cast<std::int64_t>(i + 1), i == 2 ? kPinnedMessageFloor : 64);
    EXPECT_EQ(changes[i]->data_payload.bytes().size(), expected.data_payload.size());
    EXPECT_TRUE(std::ranges::equal(changes[i]->data_payload.bytes(), expected.data_payload.bytes()))
        << "change " << i + 1;
  }
}

// The bound on what a kept change pins: small changes kept from a datagram past the floor hold
// copies of their own, so the datagram's storage goes as soon as the listener lets go of it.
TEST_F(UserTrafficTest, KeptSmallChangesLetTheirLargeDatagramGo) {
  auto local = add_reader();
  match(local);
  const types::Guid writer = remote_writer();
  constexpr std::int64_t kCount = 250;
  receive(from_remote().heartbeat(writer, 1, kCount, 1));
  MessageBuilder packed = from_remote();
  for (std::int64_t sn = 1; sn <= kCount; ++sn) packed.data(patterned_change(sn, 64));
  const serialize::SharedBytes built = packed.bytes();
  ASSERT_GT(built.size(), kPinnedMessageFloor);
  auto storage = std::make_shared<const std::vector<std::uint8_t>>(built.begin(), built.end());
  const std::weak_ptr<const std::vector<std::uint8_t>> watched = storage;
  {
    const serialize::SharedBytes datagram(std::move(storage));
    receive(datagram);
  }
  EXPECT_TRUE(watched.expired()) << "a kept change pins its datagram";

  const auto changes = local.changes();
  ASSERT_EQ(changes.size(), static_cast<std::size_t>(kCount));
  for (std::int64_t sn = 1; sn <= kCount; ++sn) {
    const auto& change = changes[static_cast<std::size_t>(sn - 1)];
    ASSERT_TRUE(std::ranges::equal(change->data_payload.bytes(),
                                   patterned_change(sn, 64).data_payload.bytes()))
        << "change " << sn;
  }
}

// A reader that does not take: its changes hold slices of many receive areas' worth of
// datagrams while the listener goes on receiving into the same area. The bytes stay right, and
// the area pins no more than its bound of storages; what comes after is copied.
TEST_F(UserTrafficTest, HeldPayloadsStayRightAndPinBoundedMemoryWhileTheAreaGoesOn) {
  auto local = add_reader();
  match(local);
  const types::Guid writer = remote_writer();
  constexpr std::size_t kPayload = 8192;
  constexpr std::int64_t kCount = static_cast<std::int64_t>((ReceiveArea::kMaxStorages + 2) *
                                                            ReceiveArea::kCapacity / kPayload);
  ReceiveArea area;
  receive(received_into(area, from_remote().heartbeat(writer, 1, kCount, 1).bytes()));
  std::size_t most_storages = 0;
  for (std::int64_t sn = 1; sn <= kCount; ++sn) {
    receive(received_into(area, from_remote().data(patterned_change(sn, kPayload)).bytes()));
    most_storages = std::max(most_storages, area.storages());
  }
  EXPECT_EQ(most_storages, ReceiveArea::kMaxStorages);

  const auto changes = local.changes();
  ASSERT_EQ(changes.size(), static_cast<std::size_t>(kCount));
  for (std::int64_t sn = 1; sn <= kCount; ++sn) {
    const auto& change = changes[static_cast<std::size_t>(sn - 1)];
    ASSERT_EQ(change->sequence_number, seq(sn));
    ASSERT_TRUE(std::ranges::equal(change->data_payload.bytes(),
                                   patterned_change(sn, kPayload).data_payload.bytes()))
        << "change " << sn;
  }
}

}  // namespace
}  // namespace zorvane::rtps::logic::test_support::user_traffic
