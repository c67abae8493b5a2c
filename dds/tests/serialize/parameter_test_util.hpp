#pragma once

#include <ostream>

#include "builtin/parameter_list/parameter_value.hpp"

namespace zorvane::builtin::parameter_list {

// Readable gtest failures: values print in their diagnostic form.
inline void PrintTo(const ParameterValue& value, std::ostream* os) { *os << debug_string(value); }
inline void PrintTo(const Parameter& parameter, std::ostream* os) {
  *os << debug_string(parameter);
}

}  // namespace zorvane::builtin::parameter_list
