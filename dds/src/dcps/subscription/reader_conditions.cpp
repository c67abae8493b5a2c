// The data reader's read and query conditions: creating them, the list that holds the reader's
// copy of each, telling whether a condition is this reader's, and deleting them.

#include <algorithm>

#include "common/log.hpp"
#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/query_condition.hpp"
#include "dcps/subscription/read_condition.hpp"

namespace zorvane::dcps::subscription {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;

// Hands out the current list as an immutable snapshot that the caller can walk without the lock
// while others add or delete conditions. When none is registered, the flag alone answers and
// callers share one empty list.
std::shared_ptr<const DataReader::ReadConditionList> DataReader::snapshot_read_conditions() const {
  static const auto kNone = std::make_shared<const ReadConditionList>();
  if (!any_read_conditions_.load(std::memory_order_acquire)) return kNone;
  return *read_conditions_.lock();
}

void DataReader::register_condition(std::shared_ptr<AnyReadCondition> copy) {
  auto list = read_conditions_.lock();
  // A published list is never altered: the addition goes into a copy that then replaces it, so a
  // walk over an earlier snapshot stays valid.
  auto grown = std::make_shared<ReadConditionList>(**list);
  grown->push_back(std::move(copy));
  *list = std::move(grown);
  // Stored under the list's lock, so it cannot cross with `remove_registered` clearing it. Whoever
  // sees true takes the lock next and finds the new entry.
  any_read_conditions_.store(true, std::memory_order_release);
}

DdsResult<ReadCondition> DataReader::create_readcondition(StateList sample_states,
                                                          StateList view_states,
                                                          StateList instance_states) {
  if (auto alive = check_deleted(); !alive) return tl::unexpected(alive.error());
  ReadCondition condition(std::move(sample_states), std::move(view_states),
                          std::move(instance_states), weak_from_this());
  // The registered object is separate from the returned one but shares its trigger and callbacks.
  // Their addresses differ, so deleting through the application's copy goes by `identity()`.
  register_condition(std::make_shared<ReadCondition>(condition));
  return condition;
}

DdsResult<QueryCondition> DataReader::create_querycondition(StateList sample_states,
                                                            StateList view_states,
                                                            StateList instance_states,
                                                            std::string expression,
                                                            std::vector<std::string> parameters) {
  if (auto alive = check_deleted(); !alive) return tl::unexpected(alive.error());
  auto condition = QueryCondition::create(std::move(sample_states), std::move(view_states),
                                          std::move(instance_states), std::move(expression),
                                          std::move(parameters), weak_from_this());
  // A query that cannot be created leaves here before registration, so the list stays as it was.
  if (!condition) return tl::unexpected(std::move(condition.error()));
  register_condition(std::make_shared<QueryCondition>(*condition));
  return condition;
}

// Checks in a fixed order that decides which error is seen: this reader deleted, a null condition
// or one of neither kind (BadParameter), the condition's reader gone or of another sample type,
// and last a different reader (PreconditionNotMet).
DdsResult<void> DataReader::check_condition_ownership(
    const std::shared_ptr<AnyReadCondition>& condition) const {
  if (auto alive = check_deleted(); !alive) return alive;
  if (!condition || (dynamic_cast<const ReadCondition*>(condition.get()) == nullptr &&
                     dynamic_cast<const QueryCondition*>(condition.get()) == nullptr)) {
    return fail(DdsError::Kind::BadParameter);
  }
  auto owner = condition->get_datareader(sample_type_);
  if (!owner) return tl::unexpected(std::move(owner.error()));
  auto owner_handle = (*owner)->get_instance_handle();
  if (!owner_handle) return tl::unexpected(std::move(owner_handle.error()));
  // Readers are compared by instance handle. A condition of another reader with the same sample
  // type gets this far and is refused here.
  if (*owner_handle != instance_handle()) return fail(DdsError::Kind::PreconditionNotMet);
  return {};
}

DdsResult<void> DataReader::remove_registered(
    const std::function<bool(const AnyReadCondition&)>& match) {
  // Declared outside the locked block so that the old list, and perhaps the removed condition with
  // it, is destroyed after the lock is released.
  std::shared_ptr<const ReadConditionList> replaced;
  {
    auto list = read_conditions_.lock();
    const auto found = std::find_if((*list)->begin(), (*list)->end(),
                                    [&](const auto& entry) { return match(*entry); });
    if (found == (*list)->end()) return infrastructure::fail_with("ReadCondition not found.");
    auto shrunk = std::make_shared<ReadConditionList>();
    // Cannot wrap below zero: an entry was found, so the list holds at least one.
    shrunk->reserve((*list)->size() - 1);
    for (auto it = (*list)->begin(); it != (*list)->end(); ++it) {
      if (it != found) shrunk->push_back(*it);
    }
    // Removing B from [A, B, C] leaves [A, C] and the flag true; removing the last entry turns it
    // false, and snapshots then skip the lock.
    any_read_conditions_.store(!shrunk->empty(), std::memory_order_release);
    replaced = std::exchange(*list, std::move(shrunk));
  }
  // The removed entry goes with the old list, or with the last snapshot that still holds it.
  return {};
}

// Matches by address, so it needs the very pointer the list holds, such as one from a snapshot. A
// copy of the condition passes the ownership check but ends in "ReadCondition not found."
DdsResult<void> DataReader::delete_registered_condition(
    const std::shared_ptr<AnyReadCondition>& condition) {
  if (auto owned = check_condition_ownership(condition); !owned) return owned;
  return remove_registered(
      [&](const AnyReadCondition& entry) { return &entry == condition.get(); });
}

template <class Kind>
DdsResult<void> DataReader::delete_copy_of(Kind condition) {
  if (auto alive = check_deleted(); !alive) return alive;
  // The ownership check takes a shared pointer to the base, so the argument is moved into one. The
  // moved condition keeps the same shared cells and therefore the same identity.
  std::shared_ptr<AnyReadCondition> held = std::make_shared<Kind>(std::move(condition));
  if (auto owned = check_condition_ownership(held); !owned) return owned;
  // A copy of the same condition: the same kind and the same shared state. Look-alikes with
  // equal masks or queries are other conditions.
  return remove_registered([&](const AnyReadCondition& entry) {
    return dynamic_cast<const Kind*>(&entry) != nullptr && entry.identity() == held->identity();
  });
}

DdsResult<void> DataReader::delete_readcondition(ReadCondition condition) {
  return delete_copy_of(std::move(condition));
}

DdsResult<void> DataReader::delete_readcondition(QueryCondition condition) {
  return delete_copy_of(std::move(condition));
}

// Settles which masks a call works with. A given condition wins and the separate lists are then
// ignored; without one, all three lists are required, and a single missing list is BadParameter.
DdsResult<DataReader::StateMasks> DataReader::masks_of(
    const std::shared_ptr<AnyReadCondition>& condition, StateListArg sample_states,
    StateListArg view_states, StateListArg instance_states) {
  if (condition) {
    if (auto owned = check_condition_ownership(condition); !owned) {
      return tl::unexpected(owned.error());
    }
    // The cast gives null for a plain read condition. For a query condition it is a raw pointer
    // into `condition`, so the caller must keep that alive while using it.
    return StateMasks{condition->get_sample_state_mask(), condition->get_view_state_mask(),
                      condition->get_instance_state_mask(),
                      dynamic_cast<const QueryCondition*>(condition.get())};
  }
  if (!sample_states || !view_states || !instance_states) {
    ZORVANE_LOG_ERROR("zorvane::dcps::subscription::data_reader",
                      "No state masks provided - returning BadParameter");
    return fail(DdsError::Kind::BadParameter);
  }
  return StateMasks{*sample_states, *view_states, *instance_states};
}

DdsResult<void> DataReader::delete_contained_entities() {
  if (auto alive = check_deleted(); !alive) return alive;
  // In order; the first failure stops, leaving the entries not yet reached.
  // Held here: each deletion replaces the list the snapshot was taken from.
  const auto snapshot = snapshot_read_conditions();
  // These are the list's own pointers, so the match by address finds them. With [A, B], deleting A
  // makes [B] the current list while this loop still walks [A, B].
  for (const auto& condition : *snapshot) {
    if (auto deleted = delete_registered_condition(condition); !deleted) return deleted;
  }
  return {};
}

}  // namespace zorvane::dcps::subscription
