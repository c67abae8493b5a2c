#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "serialize/error.hpp"
#include "types/sequence_number.hpp"

namespace zorvane::types {

// Most bits a number set holds, and the words that hold them.
inline constexpr std::uint32_t kNumberSetMaxBits = 256;
inline constexpr std::size_t kNumberSetWords = 8;

using NumberSetBitmap = std::array<std::uint32_t, kNumberSetWords>;

// ceil(num_bits / 32), the words a set of `num_bits` bits puts on the wire (may exceed 8 for a
// malformed count).
constexpr std::uint32_t number_set_words(std::uint32_t num_bits) {
  return num_bits / 32 + (num_bits % 32 != 0 ? 1 : 0);
}

// Calls `member(k)` for each set bit k below num_bits, in increasing order, skipping zero
// words; bounded by the eight stored words, whatever num_bits says.
template <class Member>
void for_each_set_member(std::uint32_t num_bits, const NumberSetBitmap& bitmap, Member&& member) {
  const std::uint32_t words = std::min(number_set_words(num_bits), std::uint32_t{kNumberSetWords});
  for (std::uint32_t j = 0; j < words; ++j) {
    const std::uint32_t word = bitmap[j];
    if (word == 0) continue;
    const std::uint32_t first = 32 * j;
    const std::uint32_t end = std::min(first + 32, num_bits);
    for (std::uint32_t k = first; k < end; ++k) {
      if ((word >> (31 - (k - first))) & 1u) member(k);
    }
  }
}

// A set of sequence numbers: member i (i < num_bits) is bitmap_base + i, present when bit
// 31 - i mod 32 of word i div 32 is set (most significant bit first). Words past the used ones
// stay zero. A fixed-size value.
struct SequenceNumberSet {
  SequenceNumber bitmap_base;
  std::uint32_t num_bits = 0;
  NumberSetBitmap bitmap{};

  // bitmap_base >= 1, num_bits <= 256 and every word past ceil(num_bits / 32) zero.
  bool is_valid() const;
  // The members in increasing order; never reads past word 7, whatever num_bits says.
  std::vector<SequenceNumber> to_vec() const;
  // Calls `member(sn)` for each member in increasing order, with no list made.
  template <class Member>
  void for_each(Member&& member) const {
    for_each_set_member(num_bits, bitmap, [&](std::uint32_t k) { member(bitmap_base + k); });
  }
  // 12 + 4 x ceil(num_bits / 32).
  std::size_t wire_size() const;

  friend bool operator==(const SequenceNumberSet&, const SequenceNumberSet&) = default;
};

// A set of fragment numbers, laid out as `SequenceNumberSet` with a 32-bit base.
struct FragmentNumberSet {
  std::uint32_t bitmap_base = 0;
  std::uint32_t num_bits = 0;
  NumberSetBitmap bitmap{};

  // The members in increasing bit order, base + i wrapping in 32 bits; never reads past word 7.
  std::vector<std::uint32_t> to_vec() const;

  // 8 + 4 x ceil(num_bits / 32). A set of more than 256 bits cannot be written whole: the size
  // and both writers stop at the eight stored words (40 bytes).
  std::size_t wire_size() const;
  // Appends bitmap_base, num_bits and the used words in the given byte order.
  void write(std::vector<std::uint8_t>& out, bool little_endian) const;
  // The same into a fixed area; answers the bytes written. Fails with "Output buffer too
  // small" as soon as the next word does not fit; the words before it stay written.
  serialize::SerializeResult<std::size_t> write(std::span<std::uint8_t> out,
                                                bool little_endian) const;

  friend bool operator==(const FragmentNumberSet&, const FragmentNumberSet&) = default;
};

// Diagnostic forms: "SequenceNumberSet { bitmap_base: SequenceNumber { ... }, num_bits: 2,
// bitmap: [...] }", "FragmentNumberSet { bitmap_base: 5, num_bits: 40, bitmap: [...] }".
std::string debug_string(const SequenceNumberSet& set);
std::string debug_string(const FragmentNumberSet& set);

}  // namespace zorvane::types
