/*
 * Checks the enabling and QoS-change sequences of `EndpointLifecycle` on a fake endpoint. The
 * lifecycle asks `Rules` whether a QoS is acceptable and calls the endpoint's hooks to do the
 * work. The hooks append to `steps`, so a test compares what happened and in which order, and
 * clears the list between phases. Flags on the fake make a chosen check or hook fail. Listeners go
 * through `run_or_defer` and record whether the endpoint's locks were free when they ran.
 */
#include "infrastructure/endpoint_lifecycle.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "utils/notify/deferred_calls.hpp"

namespace zorvane::infrastructure {
namespace {

using Kind = DdsError::Kind;

// The lifecycle reads the deadline to decide about a monitor; `value` matters to the rules and the
// tests alone.
struct FakeQos {
  struct {
    Duration period = kDurationInfinite;
  } deadline;
  int value = 0;
};

FakeQos qos_of(int value, Duration period = kDurationInfinite) {
  FakeQos qos;
  qos.deadline.period = period;
  qos.value = value;
  return qos;
}

// An endpoint that records the steps the shared lifecycle takes, and the rules of its side.
class FakeEndpoint {
 public:
  struct Rules {
    using Endpoint = FakeEndpoint;
    using Qos = FakeQos;
    static DdsResult<void> check(const Qos& qos) {
      if (qos.value < 0) return fail(Kind::InconsistentPolicy);
      return {};
    }
    // Refuses a move to a value above 100, not the value itself: 0 to 200 fails, while 200 to 200
    // and 200 to 5 pass.
    static DdsResult<void> check_change(const Qos& current, const Qos& next) {
      if (next.value > 100 && current.value != next.value) return fail(Kind::ImmutablePolicy);
      return {};
    }
    static void remake_history(FakeEndpoint& endpoint, const Qos& current, const Qos& next) {
      endpoint.steps.push_back("remake " + std::to_string(current.value) + "->" +
                               std::to_string(next.value));
    }
    // Kept apart from the enabled flag, so that enabling can notice an endpoint whose RTPS side
    // has gone and make it again.
    static bool rtps_endpoint_alive(const FakeEndpoint& endpoint) { return endpoint.rtps_alive; }
  };
  using Lifecycle = EndpointLifecycle<Rules>;
  // The lifecycle works directly on the private QoS, locks and enabled flag.
  friend Lifecycle;

  DdsResult<void> enable() { return Lifecycle::enable(*this); }
  DdsResult<void> set_qos(FakeQos qos) { return Lifecycle::set_qos(*this, qos); }

  bool is_enabled() const { return enabled_.load(); }
  bool is_deleted() const { return deleted; }
  int stored_value() const { return qos_.load()->value; }
  // As a creation with a QoS no rule looked at yet.
  void store_qos(FakeQos qos) { qos_.store(std::make_shared<const FakeQos>(qos)); }
  // Both locks are let go again on return, so the probe leaves nothing held.
  bool locks_free() {
    std::unique_lock qos(qos_lock_, std::try_to_lock);
    std::unique_lock enable(enable_lock_, std::try_to_lock);
    return qos.owns_lock() && enable.owns_lock();
  }

  DdsResult<void> check_parent_enabled() const {
    if (!parent_enabled) return fail(Kind::PreconditionNotMet);
    return {};
  }
  // The step and the listener are recorded before the failure is decided, so a failed enabling
  // leaves entries in `steps` as well.
  DdsResult<void> enable_rtps() {
    steps.push_back("enable_rtps");
    // Matching raises a status: its listener runs once the enabling let go of every lock.
    utils::notify::run_or_defer([this] { steps.push_back(locks_free() ? "listener" : "locked"); });
    if (rtps_fails) return fail_with("made no RTPS side");
    rtps_alive = true;
    return {};
  }
  // As with `enable_rtps`, a failed announcement still leaves its step and its listener's.
  DdsResult<void> announce(const FakeQos& qos) {
    steps.push_back("announce " + std::to_string(qos.value));
    utils::notify::run_or_defer([this] { steps.push_back(locks_free() ? "listener" : "locked"); });
    if (announce_fails) return fail_with("not announced");
    return {};
  }
  // Records whole seconds only. The monitor is a real one, but no instance is registered with it,
  // so it has nothing to report.
  std::unique_ptr<DeadlineMonitor> follow_deadline(const Duration& period) {
    steps.push_back("follow_deadline " + std::to_string(period.sec));
    return std::make_unique<DeadlineMonitor>(
        period, [](StatusKind, const DeadlineMissedStatus&) {}, true);
  }

  bool builtin_ = false;
  bool deleted = false;
  bool parent_enabled = true;
  bool rtps_alive = false;
  bool rtps_fails = false;
  bool announce_fails = false;
  std::vector<std::string> steps;

 private:
  // The QoS is replaced as a whole and never changed in place, so `stored_value()` can read it
  // without `qos_lock_`.
  std::atomic<std::shared_ptr<const FakeQos>> qos_{std::make_shared<const FakeQos>()};
  std::mutex qos_lock_;
  std::mutex enable_lock_;
  std::atomic<bool> enabled_{false};
};

// False on success; the short circuit keeps `error()` from being asked of a result that has none.
bool is(const DdsResult<void>& result, Kind kind) {
  return !result && result.error().kind() == kind;
}

using Steps = std::vector<std::string>;

TEST(EndpointLifecycle, EnablingChecksTheParentTheDeletedFlagAndTheQosBeforeMakingTheRtpsSide) {
  FakeEndpoint endpoint;
  endpoint.parent_enabled = false;
  EXPECT_TRUE(is(endpoint.enable(), Kind::PreconditionNotMet));
  endpoint.parent_enabled = true;
  endpoint.deleted = true;
  EXPECT_TRUE(is(endpoint.enable(), Kind::AlreadyDeleted));
  endpoint.deleted = false;
  ASSERT_TRUE(endpoint.set_qos(qos_of(1)));
  // The list holds nothing but the QoS change, so the two refused enablings reached no hook.
  EXPECT_EQ(endpoint.steps, (Steps{"remake 0->1"}));
  endpoint.steps.clear();

  // A failed RTPS side leaves the endpoint disabled, and the same call succeeds once the cause is
  // gone.
  endpoint.rtps_fails = true;
  const auto failed = endpoint.enable();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "made no RTPS side");
  EXPECT_FALSE(endpoint.is_enabled());
  endpoint.rtps_fails = false;
  endpoint.steps.clear();

  ASSERT_TRUE(endpoint.enable());
  EXPECT_TRUE(endpoint.is_enabled());
  EXPECT_EQ(endpoint.steps, (Steps{"enable_rtps", "listener"}));
  // Enabled with a live RTPS side: nothing again, whatever the parent.
  endpoint.parent_enabled = false;
  EXPECT_TRUE(endpoint.enable());
  // Still the two steps of the first enabling. Making the RTPS side again adds another
  // "enable_rtps" and "listener", hence 4 below.
  EXPECT_EQ(endpoint.steps.size(), 2u);
  // Its RTPS side gone, it is made again.
  endpoint.parent_enabled = true;
  endpoint.rtps_alive = false;
  EXPECT_TRUE(endpoint.enable());
  EXPECT_EQ(endpoint.steps.size(), 4u);
}

TEST(EndpointLifecycle, EnablingAndQosChangesApplyTheSameRules) {
  FakeEndpoint endpoint;
  // Stored directly, because `set_qos` would refuse -1 and enabling could never meet it.
  endpoint.store_qos(qos_of(-1));
  EXPECT_TRUE(is(endpoint.enable(), Kind::InconsistentPolicy));
  EXPECT_FALSE(endpoint.is_enabled());
  endpoint.store_qos(qos_of(0));
  // A change is checked before anything else, enabled or not.
  EXPECT_TRUE(is(endpoint.set_qos(qos_of(-1)), Kind::InconsistentPolicy));
  EXPECT_EQ(endpoint.stored_value(), 0);
  EXPECT_TRUE(endpoint.steps.empty());
}

TEST(EndpointLifecycle, QosChangeOfABuiltinOrDeletedEndpointIsRefusedFirst) {
  FakeEndpoint builtin;
  builtin.builtin_ = true;
  builtin.deleted = true;
  // Three reasons to refuse apply at once: builtin, deleted and a negative value. The answer shows
  // that builtin is looked at first; the next endpoint shows that deleted comes before the QoS
  // check.
  EXPECT_TRUE(is(builtin.set_qos(qos_of(-1)), Kind::PreconditionNotMet));
  FakeEndpoint deleted;
  deleted.deleted = true;
  EXPECT_TRUE(is(deleted.set_qos(qos_of(-1)), Kind::AlreadyDeleted));
  EXPECT_TRUE(builtin.steps.empty() && deleted.steps.empty());
}

TEST(EndpointLifecycle, QosChangeBeforeEnablingRemakesTheHistoryAndAnnouncesNothing) {
  FakeEndpoint endpoint;
  // 0 to 200 would break `check_change`, but that rule does not bind before enabling. The period
  // goes from infinite to 3 s, so a monitor is made after the history.
  ASSERT_TRUE(endpoint.set_qos(qos_of(200, Duration{3, 0})));
  EXPECT_EQ(endpoint.stored_value(), 200);
  EXPECT_EQ(endpoint.steps, (Steps{"remake 0->200", "follow_deadline 3"}));
  EXPECT_TRUE(endpoint.locks_free());
}

TEST(EndpointLifecycle, QosChangeOnceEnabledIsCheckedStoredAndAnnounced) {
  FakeEndpoint endpoint;
  ASSERT_TRUE(endpoint.enable());
  endpoint.steps.clear();

  // The same jump to 200 that passes before enabling is refused now, with nothing stored and no
  // hook called.
  EXPECT_TRUE(is(endpoint.set_qos(qos_of(200)), Kind::ImmutablePolicy));
  EXPECT_EQ(endpoint.stored_value(), 0);
  EXPECT_TRUE(endpoint.steps.empty());

  // The same deadline: no new monitor; the listener runs once the locks are free.
  ASSERT_TRUE(endpoint.set_qos(qos_of(5)));
  EXPECT_EQ(endpoint.stored_value(), 5);
  // There is no "remake" step: once enabled, a change leaves the history alone.
  EXPECT_EQ(endpoint.steps, (Steps{"announce 5", "listener"}));
  endpoint.steps.clear();

  // A failed announcement is answered; the QoS stays stored.
  endpoint.announce_fails = true;
  // The period changes from infinite to 1 s, so the monitor is made before the announcement, and
  // the later failure undoes neither it nor the stored value.
  const auto failed = endpoint.set_qos(qos_of(6, Duration{1, 0}));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "not announced");
  EXPECT_EQ(endpoint.stored_value(), 6);
  EXPECT_EQ(endpoint.steps, (Steps{"follow_deadline 1", "announce 6", "listener"}));
  EXPECT_TRUE(endpoint.locks_free());
}

}  // namespace
}  // namespace zorvane::infrastructure
