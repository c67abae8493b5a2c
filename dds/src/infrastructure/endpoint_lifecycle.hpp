#pragma once

// What a data writer and a data reader do alike to be enabled and to change their QoS.

#include <atomic>
#include <memory>
#include <mutex>

#include "infrastructure/deadline_monitor.hpp"
#include "infrastructure/error.hpp"
#include "utils/notify/deferred_calls.hpp"

namespace zorvane::infrastructure {

// The steps of enabling a data writer or data reader and of changing its QoS, in the order both
// take them. `Rules` holds what differs between the two sides:
//
//   using Endpoint = ...;  // DataWriter or DataReader
//   using Qos = ...;       // its QoS record
//   // The rules enabling applies, and a QoS change before anything else: Unsupported,
//   // InconsistentPolicy.
//   static DdsResult<void> check(const Qos& qos);
//   // The rule an enabled endpoint adds to a change: ImmutablePolicy for a change of a policy
//   // it keeps for its life.
//   static DdsResult<void> check_change(const Qos& current, const Qos& next);
//   // What a change does to the history of an endpoint not enabled yet, which holds nothing
//   // yet: it is made again for `next` where the one made for `current` does not serve.
//   static void remake_history(Endpoint& endpoint, const Qos& current, const Qos& next);
//   // Whether the endpoint's RTPS writer or reader lives.
//   static bool rtps_endpoint_alive(const Endpoint& endpoint);
//
// The endpoint befriends `EndpointLifecycle<Rules>`, which uses these members of it: `builtin_`,
// `qos_` (an atomic shared QoS), `qos_lock_` (serialises the changes), `enable_lock_`
// (serialises enabling), `enabled_`, `is_enabled`, `is_deleted`, `check_parent_enabled`,
// `enable_rtps`, `announce(qos)` and `follow_deadline(period)` (answers the monitor it
// replaced).
template <class Rules>
class EndpointLifecycle {
 public:
  using Endpoint = typename Rules::Endpoint;
  using Qos = typename Rules::Qos;

  // The matching inside may raise statuses, of this endpoint and of others matched with it,
  // while the participant's bridge lock is held: their listeners run once the endpoint is
  // linked and enabled and no lock is held.
  static DdsResult<void> enable(Endpoint& endpoint) {
    utils::notify::DeferredCalls deferred;
    DdsResult<void> enabled;
    {
      // Two enables at once make one RTPS writer or reader.
      std::lock_guard lock(endpoint.enable_lock_);
      enabled = enable_locked(endpoint);
    }
    deferred.release();
    return enabled;
  }

  // Under the enable lock: nothing for an enabled endpoint whose RTPS side lives, else the
  // parent, the deleted flag and the QoS are checked and the RTPS side is made.
  static DdsResult<void> enable_locked(Endpoint& endpoint) {
    if (!endpoint.is_deleted() && endpoint.is_enabled() && Rules::rtps_endpoint_alive(endpoint)) {
      return {};
    }
    if (auto parent = endpoint.check_parent_enabled(); !parent) return parent;
    if (endpoint.is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
    if (auto accepted = Rules::check(*endpoint.qos_.load()); !accepted) return accepted;
    if (auto made = endpoint.enable_rtps(); !made) return made;
    endpoint.enabled_.store(true, std::memory_order_release);
    return {};
  }

  static DdsResult<void> set_qos(Endpoint& endpoint, Qos next) {
    if (endpoint.builtin_) return fail(DdsError::Kind::PreconditionNotMet);
    if (endpoint.is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
    if (auto accepted = Rules::check(next); !accepted) return accepted;
    // Statuses that matching again raises run once every lock here is released.
    utils::notify::DeferredCalls deferred;
    // Stopped with no lock held: a report under way may be writing through this endpoint, or
    // be in a listener that changes it.
    std::unique_ptr<DeadlineMonitor> replaced;
    DdsResult<void> result;
    {
      // Lock order: the QoS changes, then enabling (so that an endpoint is enabled either
      // before the change, and checked and announced with it, or after it, with the new QoS),
      // then the participant's bridge inside the announcement.
      std::lock_guard serial(endpoint.qos_lock_);
      std::lock_guard enabling(endpoint.enable_lock_);
      const auto current = endpoint.qos_.load();
      if (endpoint.is_enabled()) {
        if (endpoint.is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
        if (auto kept = Rules::check_change(*current, next); !kept) return kept;
      } else {
        Rules::remake_history(endpoint, *current, next);
      }
      endpoint.qos_.store(std::make_shared<const Qos>(next));
      if (!(current->deadline.period == next.deadline.period)) {
        replaced = endpoint.follow_deadline(next.deadline.period);
      }
      // An endpoint not enabled yet announces what it holds when it is enabled.
      if (endpoint.is_enabled()) result = endpoint.announce(next);
    }
    if (replaced) replaced->stop();
    deferred.release();
    return result;
  }
};

}  // namespace zorvane::infrastructure
