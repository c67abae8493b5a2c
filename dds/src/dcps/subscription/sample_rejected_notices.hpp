#pragma once

#include <deque>
#include <memory>

#include "common/mutexed.hpp"
#include "infrastructure/status.hpp"
#include "types/guid.hpp"

namespace zorvane::utils::timer {
class TimerHandler;
}

namespace zorvane::dcps::subscription {

class ReaderHistoryOwner;

// The SAMPLE_REJECTED events of one reader history on their way to the reader. A rejection
// is found with the history and the RTPS reader cache locked, where no listener may run, so
// the event is queued here and handed over from the participant's timer thread, each event
// with a total count change of 1, in order. Without a timer service the events wait for
// `deliver`. Past `kMaxQueued` waiting events the last one absorbs the newer ones (its total
// count change grows, its reason and instance follow the newest), so the reader adds up the
// total count changes it is given. Thread-safe; shared with the delivery timer's callback.
class SampleRejectedNotices : public std::enable_shared_from_this<SampleRejectedNotices> {
 public:
  static constexpr std::size_t kMaxQueued = 1024;

  SampleRejectedNotices(std::weak_ptr<utils::timer::TimerHandler> timer_service,
                        const types::Guid& reader_guid)
      : timer_service_(std::move(timer_service)), reader_guid_(reader_guid) {}

  void set_owner(std::weak_ptr<ReaderHistoryOwner> owner);
  // Queues the event and arranges its delivery.
  void post(const infrastructure::SampleRejectedStatus& status);
  // Hands every queued event to the owner, which must be called with no lock of the history
  // held. Events of a gone owner are dropped.
  void deliver();
  std::size_t queued();

 private:
  struct Queue {
    std::deque<infrastructure::SampleRejectedStatus> events;
    bool scheduled = false;
    std::weak_ptr<ReaderHistoryOwner> owner;
  };

  const std::weak_ptr<utils::timer::TimerHandler> timer_service_;
  const types::Guid reader_guid_;
  common::Mutexed<Queue> queue_;
};

}  // namespace zorvane::dcps::subscription
