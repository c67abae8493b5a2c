/*
 * Pins the bytes the XCDR1 writer produces for encapsulation headers, parameter-list members and
 * the list end. A member's value is written by a callback after a 4-byte placeholder, and its
 * header is settled once the value's size is known. If the id or size does not fit the short form,
 * the header grows to 12 bytes and the value moves up. The tests therefore concentrate on the
 * thresholds, on alignment after the move and on what a failing callback leaves behind.
 */
#include "serialize/cdr/xcdr1_writer.hpp"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "infrastructure/error.hpp"
#include "serialize/cdr/primitives.hpp"
#include "serialize/cdr/representation_id.hpp"
#include "serialize/cdr_test_util.hpp"

namespace zorvane::serialize::cdr {
namespace {

using infrastructure::DdsResult;
using infrastructure::fail_with;
using test::hex;

// The representation id is written high byte first even for a little-endian body, followed by two
// zero bytes. An initial capacity of 0 is accepted.
TEST(Xcdr1Writer, StartsWithEncapsulationHeader) {
  EXPECT_EQ(hex(Xcdr1Writer(kPlCdrLe, false, 64).bytes()), "00 03 00 00");
  EXPECT_EQ(hex(Xcdr1Writer(kCdrBe, true, 0).bytes()), "00 00 00 00");
}

// The length 7 is the 4-byte string count plus "ab" and its NUL, without trailing padding.
TEST(Xcdr1Writer, ShortMemberHeader) {
  Xcdr1Writer w(kPlCdrLe, false, 64);
  auto ab = [](Xcdr1Writer& v) { write_string(v, "ab"); };
  ASSERT_TRUE(w.write_member(5, false, ab));
  EXPECT_EQ(hex(w.bytes().subspan(4)), "05 00 07 00 03 00 00 00 61 62 00");
  // The next header starts 4-aligned; the length above was not rounded up.
  ASSERT_TRUE(w.write_member(5, true, ab));
  // The first member ends at 15, so the slice begins with one padding byte; the must-understand
  // flag then turns the id word into 0x4005.
  EXPECT_EQ(hex(w.bytes().subspan(15)), "00 05 40 07 00 03 00 00 00 61 62 00");

  Xcdr1Writer be(kCdrBe, true, 64);
  ASSERT_TRUE(be.write_member(5, false, [](Xcdr1Writer& v) {
    const std::uint8_t seven[7] = {1, 2, 3, 4, 5, 6, 7};
    v.write_bytes(seven);
  }));
  // The seven value bytes end at 15 as well, so the list end is preceded by one zero.
  be.write_sentinel();
  EXPECT_EQ(hex(be.bytes().subspan(4)), "00 05 00 07 01 02 03 04 05 06 07 00 3f 02 00 00");

  // An absent optional member: a header with length 0 and nothing after it.
  Xcdr1Writer absent(kCdrLe, false, 64);
  ASSERT_TRUE(absent.write_member(5, false, [](Xcdr1Writer&) {}));
  EXPECT_EQ(hex(absent.bytes().subspan(4)), "05 00 00 00");
}

// The short form holds ids up to 0x3f00 and sizes up to 65535; exceeding either one forces the
// extended form. The must-understand flag stays in bit 14 of the first word in both forms, giving
// 0x7f01 for an extended header.
TEST(Xcdr1Writer, HeaderFormAtItsThresholds) {
  struct Case {
    std::uint32_t id;
    bool must_understand;
    std::size_t value_size;
    std::string header;
  } cases[] = {
      {0x3f00, false, 4, "00 3f 04 00"},
      {0x3f00, true, 4, "00 7f 04 00"},
      {0x3f01, false, 4, "01 3f 08 00 01 3f 00 00 04 00 00 00"},
      {0x3f02, false, 0, "01 3f 08 00 02 3f 00 00 00 00 00 00"},
      {0xffffffff, true, 1, "01 7f 08 00 ff ff ff ff 01 00 00 00"},
      {0x2c, false, 65535, "2c 00 ff ff"},
      {0x2c, false, 65536, "01 3f 08 00 2c 00 00 00 00 00 01 00"},
      {0x2c, true, 65536, "01 7f 08 00 2c 00 00 00 00 00 01 00"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> value(c.value_size);
    for (std::size_t i = 0; i < value.size(); ++i) value[i] = static_cast<std::uint8_t>(i + 1);
    Xcdr1Writer w(kPlCdrLe, false, 64);
    ASSERT_TRUE(
        w.write_member(c.id, c.must_understand, [&](Xcdr1Writer& v) { v.write_bytes(value); }));
    // Each byte takes two digits and a blank, except that the last has no blank: 11 characters
    // give 4 bytes, 35 give 12.
    const std::size_t header_size = (c.header.size() + 1) / 3;
    EXPECT_EQ(hex(w.bytes().subspan(4, header_size)), c.header) << "id " << c.id;
    ASSERT_EQ(w.size(), 4 + header_size + value.size()) << "id " << c.id;
    EXPECT_TRUE(std::equal(value.begin(), value.end(), w.bytes().begin() + 4 + header_size))
        << "id " << c.id;
  }
}

// The sequence's own 4-byte count belongs to the member's size: 65531 octets make 65535, the
// largest short length, and one octet more makes 65536.
TEST(Xcdr1Writer, OctetSequenceCrossingTheShortLength) {
  auto member = [](std::size_t n) {
    Xcdr1Writer w(kPlCdrLe, false, 64);
    std::vector<std::uint8_t> octets(n, 0x55);
    EXPECT_TRUE(w.write_member(0x2c, false,
                               [&](Xcdr1Writer& v) { return write_octet_sequence(v, octets); }));
    return w;
  };
  Xcdr1Writer fits = member(65531);
  EXPECT_EQ(hex(fits.bytes().subspan(4, 8)), "2c 00 ff ff fb ff 00 00");
  Xcdr1Writer moved = member(65532);
  EXPECT_EQ(hex(moved.bytes().subspan(4, 17)),
            "01 3f 08 00 2c 00 00 00 00 00 01 00 fc ff 00 00 55");
  EXPECT_EQ(moved.size(), 4u + 12 + 65536);
}

// The value starts with 1 + 65534 bytes, then five bytes of padding and the 64-bit number, 65548
// in all, which is too long for the short form. The header grows from 4 to 12 bytes only after the
// number has been placed, and since the growth is a multiple of 8, the number stays aligned
// without the value being encoded again.
TEST(Xcdr1Writer, ExtendedHeaderInsertionKeepsEightByteAlignment) {
  Xcdr1Writer w(kPlCdrLe, false, 64);
  const std::vector<std::uint8_t> filler(65534, 0x55);
  std::size_t u64_at = 0;
  ASSERT_TRUE(w.write_member(7, false, [&](Xcdr1Writer& v) {
    v.write_u8(0xee);
    v.write_bytes(filler);
    v.write_u64(0x0102030405060708);
    // Taken inside the callback, this is the offset before the header grows.
    u64_at = v.size() - 8;
  }));
  // The short placeholder at 4 became 12 bytes: everything moved by 8.
  const std::size_t moved_at = u64_at + 8;
  EXPECT_EQ((moved_at - w.origin()) % 8, 0u);
  EXPECT_EQ(hex(w.bytes().subspan(moved_at, 8)), "08 07 06 05 04 03 02 01");
  // Leaves out the 4-byte encapsulation header and the 12-byte member header.
  const std::uint32_t value_size = static_cast<std::uint32_t>(w.size() - 16);
  EXPECT_EQ(value_size, 65548u);
  std::uint8_t expected[12] = {0x01, 0x3f, 0x08, 0x00, 0x07, 0, 0, 0};
  std::memcpy(expected + 8, &value_size, 4);
  EXPECT_EQ(hex(w.bytes().subspan(4, 12)), hex(expected));
  EXPECT_EQ(w.bytes()[16], 0xee);
}

TEST(Xcdr1Writer, ListEndAlignsOnTheBuffer) {
  // Lengths 13 to 16 all end at 20: zero to three padding bytes reach 16, then the 4-byte list end
  // follows.
  for (std::size_t length : {13, 14, 15, 16}) {
    for (bool big_endian : {false, true}) {
      Xcdr1Writer w(big_endian ? kPlCdrBe : kPlCdrLe, big_endian, 64);
      while (w.size() < length) w.write_u8(0xee);
      w.write_sentinel();
      ASSERT_EQ(w.size(), 20u) << "length " << length;
      EXPECT_EQ(hex(w.bytes().subspan(16)), big_endian ? "3f 02 00 00" : "02 3f 00 00");
      for (std::size_t i = length; i < 16; ++i) EXPECT_EQ(w.bytes()[i], 0) << "length " << length;
    }
  }
}

// A callback's error is passed on unchanged and nothing is rolled back: the zero placeholder and
// the byte already written stay in the buffer.
TEST(Xcdr1Writer, FailingValueLeavesPlaceholder) {
  Xcdr1Writer w(kPlCdrLe, false, 64);
  auto r = w.write_member(5, false, [](Xcdr1Writer& v) -> SerializeResult<void> {
    v.write_u8(9);
    return tl::unexpected(SerializeError::serialization("Sequence length exceeds u32::MAX"));
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), SerializeError::serialization("Sequence length exceeds u32::MAX"));
  EXPECT_EQ(hex(w.bytes().subspan(4)), "00 00 00 00 09");

  Xcdr1Writer dynamic(kCdrLe, false, 64);
  // This variant takes callbacks that return a DdsResult and converts their error, putting
  // "Serialization error: " before its text.
  auto d = dynamic.write_member_with(
      5, false, [](Xcdr1Writer&) -> DdsResult<void> { return fail_with("bad member"); });
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().to_string(), "Serialization error: Error: bad member");
}

}  // namespace
}  // namespace zorvane::serialize::cdr
