/*
 * Tests the flow control that limits how many bytes a sending pass may put out to one destination.
 * A SendCreditTracker stands for one pass: available gives the remaining credit and whether the
 * pass has sent to that destination yet, select_fragment_batches turns both into a choice of
 * batches, and consume books the bytes. Reliable traffic is also booked in a SharedSendCredit map
 * that outlives the passes, so a later pass sees earlier bytes until the backstop window ends or
 * the entry is removed. A manual clock drives the windows, and the selection itself is tested
 * separately with plain numbers.
 */
#include "rtps/logic/send_credit.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "common/scoped_env_override.hpp"
#include "rtps/builtin/data/spdp_discovered_participant_data.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"

namespace zorvane::rtps::logic {
namespace {

using namespace std::chrono_literals;
using entities::participant::RtpsParticipant;

constexpr std::uint64_t kCreditMax = std::numeric_limits<std::uint64_t>::max();
// 2/3 of the 128 KiB default.
constexpr std::uint64_t kDefaultPassBudget = 87381;

// Prefixes differ only in their last byte, so each n is a separate destination in the trackers and
// in the shared map.
types::GuidPrefix credit_peer(std::uint8_t n) {
  types::GuidPrefix prefix{};
  prefix[0] = 0x5c;
  prefix[11] = n;
  return prefix;
}

// A participant that knows remote participants 1 to 3; `announced` is the receive buffer
// size participant 1 announced.
class SendCreditTest : public ::testing::Test {
 protected:
  // Tests with a case table call this again to get a participant without discovery records. The
  // shared map is not replaced, so bytes booked there would carry over.
  void SetUp() override { participant = RtpsParticipant::create(0, 0, {}, {}, {}); }

  // Passing nullopt still creates a discovery record, just one without a buffer size, which is
  // different from not calling this at all.
  void announce(std::uint8_t n, std::optional<std::uint32_t> receive_buffer) {
    builtin::data::SpdpDiscoveredParticipantData data(0, credit_peer(n),
                                                      builtin::data::kLocalBuiltinEndpoints);
    data.receive_buffer_size = receive_buffer;
    participant->insert_remote_participant_proxy_data(std::move(data));
  }

  // Each call begins a new pass with no local count and no budget taken yet, while the shared map
  // stays the same. Tests use this to look at the credit as the next pass would see it.
  SendCreditTracker tracker(std::optional<std::uint64_t> hint = std::nullopt) {
    return SendCreditTracker(hint, shared);
  }

  // Declared before the override that refers to it, so it is also destroyed after it. The start of
  // 10s is the window start that the tests expect for a first charge.
  common::ManualClock clock{10s};
  common::ScopedClockOverride use_clock{clock};
  std::shared_ptr<RtpsParticipant> participant;
  // Held by the fixture so that the counts survive the trackers, which come and go within a test.
  std::shared_ptr<SharedSendCredit> shared = std::make_shared<SharedSendCredit>();
};

TEST_F(SendCreditTest, PassBudgetIsTwoThirdsOfTheAnnouncedOrConfiguredOrDefaultBudget) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> announced;  // nullopt: the record carries none
    bool known;                              // a discovery record exists
    std::optional<std::uint64_t> hint;
    std::uint64_t budget;
  };
  // The budget is doubled first and then divided by 3, rounding down: 212992 gives 425984 / 3 =
  // 141994. Doubling 2^63 would overflow, so it stops at 2^64 - 1, and a third of that is
  // 6148914691236517205, the same as for the largest hint. An announced 0 is a real value and does
  // not fall back to the hint.
  const Case cases[] = {
      {"nothing known, no hint", std::nullopt, false, std::nullopt, kDefaultPassBudget},
      {"record without a value, no hint", std::nullopt, true, std::nullopt, kDefaultPassBudget},
      {"UDP hint", std::nullopt, true, 212992, 141994},
      {"TCP hint", std::nullopt, false, 4294967295u, 2863311530u},
      {"hint of 2^63 saturates the doubling", std::nullopt, false, std::uint64_t{1} << 63,
       6148914691236517205u},
      {"largest hint", std::nullopt, false, kCreditMax, 6148914691236517205u},
      {"announced value wins over the hint", 9000, true, 4294967295u, 6000},
      {"announced value wins over the default", 3000, true, std::nullopt, 2000},
      {"announced 0 leaves no credit", 0, true, 4294967295u, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a fresh participant, a record announced by an earlier case would still be there for
    // the cases that want none.
    SetUp();
    if (c.known) announce(1, c.announced);
    auto pass = tracker(c.hint);
    // Nothing has been consumed, so the local and the shared view must agree on the full budget.
    for (bool use_shared : {false, true}) {
      const auto credit = pass.available(*participant, credit_peer(1), use_shared);
      EXPECT_EQ(credit.credit, c.budget);
      EXPECT_TRUE(credit.nothing_sent_yet);
    }
  }
}

// The budget is fixed when a pass first serves a destination: a record that arrives later
// counts from the next pass on.
TEST_F(SendCreditTest, BudgetIsTakenOncePerPassAndDestination) {
  auto pass = tracker();
  EXPECT_EQ(pass.available(*participant, credit_peer(1), false).credit, kDefaultPassBudget);
  announce(1, 300);
  EXPECT_EQ(pass.available(*participant, credit_peer(1), false).credit, kDefaultPassBudget);
  // A new tracker sees the record: 300 * 2 / 3 = 200.
  EXPECT_EQ(tracker().available(*participant, credit_peer(1), false).credit, 200u);
}

TEST_F(SendCreditTest, BackstopWindowComesFromTheEnvironmentOnEveryTracker) {
  struct Case {
    std::optional<std::string> value;
    std::chrono::nanoseconds backstop;
  };
  // The accepted form is decimal digits with an optional plus sign, up to 4294967295, the largest
  // 32-bit value. Anything else, including one more than that, gives the default of 250ms instead
  // of being clamped. Zero is valid and is not treated as unset.
  const Case cases[] = {
      {std::nullopt, 250ms}, {"300", 300ms},
      {"+300", 300ms},       {"0", 0ms},
      {"1500", 1500ms},      {"4294967295", 4294967295ms},
      {"4294967296", 250ms}, {"12345678901", 250ms},
      {"300ms", 250ms},      {"-300", 250ms},
      {"+", 250ms},          {"", 250ms},
      {" 300", 250ms},       {"3.5", 250ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("(unset)"));
    // Lives for one round only and is declared before the tracker is built, so that the tracker
    // sees this case's value.
    zorvane::test_support::ScopedEnvOverrides env;
    if (c.value) env.set("ZORVANE_SEND_CREDIT_BACKSTOP_MS", *c.value);
    EXPECT_EQ(tracker().backstop(), c.backstop);
  }
}

// Within one pass every destination is charged on its own; a tracker without the shared map
// (builtin writers) or asked without `use_shared` counts only the pass's own bytes.
TEST_F(SendCreditTest, PassChargesEachDestinationLocally) {
  announce(2, 6000);  // budget 4000
  for (bool with_shared_map : {false, true}) {
    SCOPED_TRACE(with_shared_map ? "shared map, not used" : "no shared map");
    SendCreditTracker pass(std::nullopt, with_shared_map ? shared : nullptr);
    // A destination not looked up yet is not charged locally.
    pass.consume(credit_peer(1), 50000, false);
    // Had the 50000 been charged, 37381 would be left here. The lookup takes the budget, and
    // charges count from then on.
    auto first = pass.available(*participant, credit_peer(1), false);
    EXPECT_EQ(first.credit, kDefaultPassBudget);
    EXPECT_TRUE(first.nothing_sent_yet);

    pass.consume(credit_peer(1), 80000, false);
    auto after = pass.available(*participant, credit_peer(1), false);
    EXPECT_EQ(after.credit, kDefaultPassBudget - 80000);
    EXPECT_FALSE(after.nothing_sent_yet);
    // The two charges add up to 160000, more than the budget of 87381, so the credit stops at 0
    // instead of wrapping to a huge number.
    pass.consume(credit_peer(1), 80000, false);
    EXPECT_EQ(pass.available(*participant, credit_peer(1), false).credit, 0u);

    // Another destination keeps its own budget.
    auto other = pass.available(*participant, credit_peer(2), false);
    EXPECT_EQ(other.credit, 4000u);
    EXPECT_TRUE(other.nothing_sent_yet);

    // Without a shared map `use_shared` falls back to the pass's own count.
    if (!with_shared_map) {
      // The charges were made with the flag off, yet they count here, since the pass has no other
      // count to use. Consuming with the flag on must likewise cope with the absent map.
      EXPECT_EQ(pass.available(*participant, credit_peer(1), true).credit, 0u);
      pass.consume(credit_peer(1), 10, true);
    }
    // A new pass starts afresh; nothing was put into the shared map.
    EXPECT_EQ(tracker().available(*participant, credit_peer(1), true).credit, kDefaultPassBudget);
    EXPECT_FALSE(shared->find(credit_peer(1)));
  }
}

// Reliable traffic of all passes to one destination is counted together until the backstop
// window since its start runs out.
TEST_F(SendCreditTest, SharedWindowLimitsLaterPassesUntilTheBackstopRunsOut) {
  const types::GuidPrefix peer = credit_peer(1);
  {
    auto pass = tracker();
    ASSERT_EQ(pass.available(*participant, peer, true).credit, kDefaultPassBudget);
    // A charge may exceed the credit: all 100000 bytes are booked although the budget is 87381,
    // and the credit reads 0 afterwards.
    pass.consume(peer, 100000, true);
    // The pass's own count is not used for shared traffic, but the first-batch rule is.
    auto again = pass.available(*participant, peer, true);
    EXPECT_EQ(again.credit, 0u);
    EXPECT_FALSE(again.nothing_sent_yet);
  }
  ASSERT_TRUE(shared->find(peer));
  EXPECT_EQ(shared->find(peer)->bytes, 100000u);
  EXPECT_EQ(shared->find(peer)->window_start, 10s);

  // Next pass within the window: no credit, yet one batch still goes.
  clock.advance(100ms);
  {
    auto pass = tracker();
    auto credit = pass.available(*participant, peer, true);
    EXPECT_EQ(credit.credit, 0u);
    // The flag belongs to the pass, not to the shared window. This is what keeps a destination
    // with exhausted credit from being shut out until the window ends.
    EXPECT_TRUE(credit.nothing_sent_yet);
    // Each batch costs 10 * 1000 bytes plus 112. With zero credit only the first is let through by
    // the flag, so 10112 is booked and the shared count becomes 110112.
    const auto chosen = select_fragment_batches({{1, 10, 0}, {11, 10, 1}}, 1000, 20000, 1,
                                                credit.credit, credit.nothing_sent_yet, false);
    ASSERT_EQ(chosen.batches.size(), 1u);
    EXPECT_EQ(chosen.total_bytes, 10112u);
    pass.consume(peer, chosen.total_bytes, true);
  }
  // Charges within the window add up and keep the window's start.
  EXPECT_EQ(shared->find(peer)->bytes, 110112u);
  EXPECT_EQ(shared->find(peer)->window_start, 10s);

  // Once the backstop has passed since the window's start, the count no longer limits...
  clock.advance(150ms);
  // Exactly 250ms have passed since 10s, and that already counts as expired. The later check at
  // 249ms covers the other side of the limit.
  auto pass = tracker();
  EXPECT_EQ(pass.available(*participant, peer, true).credit, kDefaultPassBudget);
  // ...and the next charge starts a new window with its own bytes only.
  pass.consume(peer, 1000, true);
  EXPECT_EQ(shared->find(peer)->bytes, 1000u);
  EXPECT_EQ(shared->find(peer)->window_start, 10s + 250ms);
  clock.advance(249ms);
  EXPECT_EQ(tracker().available(*participant, peer, true).credit, kDefaultPassBudget - 1000);
  // A clock read before the window's start counts as no time elapsed.
  clock.set_monotonic(5s);
  EXPECT_EQ(tracker().available(*participant, peer, true).credit, kDefaultPassBudget - 1000);
}

// An ACKNACK or NACK_FRAG from the destination removes its entry: the credit reopens at once.
TEST_F(SendCreditTest, FeedbackFromTheDestinationReopensItsCredit) {
  auto pass = tracker();
  pass.available(*participant, credit_peer(1), true);
  pass.available(*participant, credit_peer(2), true);
  pass.consume(credit_peer(1), 200000, true);
  pass.consume(credit_peer(2), 200000, true);
  // Well inside the 250ms window, so the credit that reopens below is due to the removal and not
  // to time.
  clock.advance(10ms);
  EXPECT_EQ(tracker().available(*participant, credit_peer(1), true).credit, 0u);

  // Removing the entry stands in for the feedback, and it must leave the other destination's count
  // alone.
  shared->remove(credit_peer(1));
  EXPECT_EQ(tracker().available(*participant, credit_peer(1), true).credit, kDefaultPassBudget);
  EXPECT_EQ(tracker().available(*participant, credit_peer(2), true).credit, 0u);
}

// With a window of zero length, any elapsed time, even none, ends it. The count therefore stays at
// 500000 in all three rounds instead of growing to 1500000, and each new pass begins with the full
// budget.
TEST_F(SendCreditTest, ZeroBackstopNeverLimitsALaterPass) {
  zorvane::test_support::ScopedEnvOverrides env;
  env.set("ZORVANE_SEND_CREDIT_BACKSTOP_MS", "0");
  for (int round = 0; round < 3; ++round) {
    auto pass = tracker();
    EXPECT_EQ(pass.available(*participant, credit_peer(1), true).credit, kDefaultPassBudget);
    pass.consume(credit_peer(1), 500000, true);
    // Every charge restarts the window with its own bytes.
    EXPECT_EQ(shared->find(credit_peer(1))->bytes, 500000u);
    EXPECT_EQ(shared->find(credit_peer(1))->window_start, clock.monotonic());
    clock.advance(1ms);
  }
}

TEST_F(SendCreditTest, SharedCountSaturates) {
  auto pass = tracker();
  pass.available(*participant, credit_peer(1), true);
  pass.consume(credit_peer(1), kCreditMax - 5, true);
  // A plain addition would wrap to 94 and make the destination look almost unused.
  pass.consume(credit_peer(1), 100, true);
  EXPECT_EQ(shared->find(credit_peer(1))->bytes, kCreditMax);
  // Asked without the shared map, the pass answers from its own count. Zero shows that shared
  // charges are booked there too and do not wrap; a wrapped count of 94 would leave 87287.
  EXPECT_EQ(pass.available(*participant, credit_peer(1), false).credit, 0u);
}

TEST(SharedSendCreditMap, UpdateStoresWhatTheActionLeaves) {
  SharedSendCredit map;
  const types::GuidPrefix peer = credit_peer(7);
  // The action receives the entry by reference, empty when the peer has none. Filling it stores an
  // entry and resetting it deletes one, so update serves for creating, changing and removing.
  map.update(peer, [](std::optional<SharedSendCredit::CreditWindow>& window) {
    EXPECT_FALSE(window);
    window = SharedSendCredit::CreditWindow{.bytes = 5, .window_start = 3s};
  });
  ASSERT_TRUE(map.find(peer));
  EXPECT_EQ(map.find(peer)->bytes, 5u);
  map.update(peer, [](std::optional<SharedSendCredit::CreditWindow>& window) {
    // A failure returns from the lambda before the empty optional could be dereferenced.
    ASSERT_TRUE(window);
    EXPECT_EQ(window->window_start, 3s);
    window.reset();
  });
  EXPECT_FALSE(map.find(peer));
  map.remove(peer);  // absent: nothing happens
  EXPECT_FALSE(map.find(peer));
}

// Inputs and expected result of one select_fragment_batches call. A batch is written as first
// fragment, number of fragments and a marker, which the selection sets on the last batch it
// accepts.
struct SelectionCase {
  const char* name;
  std::vector<FragmentBatch> batches;
  std::uint32_t fragment_size;
  std::uint64_t sample_size;
  std::uint64_t destinations;
  // Compared with the cost summed over all destinations, not with the cost for one.
  std::uint64_t credit;
  // Lets the first batch through whatever the credit; later batches still have to fit.
  bool nothing_sent_yet;
  bool with_heartbeat;
  std::vector<FragmentBatch> accepted;
  // Includes the heartbeat reserve when one is requested, but stays 0 if no batch is accepted.
  std::uint64_t total_bytes;
};

// Batches of 1000-byte fragments over a 10000-byte sample: [1..4] 4112, [5..5] 1112, [6..10]
// 5112 bytes per destination.
const std::vector<FragmentBatch> kThreeBatches{{1, 4, 0}, {5, 1, 0}, {6, 5, 1}};

TEST(SelectFragmentBatches, AcceptsFromTheFrontWhileTheCreditLasts) {
  // A batch costs its payload, cut off at the end of the sample and rounded up to 4, plus 112,
  // times the destinations. With a 1001-byte sample, fragment 2 holds 1 byte and costs 4 + 112 =
  // 116. Selection ends at the first refusal: with credit 5324, batch 1 takes 4112, batch 2 needs
  // 5112 and is refused, and batch 3 is not tried although its 1112 would fit. For 2^62
  // destinations, a wrapped 4112 * 2^62 would be 0 and pass as free, so the cost saturates.
  const SelectionCase cases[] = {
      {"everything fits", kThreeBatches, 1000, 10000, 1, 10336, false, false, kThreeBatches, 10336},
      {"one byte short drops the last",
       kThreeBatches,
       1000,
       10000,
       1,
       10335,
       false,
       false,
       {{1, 4, 0}, {5, 1, 1}},
       5224},
      {"refusal stops: credit for 1 and 3, not 2",
       {{1, 4, 0}, {5, 5, 0}, {10, 1, 1}},
       1000,
       10000,
       1,
       4112 + 1112 + 100,
       false,
       false,
       {{1, 4, 1}},
       4112},
      {"first batch beyond the credit goes when nothing was sent",
       kThreeBatches,
       1000,
       10000,
       1,
       100,
       true,
       false,
       {{1, 4, 1}},
       4112},
      {"first batch beyond zero credit goes when nothing was sent",
       kThreeBatches,
       1000,
       10000,
       1,
       0,
       true,
       false,
       {{1, 4, 1}},
       4112},
      {"nothing goes once something was sent",
       kThreeBatches,
       1000,
       10000,
       1,
       100,
       false,
       false,
       {},
       0},
      {"costs count per destination",
       kThreeBatches,
       1000,
       10000,
       3,
       3 * 5224,
       false,
       false,
       {{1, 4, 0}, {5, 1, 1}},
       3 * 5224},
      {"heartbeat reserves 32 per destination once", kThreeBatches, 1000, 10000, 2,
       2 * (10336 + 32), false, true, kThreeBatches, 2 * (10336 + 32)},
      {"heartbeat reserve can refuse the last batch",
       kThreeBatches,
       1000,
       10000,
       2,
       2 * (10336 + 32) - 1,
       false,
       true,
       {{1, 4, 0}, {5, 1, 1}},
       2 * (5224 + 32)},
      {"heartbeat reserve counts on the first forced batch",
       kThreeBatches,
       1000,
       10000,
       1,
       0,
       true,
       true,
       {{1, 4, 1}},
       4112 + 32},
      {"payload rounds up to 4",
       {{1, 1, 0}, {2, 1, 1}},
       1000,
       1001,
       1,
       1112 + 116,
       false,
       false,
       {{1, 1, 0}, {2, 1, 1}},
       1228},
      {"batch beyond the payload costs the fixed allowance only",
       {{1, 2, 0}, {20, 3, 1}},
       1000,
       2000,
       2,
       kCreditMax,
       false,
       false,
       {{1, 2, 0}, {20, 3, 1}},
       2 * 2112 + 2 * 112},
      {"first fragment 0 counts as 1",
       {{0, 2, 1}},
       1000,
       1500,
       1,
       1612,
       false,
       false,
       {{0, 2, 1}},
       1612},
      {"input marker kept on earlier batches",
       {{1, 1, 1}, {2, 1, 0}},
       1000,
       2000,
       1,
       kCreditMax,
       false,
       false,
       {{1, 1, 1}, {2, 1, 1}},
       2224},
      {"costs saturate instead of wrapping",
       kThreeBatches,
       1000,
       10000,
       std::uint64_t{1} << 62,
       1000000,
       false,
       false,
       {},
       0},
      {"saturated cost fits the largest credit",
       {{1, 1, 1}},
       1000,
       1000,
       std::uint64_t{1} << 62,
       kCreditMax,
       false,
       true,
       {{1, 1, 1}},
       kCreditMax},
      {"no batches", {}, 1000, 10000, 1, kCreditMax, true, true, {}, 0},
  };
  for (const SelectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const FragmentSelection got =
        select_fragment_batches(c.batches, c.fragment_size, c.sample_size, c.destinations, c.credit,
                                c.nothing_sent_yet, c.with_heartbeat);
    // Comparing whole batches also checks the marker, which moves to an earlier batch when the
    // last ones are refused.
    EXPECT_EQ(got.batches, c.accepted);
    EXPECT_EQ(got.total_bytes, c.total_bytes);
  }
}

}  // namespace
}  // namespace zorvane::rtps::logic
