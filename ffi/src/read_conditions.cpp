// Read and query conditions from C: their creation on a data reader, trigger value, query
// parameters and deletion. Batches through them are with the other batches (sample_seq.cpp).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "condition_cells.hpp"
#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/query_condition.hpp"
#include "dcps/subscription/read_condition.hpp"
#include "endpoint_records.hpp"

using namespace zorvane::ffi;
using zorvane::dcps::subscription::AnyReadCondition;
using zorvane::dcps::subscription::DataReader;
using zorvane::dcps::subscription::QueryCondition;
using zorvane::dcps::subscription::ReadCondition;
using zorvane::dcps::subscription::StateList;

namespace {

// A C mask as one list entry: the low 16 bits, 0 kept (it matches nothing).
StateList mask_in(std::uint32_t mask) { return StateList{mask & 0xffffu}; }

// A new handle for what the reader's create answered.
template <class Kind>
std::int32_t store_condition(zorvane::infrastructure::DdsResult<Kind> created,
                             const DataReader& reader, ZorvaneReadCondition** condition_out) {
  // A refused creation returns before `*condition_out` is written, so the caller's variable keeps
  // whatever it held.
  if (!created) return error_to_return_code(created.error());
  *condition_out = make_handle<ZorvaneReadCondition, ReadConditionCell>(
      ReadConditionHandle{std::make_shared<Kind>(std::move(*created)), reader.sample_type()});
  // The handle now holds the condition by shared pointer, together with the reader's sample type,
  // which zorvane_readcondition_delete needs to find the reader again.
  return ZorvaneOk;
}

// The reader's delete of the registered copy of `condition`, whichever kind it is.
zorvane::infrastructure::DdsResult<void> remove_from(DataReader& reader,
                                                     const AnyReadCondition& condition) {
  // The pointer form of the cast gives null for a plain read condition, which then falls through
  // to the reference form below. That form throws std::bad_cast if the object is no ReadCondition
  // either, and the inner `entry` of the delete turns it into a code.
  if (const auto* query = dynamic_cast<const QueryCondition*>(&condition)) {
    return reader.delete_readcondition(*query);
  }
  return reader.delete_readcondition(dynamic_cast<const ReadCondition&>(condition));
}

}  // namespace

extern "C" {

std::int32_t zorvane_datareader_create_readcondition(ZorvaneDataReader* reader,
                                                     std::uint32_t sample_states,
                                                     std::uint32_t view_states,
                                                     std::uint32_t instance_states,
                                                     ZorvaneReadCondition** condition_out) {
  // A mask of 0 stays 0 here and selects nothing, whereas the batch calls with state masks turn 0
  // into any state. Higher bits are dropped without an error: 0x10002 is stored as 0x2.
  return on_reader(reader, {{condition_out, "condition_out"}}, [&](DataReader& entity) {
    return store_condition(entity.create_readcondition(mask_in(sample_states), mask_in(view_states),
                                                       mask_in(instance_states)),
                           entity, condition_out);
  });
}

std::int32_t zorvane_datareader_create_querycondition(
    ZorvaneDataReader* reader, std::uint32_t sample_states, std::uint32_t view_states,
    std::uint32_t instance_states, const char* query_expression, const char* const* parameters,
    std::size_t parameter_count, ZorvaneReadCondition** condition_out) {
  return on_reader(reader,
                   {{query_expression, "query_expression"}, {condition_out, "condition_out"}},
                   [&](DataReader& entity) -> std::int32_t {
                     // The null check on the expression is asked of `on_reader` in the list above,
                     // ahead of this body, while `parameters` is not in that list and is left to
                     // `parameters_in` together with its count.
                     const auto expression = text_in(query_expression);
                     auto converted = parameters_in(parameters, parameter_count);
                     // Both conversions are tested before the reader is asked for anything, so a
                     // bad expression or a bad parameter leaves no condition registered.
                     if (!expression || !converted) return ZorvaneBadParameter;
                     // The expression is copied into its own string and the converted parameters
                     // are moved in, so the condition does not lean on the caller's buffers after
                     // the call.
                     return store_condition(
                         entity.create_querycondition(
                             mask_in(sample_states), mask_in(view_states), mask_in(instance_states),
                             std::string(*expression), std::move(*converted)),
                         entity, condition_out);
                   });
}

std::int32_t zorvane_readcondition_get_trigger_value(ZorvaneReadCondition* condition,
                                                     std::uint8_t* value_out) {
  return on_cell<ReadConditionCell>(condition, "condition", {{value_out, "value_out"}},
                                    [&](const ReadConditionHandle& handle) {
                                      auto triggered = handle.condition->get_trigger_value();
                                      // The value is written only on success, as 1 or 0; after an
                                      // error `*value_out` keeps its old content and the code
                                      // alone tells the outcome.
                                      if (triggered) *value_out = *triggered ? 1 : 0;
                                      return to_return_code(triggered);
                                    });
}

std::int32_t zorvane_querycondition_set_query_parameters(ZorvaneReadCondition* condition,
                                                         const char* const* parameters,
                                                         std::size_t parameter_count) {
  return on_cell<ReadConditionCell>(
      condition, "condition", {}, [&](const ReadConditionHandle& handle) -> std::int32_t {
        auto converted = parameters_in(parameters, parameter_count);
        // Both kinds of condition share one C handle type, so the kind is found at run time: a
        // plain read condition gives null here and is refused with the same code as parameters
        // that cannot be converted.
        auto* query = dynamic_cast<QueryCondition*>(handle.condition.get());
        if (!converted || query == nullptr) return ZorvaneBadParameter;
        return to_return_code(query->set_query_parameters(std::move(*converted)));
      });
}

std::int32_t zorvane_readcondition_delete(ZorvaneReadCondition* condition) {
  return entry([&]() -> std::int32_t {
    // Null and a handle of another kind get different codes, and neither path frees anything.
    if (condition == nullptr) return ZorvaneNullPointer;
    auto* cell = open<ReadConditionCell>(condition);
    if (cell == nullptr) return ZorvaneBadParameter;
    // The handle goes whatever the reader answers (a refused delete leaves nothing the caller
    // could retry with), also when the reader's delete fails with an exception.
    const ReadConditionHandle& handle = cell->value;
    // The inner `entry` turns an exception from the reader into a code, so that control still
    // reaches `free_cell`. Were it to escape to the outer `entry`, the cell would stay allocated.
    const std::int32_t code = entry([&]() -> std::int32_t {
      auto reader = handle.condition->get_datareader(handle.sample_type);
      // A condition that can no longer name its reader has nothing to be removed from, so this
      // counts as success and only the handle is released.
      if (!reader) return ZorvaneOk;
      return to_return_code(remove_from(**reader, *handle.condition));
    });
    // `handle` refers into this cell, so the release has to come after the reader's delete. Only
    // the plain integer `code` is used from here on.
    free_cell(cell);
    return code;
  });
}

}  // extern "C"
