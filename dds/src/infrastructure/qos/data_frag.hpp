#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "infrastructure/sql_forward.hpp"

namespace zorvane::infrastructure::qos {

// The fragment size a writer's QoS asks for, in bytes; zero or less leaves the choice to the
// writer's RTPS side. It has no policy id.
struct DataFragQosPolicy {
  std::int32_t max_size = 0;

  static constexpr std::string_view type_name() { return "DataFragQosPolicy"; }

  // Filter field access: `max_size` as an integer.
  static DdsResult<infrastructure::SqlValue> sql_field_value(infrastructure::AnyValueRef value,
                                                             std::string_view path);
  // True for each field name, and for the dotted paths that a field's own type knows.
  static bool sql_has_field(std::string_view path);

  friend bool operator==(const DataFragQosPolicy&, const DataFragQosPolicy&) = default;
};

// Diagnostic form: "DataFragQosPolicy { max_size: 0 }".
std::string debug_string(const DataFragQosPolicy& p);

}  // namespace zorvane::infrastructure::qos
