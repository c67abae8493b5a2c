#include "serialize/cdr/emheader.hpp"

#include "serialize/byte_cursor.hpp"

namespace zorvane::serialize::cdr {

SerializeResult<EmHeader> parse_emheader(const std::uint8_t* bytes, std::size_t length,
                                         std::size_t position, bool swap) {
  ByteCursor cursor = ByteCursor::swapping({bytes, length}, swap);
  cursor.set_pos(position);
  const std::size_t remaining = cursor.remaining();
  auto read_word = cursor.read<std::uint32_t>();
  if (!read_word) return tl::unexpected(read_word.error());
  const std::uint32_t word = *read_word;
  EmHeader header{word & 0x0fffffffu, 0, (word >> 31) != 0, 4};
  unsigned code = (word >> 28) & 7;
  if (code < 4) {
    // Fixed sizes: the value's own read checks that it is there.
    header.member_size = 1u << code;
    return header;
  }
  auto read_next = cursor.read<std::uint32_t>();
  if (!read_next) return tl::unexpected(read_next.error());
  const std::uint64_t next = *read_next;
  std::uint64_t size = 0;
  switch (code) {
    case 4:
      size = next;
      header.header_length = 8;
      break;
    case 5:
      size = 4 + next;
      break;
    case 6:
      size = 4 + 4 * next;
      break;
    default:
      size = 4 + 8 * next;
      break;
  }
  // 64-bit arithmetic: a member that cannot be in the data is refused here, which also keeps
  // sizes beyond 32 bits from reaching the caller.
  if (size > UINT32_MAX || !count_fits(header.header_length + size, 1, remaining)) {
    return insufficient_data();
  }
  header.member_size = static_cast<std::uint32_t>(size);
  return header;
}

}  // namespace zorvane::serialize::cdr
