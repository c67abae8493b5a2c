#pragma once

#include <optional>

#include "xtypes/dynamic_value.hpp"

namespace zorvane::xtypes {

struct DynamicTypeKind;

// The value as a member, element, key or branch of `type` can hold it, converted losslessly
// where its kind differs (`Int16` into `Int32`, `Uint8` into `Byte`, `String` into `WString`);
// nothing when the type cannot encode it. Values for types left unresolved are taken as they
// are.
std::optional<DynamicValue> fit_value(const DynamicTypeKind& type, DynamicValue value);

}  // namespace zorvane::xtypes
