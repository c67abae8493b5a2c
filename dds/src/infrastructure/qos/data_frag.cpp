/*
 * Renders the fragment size policy as text; the doubled braces print as single ones.
 */
#include "infrastructure/qos/data_frag.hpp"

#include <fmt/format.h>

namespace zorvane::infrastructure::qos {

std::string debug_string(const DataFragQosPolicy& p) {
  return fmt::format("DataFragQosPolicy {{ max_size: {} }}", p.max_size);
}

}  // namespace zorvane::infrastructure::qos
