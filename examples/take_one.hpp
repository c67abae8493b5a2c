#pragma once

#include <optional>

#include "infrastructure/error.hpp"
#include "msg_type.hpp"

namespace zorvane::dcps::subscription {
class DataReader;
}  // namespace zorvane::dcps::subscription

namespace example {

// One taken sample: its values when `valid_data`, else a notice about its instance (the
// writers left it, or it was disposed) with only the key known.
struct TakenMsg {
  Msg msg;
  bool valid_data = false;
};

// Takes at most one sample not read yet, of any view state and any instance state, from any
// instance, and decodes it; none when the reader holds no such sample.
zorvane::infrastructure::DdsResult<std::optional<TakenMsg>> take_one(
    zorvane::dcps::subscription::DataReader& reader);

}  // namespace example
