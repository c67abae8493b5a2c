#include "take_one.hpp"

#include "dcps/subscription/data_reader.hpp"

namespace example {

using zorvane::dcps::infrastructure::DdsResult;

// STUB until the reader offers its take: answers that there is nothing to take. The take is
// `reader.take_filtered(1, HANDLE_NIL, {NOT_READ}, {ANY}, {ANY}, no condition, false, false,
// true)`, its one entry's data decoded with `deserialize_sample<DynamicData>`.
DdsResult<std::optional<TakenMsg>> take_one(zorvane::dcps::subscription::DataReader& /*reader*/) {
  return std::optional<TakenMsg>{};
}

}  // namespace example
