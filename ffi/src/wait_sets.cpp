// Guard conditions, wait-sets, the condition sequences a wait answers and the generic condition
// handles taken out of them. The wait-set is the runtime's, unchanged: a condition attached to
// several wait-sets wakes each of them.

#include <memory>

#include "condition_cells.hpp"
#include "dcps/subscription/read_condition.hpp"
#include "timeouts.hpp"

using namespace zorvane::ffi;
using zorvane::infrastructure::Condition;
using zorvane::infrastructure::ConditionSeq;
using zorvane::infrastructure::Duration;
using zorvane::infrastructure::GuardCondition;
using zorvane::infrastructure::WaitSet;

namespace {

// The shared condition object of each kind of condition handle.
const std::shared_ptr<GuardCondition>& shared_of(const std::shared_ptr<GuardCondition>& guard) {
  // A guard condition's cell holds the shared pointer itself, while the other two kinds keep it in
  // a member. These overloads hide that difference from attach_or_detach.
  return guard;
}
std::shared_ptr<Condition> shared_of(const StatusConditionRecord& record) {
  return record.condition;
}
std::shared_ptr<Condition> shared_of(const ReadConditionHandle& handle) { return handle.condition; }

// Attaches (`attach`) or detaches the condition of a handle of `CellType`.
template <class CellType, class Handle>
std::int32_t attach_or_detach(ZorvaneWaitSet* waitset, Handle* condition, bool attach) {
  return on_cell<WaitSetCell>(waitset, "waitset", {{condition, "condition"}},
                              [&](const std::shared_ptr<WaitSet>& set) -> std::int32_t {
                                // The condition is opened only after the wait-set has been
                                // accepted and `condition` found non-null. A handle that does not
                                // open as `CellType` answers 11 and leaves the wait-set as it was.
                                const auto* cell = open<CellType>(condition);
                                if (cell == nullptr) return ZorvaneBadParameter;
                                // Converted to the base class pointer, whichever kind of condition
                                // it is. The copy shares ownership with the handle, so the
                                // condition stays alive throughout the call; attaching passes that
                                // share on, while detaching needs only the object.
                                std::shared_ptr<Condition> shared = shared_of(cell->value);
                                if (attach) return to_return_code(set->attach_condition(shared));
                                return to_return_code(set->detach_condition(*shared));
                              });
}

std::int32_t wait(ZorvaneWaitSet* waitset, const Duration& timeout,
                  ZorvaneConditionSeq** conditions_out) {
  // `conditions_out` is missing from the required outputs on purpose: a caller that only wants to
  // know whether the wait succeeded may pass null.
  return on_cell<WaitSetCell>(waitset, "waitset", {}, [&](const std::shared_ptr<WaitSet>& set) {
    auto triggered = set->wait(timeout);
    // A sequence handle is made only when the wait succeeds. On any error `conditions_out` keeps
    // its old value, so it must not be deleted on the strength of this call. A handle that was
    // made belongs to the caller, who releases it with zorvane_condition_seq_delete.
    if (triggered && conditions_out != nullptr) {
      *conditions_out = make_handle<ZorvaneConditionSeq, ConditionSeqCell>(std::move(*triggered));
    }
    // The sequence may have been moved out by now, but the result still counts as a success, so
    // the code is right either way.
    return to_return_code(triggered);
  });
}

// Shared by guard conditions and generic condition handles. The output is written only when the
// value could be read, and then as exactly 1 or 0.
std::int32_t trigger_value_of(const Condition& condition, std::uint8_t* value_out) {
  auto triggered = condition.get_trigger_value();
  if (triggered) *value_out = *triggered ? 1 : 0;
  return to_return_code(triggered);
}

}  // namespace

extern "C" {

std::int32_t zorvane_guardcondition_new(ZorvaneGuardCondition** condition_out) {
  // There is no handle to open yet, so the output pointer is checked here rather than by on_cell.
  // The condition is created inside a shared pointer because attaching it hands a share to a
  // wait-set.
  return entry([&]() -> std::int32_t {
    if (auto code = check_required({{condition_out, "condition_out"}})) return code;
    *condition_out =
        make_handle<ZorvaneGuardCondition, GuardConditionCell>(std::make_shared<GuardCondition>());
    return ZorvaneOk;
  });
}

std::int32_t zorvane_guardcondition_set_trigger_value(ZorvaneGuardCondition* condition,
                                                      std::uint8_t value) {
  return on_cell<GuardConditionCell>(condition, "condition", {},
                                     [&](const std::shared_ptr<GuardCondition>& guard) {
                                       // Any non-zero value counts as true, so 2 sets the trigger
                                       // just as 1 does.
                                       return to_return_code(guard->set_trigger_value(value != 0));
                                     });
}

std::int32_t zorvane_guardcondition_get_trigger_value(ZorvaneGuardCondition* condition,
                                                      std::uint8_t* value_out) {
  return on_cell<GuardConditionCell>(condition, "condition", {{value_out, "value_out"}},
                                     [&](const std::shared_ptr<GuardCondition>& guard) {
                                       return trigger_value_of(*guard, value_out);
                                     });
}

std::int32_t zorvane_guardcondition_delete(ZorvaneGuardCondition* condition) {
  // Gives up this handle's share of the condition. The object itself lives on for as long as
  // another shared pointer holds it.
  return free_handle<GuardConditionCell>(condition);
}

std::int32_t zorvane_waitset_new(ZorvaneWaitSet** waitset_out) {
  return entry([&]() -> std::int32_t {
    // A null output is refused before the wait-set is made, so nothing is created that the caller
    // could not reach.
    if (auto code = check_required({{waitset_out, "waitset_out"}})) return code;
    *waitset_out = make_handle<ZorvaneWaitSet, WaitSetCell>(std::make_shared<WaitSet>());
    return ZorvaneOk;
  });
}

std::int32_t zorvane_waitset_attach_guardcondition(ZorvaneWaitSet* waitset,
                                                   ZorvaneGuardCondition* condition) {
  // The template argument names the cell the handle must open as, and the last argument chooses
  // attaching over detaching. The five calls below differ only in these two.
  return attach_or_detach<GuardConditionCell>(waitset, condition, true);
}

std::int32_t zorvane_waitset_attach_statuscondition(ZorvaneWaitSet* waitset,
                                                    ZorvaneStatusCondition* condition) {
  return attach_or_detach<StatusConditionCell>(waitset, condition, true);
}

std::int32_t zorvane_waitset_attach_readcondition(ZorvaneWaitSet* waitset,
                                                  ZorvaneReadCondition* condition) {
  return attach_or_detach<ReadConditionCell>(waitset, condition, true);
}

std::int32_t zorvane_waitset_detach_guardcondition(ZorvaneWaitSet* waitset,
                                                   ZorvaneGuardCondition* condition) {
  return attach_or_detach<GuardConditionCell>(waitset, condition, false);
}

std::int32_t zorvane_waitset_detach_statuscondition(ZorvaneWaitSet* waitset,
                                                    ZorvaneStatusCondition* condition) {
  return attach_or_detach<StatusConditionCell>(waitset, condition, false);
}

std::int32_t zorvane_waitset_detach_readcondition(ZorvaneWaitSet* waitset,
                                                  ZorvaneReadCondition* condition) {
  return attach_or_detach<ReadConditionCell>(waitset, condition, false);
}

std::int32_t zorvane_waitset_wait_ex(ZorvaneWaitSet* waitset, std::int64_t timeout_ms,
                                     ZorvaneConditionSeq** conditions_out) {
  // The second argument is the number of units in a second: 1'000 for milliseconds here and
  // 1'000'000'000 for nanoseconds in the next call. It must match the unit of the first.
  return wait(waitset, wait_timeout(timeout_ms, 1'000), conditions_out);
}

std::int32_t zorvane_waitset_wait_ex_ns(ZorvaneWaitSet* waitset, std::int64_t timeout_ns,
                                        ZorvaneConditionSeq** conditions_out) {
  return wait(waitset, wait_timeout(timeout_ns, 1'000'000'000), conditions_out);
}

std::int32_t zorvane_waitset_delete(ZorvaneWaitSet* waitset) {
  // As with a guard condition, this releases the handle's share of the wait-set rather than the
  // object outright.
  return free_handle<WaitSetCell>(waitset);
}

std::int32_t zorvane_condition_seq_length(const ZorvaneConditionSeq* seq, std::size_t* count_out) {
  // Indexes for zorvane_condition_seq_get run from 0 to one less than this count.
  return on_cell<ConditionSeqCell>(seq, "seq", {{count_out, "count_out"}},
                                   [&](const ConditionSeq& conditions) {
                                     *count_out = conditions.size();
                                     return std::int32_t{ZorvaneOk};
                                   });
}

std::int32_t zorvane_condition_seq_get(const ZorvaneConditionSeq* seq, std::size_t index,
                                       ZorvaneCondition** condition_out) {
  return on_cell<ConditionSeqCell>(
      seq, "seq", {{condition_out, "condition_out"}},
      [&](const ConditionSeq& conditions) -> std::int32_t {
        // Past the end no handle is made and `condition_out` is not written. Within range each
        // call makes a new handle, so asking twice for index 0 gives two handles, and each has to
        // be deleted.
        if (index >= conditions.size()) return ZorvaneBadParameter;
        *condition_out = make_handle<ZorvaneCondition, ConditionCell>(conditions[index]);
        return ZorvaneOk;
      });
}

std::int32_t zorvane_condition_seq_delete(ZorvaneConditionSeq* seq) {
  // Handles already taken out hold their own share of their condition, so they stay usable after
  // the sequence is gone.
  return free_handle<ConditionSeqCell>(seq);
}

std::int32_t zorvane_condition_get_trigger_value(const ZorvaneCondition* condition,
                                                 std::uint8_t* triggered_out) {
  // Asks the condition for its value now, not the one it had when the wait returned, so a guard
  // condition reset in the meantime reads 0.
  return on_cell<ConditionCell>(condition, "condition", {{triggered_out, "triggered_out"}},
                                [&](const std::shared_ptr<Condition>& held) {
                                  return trigger_value_of(*held, triggered_out);
                                });
}

std::int32_t zorvane_condition_delete(ZorvaneCondition* condition) {
  // Frees the generic handle only; the sequence it came from and the handle the condition was
  // attached with keep their own shares.
  return free_handle<ConditionCell>(condition);
}

}  // extern "C"
