// What the C API offers of a participant's discovery side.

#include "cells.hpp"
#include "dcps/domain/domain_participant.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "entry.hpp"

using namespace zorvane::ffi;
using zorvane::dcps::domain::DomainParticipant;

extern "C" {

// The handle counts one application handle like any subscriber handle, so that
// zorvane_delete_subscriber, which only releases it, keeps the count balanced.
std::int32_t zorvane_participant_get_builtin_subscriber(ZorvaneDomainParticipant* participant,
                                                        ZorvaneSubscriber** out) {
  return on_cell<ParticipantCell>(
      participant, "participant", {{out, "out"}}, [&](const std::shared_ptr<DomainParticipant>& p) {
        auto subscriber = p->get_builtin_subscriber();
        if (subscriber) {
          (*subscriber)->acquire_handle();
          *out = make_handle<ZorvaneSubscriber, SubscriberCell>(*subscriber);
        }
        return to_return_code(subscriber);
      });
}

}  // extern "C"
