#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "infrastructure/condition.hpp"
#include "infrastructure/waitset_callback_slot.hpp"

namespace zorvane::infrastructure {

// A condition whose trigger value the application sets by hand; it stays triggered until set
// back to false. Copies share the trigger value and the callback slot. Thread-safe.
class GuardCondition final : public Condition {
 public:
  // Not triggered, no wait-set.
  GuardCondition();

  // Stores `value`; true wakes the attached wait-sets, false never does.
  DdsResult<void> set_trigger_value(bool value);

  // "GuardCondition { trigger_value: false }".
  std::string debug_string() const override;
  void set_waitset_callback(WaitSetId waitset, WaitSetCallback callback) override;
  std::uintptr_t identity() const override;
  DdsResult<bool> get_trigger_value() const override;

 private:
  struct Cells {
    std::atomic<bool> trigger_value{false};
    WaitSetCallbackSlot waitset_callback;
  };
  std::shared_ptr<Cells> cells_;
};

}  // namespace zorvane::infrastructure
