#include "infrastructure/qos/data_frag.hpp"

#include <fmt/format.h>

namespace zorvane::dcps::infrastructure::qos {

std::string debug_string(const DataFragQosPolicy& p) {
  return fmt::format("DataFragQosPolicy {{ max_size: {} }}", p.max_size);
}

}  // namespace zorvane::dcps::infrastructure::qos
