/*
 * Fixes the kind number of each listed send command, shows that copying a command shares its
 * message buffer, and checks the second and nanosecond arithmetic that command deadlines and
 * timers can build on. Adding reports overflow as no value, while subtraction and the conversions
 * clamp to the nearest end of the range.
 */
#include "rtps/entities/ports/send_command.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <utility>
#include <vector>

namespace zorvane::rtps::entities::ports {
namespace {

TEST(SendCommand, KindIsThePayloadsPlaceInTheTable) {
  // The numbers are spelled out, so moving a payload fails here. WriterHeartbeat's 7 and
  // ChangeRemoved's 11 are also the kinds that the heartbeat and removed-change sending commands
  // carry.
  const std::vector<std::pair<SendCommand, int>> cases = {
      {{LivelinessMessage{}}, 0},
      {{WlpHeartbeat{}}, 1},
      {{SpdpAnnouncement{}}, 2},
      {{SpdpResend{}}, 3},
      {{SedpPublicationsResend{}}, 4},
      {{SedpSubscriptionsResend{}}, 5},
      {{ReaderHeartbeat{}}, 6},
      {{WriterHeartbeat{}}, 7},
      {{AckNackResponse{}}, 8},
      {{NackFragResponse{}}, 9},
      {{SendAckNack{}}, kSendAckNackKind},
      {{ChangeRemoved{}}, 11},
      {{SendPending{}}, 12},
  };
  for (const auto& [command, kind] : cases) EXPECT_EQ(command.kind(), kind);
}

TEST(SendCommand, CopiesShareTheirReferences) {
  auto message = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1});
  const SendCommand original{SpdpAnnouncement{7, message, std::nullopt, {2, 0}}};
  const SendCommand copy = original;
  EXPECT_EQ(copy, original);
  EXPECT_EQ(std::get<SpdpAnnouncement>(copy.payload).message.get(), message.get());
  // The owners are the local pointer, the original and the copy; a deep copy would leave the count
  // at 2.
  EXPECT_EQ(message.use_count(), 3);
}

TEST(CommandDuration, ArithmeticCarriesAndSaturates) {
  // 1.1e9 ns carry one second: 1 + 2 + 1 = 4 s, with 100'000'000 ns left.
  EXPECT_EQ(checked_add({1, 600'000'000}, {2, 500'000'000}), (Duration{4, 100'000'000}));
  EXPECT_EQ(checked_add(kDurationMax, {0, 0}), kDurationMax);
  EXPECT_FALSE(checked_add(kDurationMax, {0, 1}).has_value());
  EXPECT_FALSE(checked_add({0xffffffffffffffffULL, 0}, {1, 0}).has_value());

  // Borrows a second: 1'000'000'100 - 200 = 999'999'900 ns.
  EXPECT_EQ(saturating_sub({2, 100}, {1, 200}), (Duration{0, 999'999'900}));
  EXPECT_EQ(saturating_sub({2, 0}, {2, 0}), Duration{});
  EXPECT_EQ(saturating_sub({1, 0}, {3, 0}), Duration{});

  using std::chrono::nanoseconds;
  EXPECT_EQ(Duration::from_span(nanoseconds(3'000'000'007)), (Duration{3, 7}));
  EXPECT_EQ(Duration::from_span(nanoseconds(-5)), Duration{});
  EXPECT_EQ(to_timer_period({3, 7}), nanoseconds(3'000'000'007));
  EXPECT_EQ(to_timer_period(kDurationMax), nanoseconds::max());
  const auto largest_seconds =
      static_cast<std::uint64_t>(std::numeric_limits<nanoseconds::rep>::max() / 1'000'000'000);
  // The seconds alone still fit, but 999'999'999 ns more than the remaining 854'775'807 do not, so
  // the sum has to clamp and not wrap.
  EXPECT_EQ(to_timer_period({largest_seconds, 999'999'999}), nanoseconds::max());
}

}  // namespace
}  // namespace zorvane::rtps::entities::ports
