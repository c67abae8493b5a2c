#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "infrastructure/error.hpp"
#include "infrastructure/qos/lifespan.hpp"
#include "infrastructure/sample_state.hpp"
#include "infrastructure/status.hpp"
#include "infrastructure/time.hpp"
#include "rtps/entities/history/cache_change.hpp"
#include "types/guid.hpp"
#include "types/instance_handle.hpp"

namespace zorvane::dcps::subscription {

// What an add needs of the reader's current QoS, read together.
struct AddTerms {
  infrastructure::Duration minimum_separation;
  infrastructure::qos::LifespanReferenceQosPolicyKind lifespan_reference{};
  // The reader's count of instance-state moves that can unsettle an instance (a move out of
  // ALIVE, a record forgotten), 0 when an alive change must always reach the state machine.
  // An alive change of an instance whose record holds this same count moves nothing there.
  std::uint64_t settled_epoch = 0;
};

// What a reader history needs of its data reader. The data reader implements it; the history
// holds it weakly and answers "DataReader has been dropped" where it needs it and finds it
// gone.
//
// Calls marked "under the history lock" run with the history's cell locked; they may take the
// reader's own instance-state lock (history lock first) but must neither call listeners nor
// lock the RTPS reader cache. The others run with no lock of the history or its cache held.
class ReaderHistoryOwner {
 public:
  virtual ~ReaderHistoryOwner() = default;

  // The instance a received change belongs to: its own handle when defined, else the key
  // hash of its key or data. Under the history lock (the cache's lock held too).
  virtual infrastructure::DdsResult<types::InstanceHandle> instance_handle_of_change(
      const rtps::entities::history::CacheChange& change) = 0;
  // Whether the subscriber holds coherent sets back until they are complete; false once the
  // reader or its subscriber is gone. Under the history lock.
  virtual bool is_coherent_access() = 0;
  // True once `is_coherent_access` is known to answer false from now on. Under the history
  // lock.
  virtual bool never_coherent_access() { return false; }
  // The lifespan reference of the reader's current QoS. Under the history lock.
  virtual infrastructure::qos::LifespanReferenceQosPolicyKind lifespan_reference() = 0;
  // The reader's content filter: false drops the change. Asked only once the history was told
  // there is one, and not of a sample the time-based filter held back when it is delivered
  // later (it passed on arrival). Under the history lock.
  virtual bool content_filter_callback(const rtps::entities::history::CacheChange& change) = 0;

  // The reader's instance state machine: moves `instance` (made when unknown) to `state`
  // (ALIVE, NOT_ALIVE_DISPOSED or NOT_ALIVE_NO_WRITERS) for `change`, null for a change of
  // writers. Answers whether the state changed. Under the history lock.
  virtual infrastructure::DdsResult<bool> update_instance_state(
      const types::InstanceHandle& instance, infrastructure::InstanceStateKind state,
      const rtps::entities::history::CacheChange* change) = 0;
  // Marks a state change of `instance` for the next read or take to report. Under the history
  // lock.
  virtual infrastructure::DdsResult<void> set_pending_notification(
      const types::InstanceHandle& instance) = 0;
  // Forgets the instance: the history dropped it with all its changes. Under the history lock.
  virtual void remove_instance_info(const types::InstanceHandle& instance) = 0;

  // The time-based filter. The minimum separation of the reader's current QoS, zero once the
  // reader is deleted; under the history lock.
  virtual infrastructure::Duration minimum_separation() = 0;
  // `minimum_separation` and `lifespan_reference` at once, for one add. Under the history lock.
  virtual AddTerms add_terms() { return {minimum_separation(), lifespan_reference()}; }
  // The GUID of the reader's RTPS reader, through which a held-back sample is delivered; none
  // while it has none. Under the history lock.
  virtual std::optional<types::Guid> rtps_reader_guid() = 0;
  // The delivery timer of `instance` fired: its held-back sample, if one is still pending,
  // goes to the RTPS reader cache as if just received, without the filter. With no lock held,
  // on the participant's timer thread.
  virtual void deliver_filtered_change(const types::InstanceHandle& instance) = 0;

  // The changes left the history on its own account (lifespan expiry): no condition stays true
  // for them. With no lock held.
  virtual void changes_expired(
      const std::vector<rtps::entities::history::SharedCacheChange>& changes) = 0;
  // A received change was rejected by the resource limits. With no lock held, inside guarded
  // invocation, on the participant's timer thread.
  virtual void on_sample_rejected(const infrastructure::SampleRejectedStatus& status) = 0;
};

}  // namespace zorvane::dcps::subscription
