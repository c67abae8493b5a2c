#pragma once

// The cells behind condition, wait-set and condition-sequence handles. Every condition cell
// carries its condition as the shared `Condition` object a wait-set attaches, so attach and
// detach use nothing else of it.

#include <cstdint>
#include <memory>

#include "entry.hpp"
#include "handles.hpp"
#include "infrastructure/guard_condition.hpp"
#include "infrastructure/status_condition.hpp"
#include "infrastructure/wait_set.hpp"

namespace zorvane::dcps::subscription {
class AnyReadCondition;
enum class SampleType : std::uint8_t;
}  // namespace zorvane::dcps::subscription

namespace zorvane::ffi {

// A status-condition record: the kind of entity it came from (0 reader, 1 writer, 2
// participant, 3 publisher, 4 subscriber, 5 topic) and a copy of the entity's condition, which
// shares its masks and wake-up slot, so records of one entity are one condition.
struct StatusConditionRecord {
  std::uint8_t entity_kind;
  std::shared_ptr<infrastructure::StatusCondition> condition;
};

using StatusConditionCell = Cell<HandleKind::StatusCondition, StatusConditionRecord>;
using GuardConditionCell =
    Cell<HandleKind::GuardCondition, std::shared_ptr<infrastructure::GuardCondition>>;
// A read or query condition: a copy of what the reader's create answered (copies share the
// trigger, the query parameters and the reader), and the sample type of that reader, through
// which the condition finds it again.
struct ReadConditionHandle {
  std::shared_ptr<dcps::subscription::AnyReadCondition> condition;
  dcps::subscription::SampleType sample_type;
};
using ReadConditionCell = Cell<HandleKind::ReadCondition, ReadConditionHandle>;
using WaitSetCell = Cell<HandleKind::WaitSet, std::shared_ptr<infrastructure::WaitSet>>;
// The triggered conditions of one wait, never empty.
using ConditionSeqCell = Cell<HandleKind::ConditionSeq, infrastructure::ConditionSeq>;
// A condition of any kind, taken out of a condition sequence.
using ConditionCell = Cell<HandleKind::Condition, std::shared_ptr<infrastructure::Condition>>;

// The delete of a handle that only releases its references: NULL answers 100 without a message,
// another kind 11.
template <class CellType, class Handle>
std::int32_t free_handle(Handle* handle) {
  return entry([&]() -> std::int32_t {
    if (handle == nullptr) return ZorvaneNullPointer;
    auto* cell = open<CellType>(handle);
    if (cell == nullptr) return ZorvaneBadParameter;
    free_cell(cell);
    return ZorvaneOk;
  });
}

}  // namespace zorvane::ffi
