#pragma once

// The cell behind a type-information builder handle: the builder itself, owned by the caller.

#include "handles.hpp"
#include "type_info.hpp"

namespace zorvane::ffi {

using TypeInfoCell = Cell<HandleKind::TypeInfo, TypeInfo>;

}  // namespace zorvane::ffi
