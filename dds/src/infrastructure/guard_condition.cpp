/*
 * Keeps the trigger flag and the wait-set callback slot in one shared block, so that every copy of
 * a condition acts on the same state.
 */
#include "infrastructure/guard_condition.hpp"

namespace zorvane::infrastructure {

GuardCondition::GuardCondition() : cells_(std::make_shared<Cells>()) {}

DdsResult<void> GuardCondition::set_trigger_value(bool value) {
  // Stored before the notify, so a wait-set that wakes and reads the trigger can already see true.
  cells_->trigger_value.store(value);
  if (value) cells_->waitset_callback.notify();
  return {};
}

std::string GuardCondition::debug_string() const {
  return cells_->trigger_value.load() ? "GuardCondition { trigger_value: true }"
                                      : "GuardCondition { trigger_value: false }";
}

void GuardCondition::set_waitset_callback(WaitSetId waitset, WaitSetCallback callback) {
  cells_->waitset_callback.set(waitset, std::move(callback));
}

std::uintptr_t GuardCondition::identity() const {
  // The shared slot's address is equal for all copies.
  return reinterpret_cast<std::uintptr_t>(&cells_->waitset_callback);
}

DdsResult<bool> GuardCondition::get_trigger_value() const { return cells_->trigger_value.load(); }

}  // namespace zorvane::infrastructure
