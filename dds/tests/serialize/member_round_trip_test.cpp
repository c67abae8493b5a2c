// Members written by the writers and read back by the cursors: the length code or parameter
// header the writer chose must lead the reader to exactly the value's bytes.
#include <cstdint>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "serialize/cdr/primitives.hpp"
#include "serialize/cdr/representation_id.hpp"
#include "serialize/cdr/xcdr1_reader.hpp"
#include "serialize/cdr/xcdr1_writer.hpp"
#include "serialize/cdr/xcdr2_reader.hpp"
#include "serialize/cdr/xcdr2_writer.hpp"
#include "serialize/cdr_test_util.hpp"

namespace zorvane::serialize::cdr {
namespace {

using test::error_text;

// One member to write: the hint given to the writer, the length code (lc) expected from it, and
// the full size of the value. For sequences that size includes their own four-byte count, so
// twelve bytes of elements make 16.
struct Xcdr2Case {
  const char* what;
  LengthHint hint;
  std::uint32_t member_id;
  std::uint32_t lc;
  std::uint32_t value_size;
};

// Writes exactly value_size bytes in the layout the hint promises. The two must match, because for
// the sequence hints the writer lets the value's own count serve as its length. The function
// returns void because ASSERT_TRUE needs that.
void write_value(Xcdr2Writer& w, const Xcdr2Case& c) {
  switch (c.hint) {
    case LengthHint::Dheader: {  // an octet sequence: its count is the NEXTINT
      // For a size of 13 this leaves nine octets, and write_octet_sequence puts the count of 9 in
      // front of them.
      std::vector<std::uint8_t> bytes(c.value_size - 4, 0x5a);
      ASSERT_TRUE(write_octet_sequence(w, bytes));
      break;
    }
    case LengthHint::Seq4:
      w.write_u32((c.value_size - 4) / 4);
      for (std::uint32_t i = 0; i < (c.value_size - 4) / 4; ++i) w.write_u32(i);
      break;
    case LengthHint::Seq8:
      // For a size of 20 this is (20 - 4) / 8 = 2 elements. XCDR2 aligns 8-byte values to 4, so no
      // padding comes between the count and the first one.
      w.write_u32((c.value_size - 4) / 8);
      for (std::uint32_t i = 0; i < (c.value_size - 4) / 8; ++i) w.write_u64(i);
      break;
    case LengthHint::None:
      for (std::uint32_t i = 0; i < c.value_size; ++i) w.write_u8(static_cast<std::uint8_t>(i));
      break;
  }
}

TEST(MemberRoundTrip, Xcdr2LengthCodesReadBack) {
  // Codes 0 to 3 stand for the fixed sizes 1, 2, 4 and 8. Sizes without such a code, here 0, 5 and
  // 7, need code 4 and an explicit length. Codes 5 to 7 take the length from the value's leading
  // count, in units of 1, 4 and 8 bytes. The largest member id fills all 28 bits the EMHEADER has
  // for it.
  const Xcdr2Case cases[] = {
      {"1 byte", LengthHint::None, 1, 0, 1},
      {"2 bytes", LengthHint::None, 2, 1, 2},
      {"4 bytes", LengthHint::None, 3, 2, 4},
      {"8 bytes", LengthHint::None, 4, 3, 8},
      {"0 bytes", LengthHint::None, 5, 4, 0},
      {"odd size", LengthHint::None, 6, 4, 7},
      {"octets behind their count", LengthHint::Dheader, 7, 5, 4 + 9},
      {"empty octets", LengthHint::Dheader, 8, 5, 4},
      {"u32 sequence", LengthHint::Seq4, 9, 6, 4 + 12},
      {"u64 sequence", LengthHint::Seq8, 10, 7, 4 + 16},
      {"u64 sequence of one", LengthHint::Seq8, 11, 7, 12},
      {"largest member id", LengthHint::None, 0x0fffffff, 4, 5},
  };
  for (bool little : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      Xcdr2Writer w(little, ExtensibilityKind::Mutable, 64);
      w.write_encapsulation_header();
      w.write_u8(0xee);  // forces padding before the EMHEADER
      ASSERT_TRUE(
          w.write_member(c.member_id, true, c.hint, [&](Xcdr2Writer& v) { write_value(v, c); }));
      w.write_u8(0x77);  // a sentinel right after the member
      auto bytes = w.bytes().subspan(kEncapsulationHeaderSize);

      // The 0xee byte and three bytes of padding put the EMHEADER at offset 4.
      auto header = parse_emheader(bytes.data(), bytes.size(), 4, little != kHostLittleEndian);
      ASSERT_EQ(error_text(header), "ok");
      EXPECT_EQ((header->member_id), c.member_id);
      EXPECT_TRUE(header->must_understand);
      EXPECT_EQ(header->member_size, c.value_size);
      // Only code 4 adds a separate NEXTINT, giving 8 bytes. With codes 5 to 7 the count is part
      // of the value, so the header stays at 4 bytes and member_size includes the count: three u32
      // elements give 4 + 3 * 4 = 16.
      EXPECT_EQ(header->header_length, c.lc == 4 ? 8u : 4u);

      Xcdr2Reader r = Xcdr2Reader::for_payload_body(bytes, little);
      ASSERT_TRUE(r.read_u8());
      auto member = r.read_emheader();
      ASSERT_EQ(error_text(member), "ok");
      EXPECT_EQ(member->member_id, c.member_id);
      EXPECT_EQ(member->member_size, c.value_size);
      // Skipping by member_size alone must land on the 0x77 byte. If the count were left out of
      // the size or counted twice, the next read would return something else.
      r.set_pos(r.pos() + member->member_size);
      EXPECT_EQ(*r.read_u8(), 0x77);
    }
  }
}

TEST(MemberRoundTrip, Xcdr1ParameterHeadersReadBack) {
  // The short form holds ids up to 0x3f00 and lengths up to 65535, the most 16 bits can carry.
  // Passing either limit by one must switch the writer to the extended form.
  struct Case {
    const char* what;
    std::uint32_t member_id;
    std::size_t value_size;
    ParameterHeader::Form form;
  } cases[] = {
      {"short", 5, 7, ParameterHeader::Form::Short},
      {"largest short id", 0x3f00, 4, ParameterHeader::Form::Short},
      {"id past the short form", 0x3f01, 4, ParameterHeader::Form::Extended},
      {"large id", 0x12345678, 3, ParameterHeader::Form::Extended},
      {"longest short value", 9, 65535, ParameterHeader::Form::Short},
      {"value past the short form", 9, 65536, ParameterHeader::Form::Extended},
  };
  for (bool big : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      Xcdr1Writer w(big ? kPlCdrBe : kPlCdrLe, big, 64);
      w.write_u8(0xee);
      ASSERT_TRUE(w.write_member(c.member_id, true, [&](Xcdr1Writer& v) {
        for (std::size_t i = 0; i < c.value_size; ++i) v.write_u8(static_cast<std::uint8_t>(i));
      }));
      w.write_sentinel();
      auto body = w.bytes().subspan(kEncapsulationHeaderSize);

      // True when the body's order differs from the host's: a big-endian body on a little-endian
      // host, or the reverse.
      Xcdr1Reader in(body, big == kHostLittleEndian);
      ASSERT_TRUE(in.read_u8());
      auto header = in.read_parameter_header();
      ASSERT_EQ(error_text(header), "ok");
      EXPECT_EQ(header->form, c.form);
      EXPECT_EQ(header->id, c.member_id);
      EXPECT_TRUE(header->must_understand);
      // The length is that of the value without padding. After the 7-byte value the reader must
      // therefore step over one byte itself to reach the aligned header of the sentinel.
      EXPECT_EQ(header->length, c.value_size);
      auto value = in.read_octets(header->length);
      ASSERT_TRUE(value);
      // The last byte written is the low byte of its index, 0xff for the 65536-byte value. Finding
      // it at the end shows that the long value arrived whole and unshifted.
      EXPECT_EQ((*value)[c.value_size - 1], static_cast<std::uint8_t>(c.value_size - 1));
      auto end = in.read_parameter_header();
      ASSERT_EQ(error_text(end), "ok");
      EXPECT_EQ(end->form, ParameterHeader::Form::ListEnd);
      EXPECT_EQ(in.remaining(), 0u);
    }
  }
}

}  // namespace
}  // namespace zorvane::serialize::cdr
