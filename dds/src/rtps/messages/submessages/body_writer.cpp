/*
 * Writes the compound fields in the layout `BodyReader` reads, on top of the inline writes that
 * check the region's room.
 */
#include "rtps/messages/submessages/body_writer.hpp"

#include <algorithm>

namespace zorvane::rtps::messages::submessages {

// Caps the words as the reader does: with `num_bits` 300 the sets write 300 but only eight words
// follow.
void BodyWriter::words(std::uint32_t num_bits, const types::NumberSetBitmap& bitmap) {
  const std::size_t n =
      std::min<std::size_t>(types::number_set_words(num_bits), types::kNumberSetWords);
  for (std::size_t j = 0; j < n; ++j) u32(bitmap[j]);
}

void BodyWriter::sequence_number_set(const types::SequenceNumberSet& set) {
  sequence_number(set.bitmap_base);
  u32(set.num_bits);
  words(set.num_bits, set.bitmap);
}

void BodyWriter::fragment_number_set(const types::FragmentNumberSet& set) {
  u32(set.bitmap_base);
  u32(set.num_bits);
  words(set.num_bits, set.bitmap);
}

void BodyWriter::locator(const types::Locator& locator) {
  i32(locator.kind);
  u32(locator.port);
  bytes(locator.address);
}

}  // namespace zorvane::rtps::messages::submessages
