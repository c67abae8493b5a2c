/*
 * Keeps the enabled and changed status masks as atomics in one shared block and wakes the attached
 * wait-sets when the two intersect. Each setter first writes its own mask and then reads the
 * other. With sequentially consistent atomics, at least one of two racing setters therefore sees
 * both writes and notifies.
 */
#include "infrastructure/status_condition.hpp"

#include <fmt/format.h>

namespace zorvane::infrastructure {

StatusCondition::StatusCondition(std::optional<std::weak_ptr<EntityInternal>> entity)
    : cells_(std::make_shared<Cells>()) {
  // Set before any copy can exist and not written again, so entity() can hand out a reference
  // without a lock.
  cells_->entity = std::move(entity);
}

StatusMask StatusCondition::get_enabled_statuses() const {
  return StatusMask(cells_->enabled_statuses.load());
}

DdsResult<void> StatusCondition::set_enabled_statuses(StatusMask mask) {
  cells_->enabled_statuses.store(mask.to_bits());
  // Read back: a concurrent setter may have stored another mask in between.
  if ((cells_->enabled_statuses.load() & cells_->status_changes.load()) != 0) {
    cells_->waitset_callback.notify();
  }
  return {};
}

StatusMask StatusCondition::get_status_changes() const {
  return StatusMask(cells_->status_changes.load());
}

DdsResult<void> StatusCondition::set_status_changes(StatusMask mask, bool active) {
  if (!active) {
    // Clearing can only turn the trigger value off, so there is nobody to wake. Clearing 0x400
    // from 0x600 leaves 0x200.
    cells_->status_changes.fetch_and(~mask.to_bits());
    return {};
  }
  // An atomic OR keeps bits that other threads set at the same moment.
  cells_->status_changes.fetch_or(mask.to_bits());
  // Wake exactly when these bits make (or keep) the trigger value true, so a waiter is never
  // left asleep on a triggered condition.
  if ((mask.to_bits() & cells_->enabled_statuses.load()) != 0) {
    cells_->waitset_callback.notify();
  }
  return {};
}

std::string StatusCondition::debug_string() const {
  return fmt::format(
      "StatusCondition {{ entity: {}, enabled_statuses: {}, status_changes: {}, "
      "waitset_callback: {} }}",
      cells_->entity ? "Some((Weak))" : "None", cells_->enabled_statuses.load(),
      cells_->status_changes.load(), cells_->waitset_callback.size() != 0 ? "Some(..)" : "None");
}

void StatusCondition::set_waitset_callback(WaitSetId waitset, WaitSetCallback callback) {
  cells_->waitset_callback.set(waitset, std::move(callback));
}

std::uintptr_t StatusCondition::identity() const {
  // The slot lives in the shared block, so all copies give the same address, and WaitSet treats
  // attaching a second copy as a duplicate.
  return reinterpret_cast<std::uintptr_t>(&cells_->waitset_callback);
}

DdsResult<bool> StatusCondition::get_trigger_value() const {
  return (cells_->enabled_statuses.load() & cells_->status_changes.load()) != 0;
}

}  // namespace zorvane::infrastructure
