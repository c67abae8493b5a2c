/*
 * Converts between double and binary128 by integer work on the bit patterns alone. Widening
 * rebiases the exponent and moves the 52 fraction bits to the top of the wider field, so nothing
 * is lost. Narrowing rebuilds the significand, shifts it down to the precision the result can hold
 * and rounds once, with early exits for NaN, infinity, zero and values out of range.
 */
#include <bit>

#include "xtypes/binary128_internal.hpp"

namespace zorvane::xtypes {
namespace {

constexpr int kDoubleBias = 1023;
constexpr int kQuadBias = 16383;
constexpr std::uint64_t kDoubleFraction = (std::uint64_t{1} << 52) - 1;
constexpr std::uint64_t kQuadHighFraction = (std::uint64_t{1} << 48) - 1;
constexpr std::uint64_t kQuadMaxExponent = 0x7FFF;

using U128 = unsigned __int128;

}  // namespace

Binary128 binary128_from_double(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const std::uint64_t sign = bits & (std::uint64_t{1} << 63);
  const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t fraction = bits & kDoubleFraction;
  std::uint64_t quad_exponent = 0;
  if (exponent == 0x7FF) {
    quad_exponent = kQuadMaxExponent;
  } else if (exponent != 0) {
    quad_exponent = static_cast<std::uint64_t>(exponent - kDoubleBias + kQuadBias);
  } else if (fraction != 0) {
    // Subnormal: binary128 has the range to hold it normalised.
    int shift = std::countl_zero(fraction) - 11;
    // The leading one lands on bit 52 and is masked off, being implicit in a normal value. For
    // fraction 1 the shift is 52 and the exponent becomes 1 - 1023 - 52 + 16383 = 15309, that is
    // 2^-1074.
    fraction = (fraction << shift) & kDoubleFraction;
    quad_exponent = static_cast<std::uint64_t>(1 - kDoubleBias - shift + kQuadBias);
  }
  // The 52 fraction bits become the top of the 112.
  return Binary128{sign | (quad_exponent << 48) | (fraction >> 4), (fraction & 0xF) << 60};
}

double double_from_binary128(Binary128 value) {
  const std::uint64_t sign = value.high & (std::uint64_t{1} << 63);
  const int exponent = static_cast<int>((value.high >> 48) & kQuadMaxExponent);
  const U128 fraction = (U128{value.high & kQuadHighFraction} << 64) | value.low;
  if (exponent == kQuadMaxExponent) {
    if (fraction == 0) return std::bit_cast<double>(sign | (std::uint64_t{0x7FF} << 52));
    // Keeps the top 52 of the 112 fraction bits. Bit 51, set below, stops a NaN whose payload sat
    // only in the dropped bits from becoming an infinity.
    const auto payload = static_cast<std::uint64_t>(fraction >> 60);
    return std::bit_cast<double>(sign | (std::uint64_t{0x7FF} << 52) | payload |
                                 (std::uint64_t{1} << 51));
  }
  // value = significand * 2^(unbiased - 112)
  const U128 significand = exponent == 0 ? fraction : fraction | (U128{1} << 112);
  int unbiased = (exponent == 0 ? 1 : exponent) - kQuadBias;
  if (significand == 0) return std::bit_cast<double>(sign);
  if (unbiased > kDoubleBias) return std::bit_cast<double>(sign | (std::uint64_t{0x7FF} << 52));
  // Keep 53 bits for a normal result, fewer for a subnormal one.
  const int shift = unbiased >= 1 - kDoubleBias ? 60 : 60 + (1 - kDoubleBias - unbiased);
  // The significand is below 2^113, so here it is under half of the smallest subnormal and rounds
  // to zero. The exit also keeps the shifts below the width of U128.
  if (shift >= 114) return std::bit_cast<double>(sign);
  U128 kept = significand >> shift;
  const U128 rest = significand & ((U128{1} << shift) - 1);
  const U128 half = U128{1} << (shift - 1);
  // On an exact tie an odd 5 goes up to 6 and an even 4 stays.
  if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
  if (unbiased < 1 - kDoubleBias) {
    // Subnormal; a carry into bit 52 makes it the smallest normal, which the bits say alone.
    return std::bit_cast<double>(sign | static_cast<std::uint64_t>(kept));
  }
  // Rounding up 53 one bits gives 2^53, whose low bit is zero, so halving it is exact.
  if (kept >> 53 != 0) {
    kept >>= 1;
    ++unbiased;
  }
  // Checked again because that carry can lift an exponent of 1023 to 1024.
  if (unbiased > kDoubleBias) return std::bit_cast<double>(sign | (std::uint64_t{0x7FF} << 52));
  const auto biased = static_cast<std::uint64_t>(unbiased + kDoubleBias);
  return std::bit_cast<double>(sign | (biased << 52) |
                               (static_cast<std::uint64_t>(kept) & kDoubleFraction));
}

}  // namespace zorvane::xtypes
