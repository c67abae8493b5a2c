/*
 * Reads counted values and member headers from one contiguous buffer, moving a single position
 * forward. Announced lengths are compared with the bytes left before memory is sized from them. A
 * delimited object is read by calling read_dheader, reading its members, then passing the size and
 * start back to finish_dheader.
 */
#include "serialize/cdr/cdr_reader.hpp"

#include <fmt/format.h>

#include "serialize/cdr/cdr_text_internal.hpp"

namespace zorvane::serialize::cdr {

SerializeResult<std::uint64_t> CdrReader::read_uint_of_width(std::size_t width) {
  return read_uint_of_width_from(*this, width);
}

SerializeResult<std::string> CdrReader::read_string() {
  auto length = read_u32();
  if (!length) return tl::unexpected(length.error());
  if (*length == 0) return std::string();
  if (remaining() < *length) return insufficient_data();
  std::string bytes(reinterpret_cast<const char*>(data_.data() + pos_), *length);
  pos_ += *length;
  return text_from_string_bytes(std::move(bytes));
}

SerializeResult<std::string> CdrReader::read_wstring() {
  // The shared routine checks that the units fit before it calls this copy, so the copy has no
  // bounds test of its own.
  return read_wstring_from(*this, swap_, [this](std::uint8_t* dest, std::size_t bytes) {
    std::memcpy(dest, data_.data() + pos_, bytes);
    pos_ += bytes;
  });
}

SerializeResult<std::vector<std::uint8_t>> CdrReader::read_octet_sequence() {
  auto count = read_u32();
  if (!count) return tl::unexpected(count.error());
  if (*count == 0) return std::vector<std::uint8_t>();
  if (remaining() < *count) return insufficient_data();
  std::vector<std::uint8_t> bytes(data_.begin() + pos_, data_.begin() + pos_ + *count);
  pos_ += *count;
  return bytes;
}

SerializeResult<std::vector<std::string>> CdrReader::read_string_sequence() {
  return read_string_sequence_from(*this);
}

SerializeResult<std::vector<std::int32_t>> CdrReader::read_i32_sequence() {
  auto count = read_u32();
  if (!count) return tl::unexpected(count.error());
  // One byte per announced element is the guard before reserving.
  if (!count_fits(*count, 1, remaining())) return insufficient_data();
  std::vector<std::int32_t> ids;
  ids.reserve(*count);
  for (std::uint32_t i = 0; i < *count; ++i) {
    // The guard is looser than the 4 bytes a value takes: a count of 5 with 8 bytes left passes
    // it, and this read fails at the third value.
    auto value = read_i32();
    if (!value) return tl::unexpected(value.error());
    auto id = checked_representation_id(*value);
    if (!id) return tl::unexpected(id.error());
    ids.push_back(*id);
  }
  return ids;
}

SerializeResult<DHeader> CdrReader::read_dheader() {
  auto size = read_u32();
  if (!size) return tl::unexpected(size.error());
  // The position now stands just after the size word, so the size word is not counted as part of
  // the body.
  return DHeader{*size, pos_};
}

SerializeResult<void> CdrReader::finish_dheader(std::uint32_t size, std::size_t start) {
  // A position before the start (moved back by the caller) counts as nothing consumed.
  std::uint64_t consumed = pos_ > start ? pos_ - start : 0;
  if (consumed == size) return {};
  if (consumed < size) {
    // Unread trailing bytes are skipped: with start 8, size 20 and pos_ 16, the position jumps to
    // 28.
    std::uint64_t end = std::uint64_t{start} + size;
    if (end > data_.size()) return insufficient_data();
    pos_ = static_cast<std::size_t>(end);
    return {};
  }
  return tl::unexpected(SerializeError::deserialization(fmt::format(
      "Object size mismatch: read {} bytes but DHEADER indicates {} bytes", consumed, size)));
}

tl::unexpected<SerializeError> CdrReader::missing_member(std::uint32_t size,
                                                         std::string_view name) {
  return tl::unexpected(SerializeError::deserialization(
      fmt::format("Missing field `{}`: DHEADER ({} bytes) exhausted", name, size)));
}

SerializeResult<EmHeaderMember> CdrReader::read_emheader() {
  align(4);
  auto header = parse_emheader(data_.data(), data_.size(), pos_, swap_);
  if (!header) return tl::unexpected(header.error());
  // For length codes 5 to 7 the header counts only 4 bytes, so the next word stays unread as the
  // start of the value: code 5 with a next word of 10 gives a member of 14 bytes.
  pos_ += header->header_length;
  return EmHeaderMember{header->member_id, header->member_size};
}

}  // namespace zorvane::serialize::cdr
