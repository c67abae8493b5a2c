// Read conditions and what they share with query conditions: the masks, the trigger with its
// wake-ups, the way back to the reader and the debug text.

#include "dcps/subscription/read_condition.hpp"

#include <fmt/format.h>

#include "dcps/subscription/data_reader.hpp"
#include "infrastructure/sample_state.hpp"

namespace zorvane::dcps::subscription {

using infrastructure::DdsResult;

namespace {

template <class Kind>
std::string mask_text(const StateList& list) {
  std::string text = "[";
  for (const std::uint32_t bits : list) {
    // The opening bracket alone makes the size 1, so the separator starts with the second element:
    // no states give "[]", two give "[a, b]".
    if (text.size() > 1) text += ", ";
    text += infrastructure::debug_string(Kind::from_bits(bits));
  }
  return text + "]";
}

}  // namespace

// Both blocks sit behind shared pointers, so copying a condition copies pointers. The masks are
// const and can be read without a lock; the cells hold the state that changes, starting with a
// false trigger.
AnyReadCondition::AnyReadCondition(StateList sample_states, StateList view_states,
                                   StateList instance_states, std::weak_ptr<DataReader> reader)
    : masks_(std::make_shared<const Masks>(Masks{.sample_states = std::move(sample_states),
                                                 .view_states = std::move(view_states),
                                                 .instance_states = std::move(instance_states)})),
      cells_(std::make_shared<Cells>()),
      reader_(std::move(reader)) {}

void AnyReadCondition::set_trigger_value(bool value) {
  cells_->trigger_value.store(value);
  // The store comes first, so a wait-set that wakes and asks for the trigger value can already see
  // true.
  if (value) cells_->waitset_callback.notify();
}

void AnyReadCondition::set_waitset_callback(infrastructure::WaitSetId waitset,
                                            infrastructure::WaitSetCallback callback) {
  // The slot belongs to the shared cells, so a callback set through the application's copy is also
  // the one notified when the reader triggers its registered copy.
  cells_->waitset_callback.set(waitset, std::move(callback));
}

std::uintptr_t AnyReadCondition::identity() const {
  // This tells conditions apart only while some copy keeps the cells alive; after the last copy is
  // gone, a new condition may get the same address.
  return reinterpret_cast<std::uintptr_t>(&cells_->waitset_callback);
}

DdsResult<bool> AnyReadCondition::get_trigger_value() const { return cells_->trigger_value.load(); }

bool AnyReadCondition::is_attached() const { return cells_->waitset_callback.size() != 0; }

DdsResult<std::shared_ptr<DataReader>> AnyReadCondition::get_datareader(SampleType type) const {
  // The strong reference keeps the reader alive through the type check and then, as the result,
  // for the caller.
  auto reader = reader_.lock();
  if (!reader || reader->sample_type() != type) {
    return infrastructure::fail_with("DataReader reference is invalid or expired");
  }
  return reader;
}

std::string AnyReadCondition::masks_text() const {
  return fmt::format("view_status_mask: {}, instance_state_mask: {}, sample_state_mask: {}",
                     mask_text<infrastructure::ViewStateKind>(masks_->view_states),
                     mask_text<infrastructure::InstanceStateKind>(masks_->instance_states),
                     mask_text<infrastructure::SampleStateKind>(masks_->sample_states));
}

std::string AnyReadCondition::links_text() const {
  // The reader part is fixed text, the same for an expired reader; only the attachment is looked
  // up.
  return fmt::format("datareader: Some((Weak)), waitset_callback: {}",
                     cells_->waitset_callback.size() != 0 ? "Some(..)" : "None");
}

ReadCondition::ReadCondition(StateList sample_states, StateList view_states,
                             StateList instance_states, std::weak_ptr<DataReader> reader)
    : AnyReadCondition(std::move(sample_states), std::move(view_states), std::move(instance_states),
                       std::move(reader)) {}

std::string ReadCondition::debug_string() const {
  return fmt::format("ReadCondition {{ {}, {} }}", masks_text(), links_text());
}

}  // namespace zorvane::dcps::subscription
