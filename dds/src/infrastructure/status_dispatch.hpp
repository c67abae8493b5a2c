#pragma once

#include <memory>

#include "common/mutexed.hpp"
#include "infrastructure/error.hpp"
#include "infrastructure/listener_slot.hpp"
#include "infrastructure/status_kind.hpp"

namespace zorvane::infrastructure {

// The listener chain of a data writer or reader, walked in its order: the endpoint's own
// listener `own` (as the caller read it), then its group's (`group_of()` answers the publisher
// or subscriber, or why it cannot be had; its listener is its `get_listener()`), then its
// participant's (`participant_listener_of(group)`, the participant's listener as the group's
// children reach it). Each present listener is called with no lock held: `call_own(listener)`
// the endpoint's, `call_group(listener, group)` the group's and the participant's. Every
// lookup happens after the listeners before it ran; the first failure ends the walk and is
// answered. Otherwise answers whether any listener was called.
template <class Own, class GroupOf, class ParticipantListenerOf, class CallOwn, class CallGroup>
DdsResult<bool> call_listener_chain(const std::shared_ptr<Own>& own, GroupOf&& group_of,
                                    ParticipantListenerOf&& participant_listener_of,
                                    CallOwn&& call_own, CallGroup&& call_group) {
  bool called = false;
  if (own) {
    call_own(*own);
    called = true;
  }
  auto group = group_of();
  if (!group) return tl::unexpected(group.error());
  auto group_listener = (*group)->get_listener();
  if (!group_listener) return tl::unexpected(group_listener.error());
  if (*group_listener) {
    call_group(**group_listener, **group);
    called = true;
  }
  auto participant_listener = participant_listener_of(**group);
  if (!participant_listener) return tl::unexpected(participant_listener.error());
  if (*participant_listener) {
    call_group(**participant_listener, **group);
    called = true;
  }
  return called;
}

// One event of a data writer's or reader's status that has a record and a listener operation,
// in this order:
//   1. `update` changes `record`, which is copied under its lock;
//   2. `endpoint.set_status_changed(kind, true)` sets the bit on the endpoint's, its group's
//      and its participant's conditions, before any listener step so that none of their
//      failures can keep it unset; its failure is answered;
//   3. unless the endpoint's mask (read from `own` in one snapshot with its listener) holds
//      `kind`, nothing more (false);
//   4. AlreadyDeleted for a deleted endpoint (`endpoint.is_deleted()`);
//   5. `call(listener, copy)` for each listener of the chain (`call_listener_chain`, with
//      `group_of` and `participant_listener_of` as there).
// Answers whether a listener was called: the caller then resets the record's change counts,
// and does whatever else its entity does once a listener heard the status.
template <class Endpoint, class Own, class Status, class Update, class GroupOf,
          class ParticipantListenerOf, class Call>
DdsResult<bool> dispatch_status(Endpoint& endpoint, const ListenerSlot<Own>& own, StatusKind kind,
                                common::Mutexed<Status>& record, Update&& update,
                                GroupOf&& group_of, ParticipantListenerOf&& participant_listener_of,
                                Call&& call) {
  Status copy;
  {
    auto locked = record.lock();
    update(*locked);
    copy = *locked;
  }
  if (auto set = endpoint.set_status_changed(kind, true); !set) {
    return tl::unexpected(set.error());
  }
  const auto listener = own.snapshot();
  if (!listener.mask.intersects(kind)) return false;
  if (endpoint.is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  return call_listener_chain(
      listener.listener, group_of, participant_listener_of, [&](Own& l) { call(l, copy); },
      [&](auto& l, auto& /*group*/) { call(l, copy); });
}

}  // namespace zorvane::infrastructure
