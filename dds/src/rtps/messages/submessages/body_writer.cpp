#include "rtps/messages/submessages/body_writer.hpp"

#include <algorithm>

#include "rtps/types/endian_io.hpp"

namespace zorvane::rtps::messages::submessages {

bool BodyWriter::room(std::size_t n) {
  if (failed_ || limit_ - out_.size() < n) failed_ = true;
  return !failed_;
}

void BodyWriter::u16(std::uint16_t value) {
  const std::uint8_t le[2] = {static_cast<std::uint8_t>(value),
                              static_cast<std::uint8_t>(value >> 8)};
  bytes(le);
}

void BodyWriter::u32(std::uint32_t value) {
  if (!room(4)) return;
  types::append_endian_u32(out_, value, true);
}

void BodyWriter::bytes(std::span<const std::uint8_t> value) {
  if (!room(value.size())) return;
  out_.insert(out_.end(), value.begin(), value.end());
}

void BodyWriter::zeros(std::size_t n) {
  if (!room(n)) return;
  out_.resize(out_.size() + n, 0);
}

void BodyWriter::entity_id(const types::EntityId& id) {
  bytes(id.entity_key);
  u8(id.entity_kind.value);
}

void BodyWriter::sequence_number(const types::SequenceNumber& sn) {
  i32(sn.high);
  u32(sn.low);
}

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
