#pragma once

#include <cstdint>

#include "rtps/types/number_set.hpp"

namespace zorvane::rtps::messages::creation {

// Sets member `offset` (below 256) of a number-set bitmap, most significant bit first, and
// widens `num_bits` to reach it.
inline void set_member(types::NumberSetBitmap& bitmap, std::uint32_t& num_bits,
                       std::uint32_t offset) {
  bitmap[offset / 32] |= 0x8000'0000u >> (offset % 32);
  if (offset + 1 > num_bits) num_bits = offset + 1;
}

}  // namespace zorvane::rtps::messages::creation
