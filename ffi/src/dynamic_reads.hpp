#pragma once

// The typed reads of the value at a member path, shared by dynamic data and by serialized
// samples: one list of getter suffixes, C types and conversions, and the text read.

#include <cstddef>
#include <cstdint>

#include "xtypes/dynamic_value.hpp"
#include "zorvane/zorvane.h"

// X(suffix, C type, conversion of the value `v`): each conversion answers none for a kind it
// does not take.
#define ZORVANE_DYNAMIC_READS(X)                                    \
  X(bool, std::uint8_t, v.as_bool())                                \
  X(i8, std::int8_t, v.as_i8())                                     \
  X(u8, std::uint8_t, v.as_u8())                                    \
  X(i16, std::int16_t, v.as_i16())                                  \
  X(u16, std::uint16_t, v.as_u16())                                 \
  X(i32, std::int32_t, v.as_i32())                                  \
  X(u32, std::uint32_t, v.as_u32())                                 \
  X(i64, std::int64_t, v.as_i64())                                  \
  X(u64, std::uint64_t, v.as_u64())                                 \
  X(f32, float, v.as_f32())                                         \
  X(f64, double, v.as_f64())                                        \
  X(char8, char, v.as_char().map([](char32_t c) {                   \
    return static_cast<char>(static_cast<unsigned char>(c & 0xFF)); \
  }))

namespace zorvane::ffi {

// The converted value through `out`; 201 when the conversion refuses the value's kind.
template <class Out, class Converted>
std::int32_t converted_out(Converted&& converted, Out* out) {
  if (!converted) return ZorvaneWrongValueKind;
  *out = static_cast<Out>(*converted);
  return ZorvaneOk;
}

// A String or WString value's text: its length through `out_len`, then 101 when the text and
// its NUL exceed `buf_len`, else the copy; 201 for another kind.
std::int32_t string_out(const xtypes::DynamicValue& value, char* out_buf, std::size_t buf_len,
                        std::size_t* out_len);

}  // namespace zorvane::ffi
