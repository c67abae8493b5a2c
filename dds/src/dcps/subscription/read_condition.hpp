#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "dcps/subscription/sample_info.hpp"
#include "infrastructure/condition.hpp"
#include "infrastructure/error.hpp"
#include "infrastructure/waitset_callback_slot.hpp"

namespace zorvane::dcps::subscription {

class DataReader;
enum class SampleType : std::uint8_t;

// What read and query conditions share, and how their reader holds them: three state masks,
// kept as given and fixed, a trigger value that only the reader sets (true while it holds a
// sample that satisfies the condition: set on arrival, recomputed after every read and take),
// the wake-up callbacks of the wait-sets it is attached to, and a weak way back to the reader it
// was made on. Copies share the trigger, the callbacks and the reader: the reader registers one
// copy and the application holds another, and both are one condition. Thread-safe.
//
// Lock order: whoever sets the trigger may hold the reader's history; the callback slot comes
// after it, and a wait-set's notification state after the slot.
class AnyReadCondition : public infrastructure::Condition {
 public:
  // Stores `value`; true calls every attached wait-set's callback, also when it was true
  // already. False wakes nobody.
  void set_trigger_value(bool value);
  const StateList& get_sample_state_mask() const { return masks_->sample_states; }
  const StateList& get_view_state_mask() const { return masks_->view_states; }
  const StateList& get_instance_state_mask() const { return masks_->instance_states; }

  void set_waitset_callback(infrastructure::WaitSetId waitset,
                            infrastructure::WaitSetCallback callback) override;
  // The address of the shared callback slot: equal in all copies, distinct between conditions.
  std::uintptr_t identity() const override;
  infrastructure::DdsResult<bool> get_trigger_value() const override;
  // Whether a wait-set is attached now.
  bool is_attached() const;

  // The reader the condition was made on, when it is alive and of sample type `type`; else
  // Error "DataReader reference is invalid or expired".
  infrastructure::DdsResult<std::shared_ptr<DataReader>> get_datareader(SampleType type) const;

 protected:
  AnyReadCondition(StateList sample_states, StateList view_states, StateList instance_states,
                   std::weak_ptr<DataReader> reader);
  // "view_status_mask: [..], instance_state_mask: [..], sample_state_mask: [..]", each element
  // in its state kind's own form.
  std::string masks_text() const;
  // "datareader: Some((Weak)), waitset_callback: None" (or "Some(..)" once attached).
  std::string links_text() const;

 private:
  struct Masks {
    StateList sample_states;
    StateList view_states;
    StateList instance_states;
  };
  struct Cells {
    std::atomic<bool> trigger_value{false};
    infrastructure::WaitSetCallbackSlot waitset_callback;
  };
  std::shared_ptr<const Masks> masks_;
  std::shared_ptr<Cells> cells_;
  std::weak_ptr<DataReader> reader_;
};

// A condition on a reader that is true while the reader holds a sample whose sample, view and
// instance states pass its three masks. Made by `DataReader::create_readcondition`.
class ReadCondition final : public AnyReadCondition {
 public:
  // Masks as given (sample, view, instance); not triggered, no wait-set. Never fails.
  ReadCondition(StateList sample_states, StateList view_states, StateList instance_states,
                std::weak_ptr<DataReader> reader);

  // "ReadCondition { view_status_mask: [ViewStateKind(ANY_VIEW_STATE)], instance_state_mask:
  // [..], sample_state_mask: [SampleStateKind(NOT_READ_SAMPLE_STATE)], datareader: Some((Weak)),
  // waitset_callback: None }".
  std::string debug_string() const override;
};

}  // namespace zorvane::dcps::subscription
