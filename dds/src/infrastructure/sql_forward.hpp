#pragma once

// Declares the filter value types for headers that only name them in field-access
// declarations, so that including a QoS policy or record header does not pull in the variant.

#include "infrastructure/error.hpp"

namespace zorvane::infrastructure {
struct SqlValue;
class AnyValueRef;
}  // namespace zorvane::infrastructure
