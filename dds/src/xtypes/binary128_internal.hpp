#pragma once

#include <cstdint>

namespace zorvane::xtypes {

// An IEEE 754 binary128 value as its two 64-bit halves (sign, exponent and the top 48
// fraction bits in `high`). `Float128` members hold a double; their wire form is 16 bytes.
struct Binary128 {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  friend bool operator==(const Binary128&, const Binary128&) = default;
};

// Exact: every double is a binary128 value. NaNs keep their payload's top bits.
Binary128 binary128_from_double(double value);

// Rounded to nearest, ties to even; too large gives infinity, too small a signed zero, a NaN
// stays a (quiet) NaN.
double double_from_binary128(Binary128 value);

}  // namespace zorvane::xtypes
