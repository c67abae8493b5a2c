/*
 * Validates, lists, measures and writes sets of numbers held as a base and a bitmap. The bit count
 * may come from a malformed message, so the sizes, lists and writers cap the words they touch at
 * the eight stored. Listing goes over the bitmap twice, once to count the members and once to
 * collect them. Both fragment set writers produce the same bytes, and `wire_size` gives their
 * number.
 */
#include "types/number_set.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "types/endian_io.hpp"

namespace zorvane::types {

namespace {

// The words a set holds in memory: ceil(num_bits / 32), but never past the stored eight.
std::size_t stored_words(std::uint32_t num_bits) {
  // 40 bits need 2 words; 300 bits would need 10 and are held to 8.
  return std::min<std::size_t>(number_set_words(num_bits), kNumberSetWords);
}

// The members below num_bits, so that a list of them is sized once: most sets a reader sends
// or a writer hears name a few numbers, or none.
std::size_t member_count(std::uint32_t num_bits, const NumberSetBitmap& bitmap) {
  std::size_t count = 0;
  for_each_set_member(num_bits, bitmap, [&](std::uint32_t) { ++count; });
  return count;
}

}  // namespace

bool SequenceNumberSet::is_valid() const {
  // The limit on num_bits must be tested before the scan below, which would otherwise start past
  // the end of the bitmap.
  if (bitmap_base.value() < 1 || num_bits > kNumberSetMaxBits) return false;
  // With 40 bits, words 2 to 7 must be zero, while spare bits in word 1 are not looked at. With
  // 256 bits the range is empty and passes.
  return std::all_of(bitmap.begin() + number_set_words(num_bits), bitmap.end(),
                     [](std::uint32_t word) { return word == 0; });
}

std::vector<SequenceNumber> SequenceNumberSet::to_vec() const {
  std::vector<SequenceNumber> out;
  out.reserve(member_count(num_bits, bitmap));
  for_each([&](SequenceNumber sn) { out.push_back(sn); });
  return out;
}

// The 12 bytes are a base of 8 and a count of 4, so a 40-bit set takes 20.
std::size_t SequenceNumberSet::wire_size() const { return 12 + 4 * stored_words(num_bits); }

std::vector<std::uint32_t> FragmentNumberSet::to_vec() const {
  std::vector<std::uint32_t> out;
  out.reserve(member_count(num_bits, bitmap));
  // Unsigned addition wraps: base 0xFFFFFFFF with k = 1 gives 0.
  for_each_set_member(num_bits, bitmap, [&](std::uint32_t k) { out.push_back(bitmap_base + k); });
  return out;
}

std::size_t FragmentNumberSet::wire_size() const { return 8 + 4 * stored_words(num_bits); }

void FragmentNumberSet::write(std::vector<std::uint8_t>& out, bool little_endian) const {
  // Exactly the bytes appended below, so the vector grows at most once.
  out.reserve(out.size() + wire_size());
  append_endian_u32(out, bitmap_base, little_endian);
  append_endian_u32(out, num_bits, little_endian);
  std::size_t words = stored_words(num_bits);
  for (std::size_t j = 0; j < words; ++j) append_endian_u32(out, bitmap[j], little_endian);
}

serialize::SerializeResult<std::size_t> FragmentNumberSet::write(std::span<std::uint8_t> out,
                                                                 bool little_endian) const {
  std::size_t at = 0;
  auto put = [&](std::uint32_t word) {
    // `at` advances only after this test passes, so it never exceeds the size and the subtraction
    // cannot wrap.
    if (out.size() - at < 4) return false;
    store_endian_u32(out.data() + at, word, little_endian);
    at += 4;
    return true;
  };
  // The && stops at the first word that does not fit. For a 40-bit set, a 12-byte area receives
  // the base, the count and word 0, then the call fails.
  bool fits = put(bitmap_base) && put(num_bits);
  std::size_t words = stored_words(num_bits);
  for (std::size_t j = 0; fits && j < words; ++j) fits = put(bitmap[j]);
  if (!fits)
    return tl::unexpected(serialize::SerializeError::serialization("Output buffer too small"));
  // On success this equals `wire_size()`.
  return at;
}

std::string debug_string(const SequenceNumberSet& set) {
  return fmt::format("SequenceNumberSet {{ bitmap_base: {}, num_bits: {}, bitmap: [{}] }}",
                     debug_string(set.bitmap_base), set.num_bits, fmt::join(set.bitmap, ", "));
}

std::string debug_string(const FragmentNumberSet& set) {
  return fmt::format("FragmentNumberSet {{ bitmap_base: {}, num_bits: {}, bitmap: [{}] }}",
                     set.bitmap_base, set.num_bits, fmt::join(set.bitmap, ", "));
}

}  // namespace zorvane::types
