#pragma once

#include <cstdint>
#include <string_view>

namespace zorvane::xtypes {

// The kinds of values, in this order; the position is the kind code the C API hands out.
enum class DynamicValueKind : std::uint8_t {
  Boolean,
  Int8,
  Int16,
  Int32,
  Int64,
  Uint8,
  Uint16,
  Uint32,
  Uint64,
  Float32,
  Float64,
  Char8,
  Byte,
  String,
  WString,
  Enum,
  Union,
  Bitmask,
  Bitset,
  Struct,
  Sequence,
  Array,
  Map,
  Optional,
  Null,
};

// The kind name as declared ("Int8", "Null", ...); messages use it.
std::string_view kind_name(DynamicValueKind kind);

}  // namespace zorvane::xtypes
