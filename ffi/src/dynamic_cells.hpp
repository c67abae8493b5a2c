#pragma once

// The cells behind dynamic values, dynamic data and dynamic type support
// handles, and the release of value trees whose depth the caller decides.

#include <memory>

#include "handles.hpp"
#include "xtypes/dynamic_data.hpp"
#include "xtypes/dynamic_type_support.hpp"
#include "xtypes/dynamic_value.hpp"

namespace zorvane::ffi {

using DynamicValueCell = Cell<HandleKind::DynamicValue, xtypes::DynamicValue>;
using DynamicDataCell = Cell<HandleKind::DynamicData, xtypes::DynamicData>;
using DynamicTypeSupportCell =
    Cell<HandleKind::DynamicTypeSupport, std::shared_ptr<const xtypes::DynamicTypeSupport>>;

// Takes the value apart level by level, so that unions, optionals and
// collections nested as deep as a C program made them are freed without a
// recursion of that depth.
void release_value(xtypes::DynamicValue value);
// A deep copy made the same way, level by level.
xtypes::DynamicValue copy_value(const xtypes::DynamicValue& value);

}  // namespace zorvane::ffi
