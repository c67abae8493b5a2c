/*
 * Writes XCDR2 data by reserving a zero word ahead of each object or member, letting the content
 * be appended, and patching the word once the size is known. reserve_dheader pairs with
 * finish_dheader and begin_member with end_member; each closing call needs the position its opener
 * returned. Sizes run to the end of the buffer, so nested frames must be closed innermost first.
 * The encapsulation header is a separate call, not part of construction.
 */
#include "serialize/cdr/xcdr2_writer.hpp"

#include "serialize/cdr/representation_id.hpp"

namespace zorvane::serialize::cdr {

namespace {

// Ids fill the low 28 bits of the EMHEADER; a larger one would spill into the length code in bits
// 28 to 30 and the must-understand bit 31.
constexpr std::uint32_t kMemberIdLimit = 0x10000000;
constexpr std::uint32_t kEmMustUnderstand = 0x80000000;
constexpr std::size_t kMaxAlignment = 4;

// Only code 4 makes end_member insert a size word. Exact sizes win over the sequence hints: under
// Seq4, 8 bytes give code 3 and 12 give code 6; under Seq8, 20 bytes give 7 because 20 - 4 is a
// multiple of 8.
std::uint32_t length_code(std::uint32_t size, LengthHint hint) {
  if (hint == LengthHint::Dheader) return 5;
  switch (size) {
    case 1:
      return 0;
    case 2:
      return 1;
    case 4:
      return 2;
    case 8:
      return 3;
    default:
      break;
  }
  if (hint == LengthHint::Seq4 && size >= 4 && size % 4 == 0) return 6;
  if (hint == LengthHint::Seq8 && size >= 4 && (size - 4) % 8 == 0) return 7;
  return 4;
}

}  // namespace

Xcdr2Writer::Xcdr2Writer(std::vector<std::uint8_t>&& buf, bool little_endian,
                         ExtensibilityKind extensibility)
    : CdrWriter(std::move(buf), !little_endian, 0, kMaxAlignment), extensibility_(extensibility) {}

Xcdr2Writer::Xcdr2Writer(bool little_endian, ExtensibilityKind extensibility, std::size_t capacity)
    : Xcdr2Writer(std::vector<std::uint8_t>(), little_endian, extensibility) {
  reserve(capacity);
}

Xcdr2Writer Xcdr2Writer::with_buffer(std::vector<std::uint8_t>&& buf, bool little_endian,
                                     ExtensibilityKind extensibility) {
  buf.clear();
  return Xcdr2Writer(std::move(buf), little_endian, extensibility);
}

void Xcdr2Writer::write_encapsulation_header() {
  std::uint16_t id = kCdr2Be;
  if (extensibility_ == ExtensibilityKind::Appendable) id = kDCdr2Be;
  if (extensibility_ == ExtensibilityKind::Mutable) id = kPlCdr2Be;
  // The little-endian identifier is the big-endian one with its lowest bit set; either goes out
  // high byte first.
  if (!big_endian()) id |= 1;
  const std::uint8_t header[kEncapsulationHeaderSize] = {static_cast<std::uint8_t>(id >> 8),
                                                         static_cast<std::uint8_t>(id), 0, 0};
  write_bytes(header);
}

std::size_t Xcdr2Writer::reserve_dheader() {
  align(4);
  const std::size_t pos = size();
  write_u32(0);
  return pos;
}

void Xcdr2Writer::finish_dheader(std::size_t pos) {
  // The size leaves out the DHEADER itself: a word at 8 in a 24-byte buffer gets 12.
  patch_u32(pos, static_cast<std::uint32_t>(size() - pos - 4));
}

SerializeResult<std::size_t> Xcdr2Writer::begin_member(std::uint32_t member_id) {
  if (member_id >= kMemberIdLimit) {
    return tl::unexpected(SerializeError::invalid_member_id(member_id));
  }
  return reserve_dheader();  // the EMHEADER placeholder is the same aligned zero word
}

void Xcdr2Writer::end_member(std::size_t header, std::uint32_t member_id, bool must_understand,
                             LengthHint hint) {
  // Sizes past 2^32 cannot be expressed; they wrap like the wire fields.
  const auto value_size = static_cast<std::uint32_t>(size() - header - 4);
  const std::uint32_t lc = length_code(value_size, hint);
  if (lc == 4) {
    // Shifting the value by 4 keeps its alignment: nothing in XCDR2 aligns beyond 4.
    insert_zeros(header + 4, 4);
    patch_u32(header + 4, value_size);
  }
  // Id 5 with a 4-byte value, no hint and must_understand gives 0xa0000005; a 5-byte value without
  // the flag gives 0x40000005, followed by the size word 5.
  patch_u32(header, member_id | (lc << 28) | (must_understand ? kEmMustUnderstand : 0));
}

}  // namespace zorvane::serialize::cdr
