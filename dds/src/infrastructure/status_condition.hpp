#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "infrastructure/condition.hpp"
#include "infrastructure/entity_interface.hpp"
#include "infrastructure/status_kind.hpp"
#include "infrastructure/waitset_callback_slot.hpp"

namespace zorvane::infrastructure {

// The condition every DCPS entity owns: which of its statuses changed and were not read yet
// (`status_changes`) and which the application cares about (`enabled_statuses`). It is
// triggered while the two intersect. Copies share the masks and the callback slot, so the
// entity's copy, the application's and a wait-set's all see one condition. Thread-safe; no
// operation fails.
class StatusCondition final : public Condition {
 public:
  // Enabled statuses 0x7fff, no changes, no wait-set. `entity` is kept, never used.
  explicit StatusCondition(std::optional<std::weak_ptr<EntityInternal>> entity = std::nullopt);

  const std::optional<std::weak_ptr<EntityInternal>>& entity() const { return cells_->entity; }

  StatusMask get_enabled_statuses() const;
  // Stores the mask as given (bits above the defined ones included) and wakes the attached
  // wait-sets when the condition is then triggered.
  DdsResult<void> set_enabled_statuses(StatusMask mask);

  StatusMask get_status_changes() const;
  // Sets (`active`) or clears the bits of `mask`. Setting wakes the attached wait-sets when
  // the condition becomes or stays triggered through them, that is when some bit of `mask`
  // is enabled; clearing never wakes.
  DdsResult<void> set_status_changes(StatusMask mask, bool active);

  // "StatusCondition { entity: .., enabled_statuses: 32767, status_changes: 0,
  // waitset_callback: None }".
  std::string debug_string() const override;
  void set_waitset_callback(WaitSetId waitset, WaitSetCallback callback) override;
  std::uintptr_t identity() const override;
  // True while enabled_statuses AND status_changes is not zero; takes no lock.
  DdsResult<bool> get_trigger_value() const override;

 private:
  struct Cells {
    std::optional<std::weak_ptr<EntityInternal>> entity;
    std::atomic<std::uint32_t> enabled_statuses{STATUS_MASK_ALL.to_bits()};
    std::atomic<std::uint32_t> status_changes{0};
    WaitSetCallbackSlot waitset_callback;
  };
  std::shared_ptr<Cells> cells_;
};

}  // namespace zorvane::infrastructure
