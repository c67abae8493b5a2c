#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zorvane::dcps::infrastructure::qos {

// The fragment size a writer's QoS asks for, in bytes; zero or less leaves the choice to the
// writer's RTPS side. It has no policy id.
struct DataFragQosPolicy {
  std::int32_t max_size = 0;

  static constexpr std::string_view type_name() { return "DataFragQosPolicy"; }

  friend bool operator==(const DataFragQosPolicy&, const DataFragQosPolicy&) = default;
};

// Diagnostic form: "DataFragQosPolicy { max_size: 0 }".
std::string debug_string(const DataFragQosPolicy& p);

}  // namespace zorvane::dcps::infrastructure::qos
