/*
 * Checks Xcdr2Writer by comparing the exact bytes it produces with hex strings worked out by hand.
 * A test builds a fresh writer, runs primitives or a value callback through it, and reads the
 * buffer back. Objects are framed by reserving a length word, writing the contents and patching
 * the word from the offset that was returned. Members follow the same pattern, but their header
 * also encodes a length code that is settled only once the value's size is known. The later tests
 * cover refused ids and failing callbacks, where what stays in the buffer matters as much as the
 * error.
 */
#include "serialize/cdr/xcdr2_writer.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "infrastructure/error.hpp"
#include "serialize/cdr/primitives.hpp"
#include "serialize/cdr_test_util.hpp"

namespace zorvane::serialize::cdr {
namespace {

using infrastructure::DdsResult;
using infrastructure::fail_with;
using test::hex;

// Appends `n` bytes 0xa0, 0xa1, ...
auto value_of(std::size_t n) {
  // Captures n by value because the callback runs after this function has returned.
  return [n](Xcdr2Writer& w) {
    for (std::size_t i = 0; i < n; ++i) w.write_u8(static_cast<std::uint8_t>(0xa0 + i));
  };
}

// Builds the same pattern as value_of without using the writer, so expected and actual bytes come
// from separate paths. Change both together.
std::string value_hex(std::size_t n) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < n; ++i) bytes.push_back(static_cast<std::uint8_t>(0xa0 + i));
  return hex(bytes);
}

// The identifier is stored high byte first in both byte orders. Its low bit marks little endian,
// so Final gives 06 for big endian and 07 for little endian.
TEST(Xcdr2Writer, EncapsulationHeaderByExtensibilityAndOrder) {
  struct Case {
    ExtensibilityKind kind;
    bool little_endian;
    std::string expected;
  } cases[] = {
      {ExtensibilityKind::Final, true, "00 07 00 00"},
      {ExtensibilityKind::Final, false, "00 06 00 00"},
      {ExtensibilityKind::Appendable, true, "00 09 00 00"},
      {ExtensibilityKind::Appendable, false, "00 08 00 00"},
      {ExtensibilityKind::Mutable, true, "00 0b 00 00"},
      {ExtensibilityKind::Mutable, false, "00 0a 00 00"},
  };
  for (const Case& c : cases) {
    Xcdr2Writer w(c.little_endian, c.kind, 64);
    w.write_encapsulation_header();
    EXPECT_EQ(hex(w.bytes()), c.expected);
  }
}

TEST(Xcdr2Writer, DheaderPlaceholderAndFinish) {
  Xcdr2Writer w(true, ExtensibilityKind::Appendable, 64);
  for (int i = 0; i < 6; ++i) w.write_u8(0xee);
  // The returned offset is that of the length word after padding: six bytes are padded to 8, so
  // the result is 8 and not 6.
  EXPECT_EQ(w.reserve_dheader(), 8u);
  EXPECT_EQ(hex(w.bytes()), "ee ee ee ee ee ee 00 00 00 00 00 00");

  // Empty object; then nested objects, each counting what follows its own header.
  w.finish_dheader(8);
  // The outer word sits at 12 and its contents start at 16. The u8 ends at 17, the inner word is
  // padded to 20 and the u16 ends at 26. That gives 26 - 24 = 2 for the inner length and 26 - 16 =
  // 10 for the outer one, padding included.
  const std::size_t outer = w.reserve_dheader();
  w.write_u8(1);
  const std::size_t inner = w.reserve_dheader();
  w.write_u16(2);
  w.finish_dheader(inner);
  w.finish_dheader(outer);
  EXPECT_EQ(hex(w.bytes().subspan(8)), "00 00 00 00 0a 00 00 00 01 00 00 00 02 00 00 00 02 00");
}

TEST(Xcdr2Writer, WithBufferReusesStorageAndDropsContents) {
  std::vector<std::uint8_t> storage(10, 0xee);
  storage.reserve(128);
  // Taken after reserve, which may move the storage. The final pointer comparison holds because
  // eight bytes fit the reserved capacity.
  const std::uint8_t* data = storage.data();
  auto w = Xcdr2Writer::with_buffer(std::move(storage), false, ExtensibilityKind::Final);
  EXPECT_EQ(w.size(), 0u);
  w.write_u8(1);
  w.write_u32(2);  // aligned from index 0 of the reused list
  std::vector<std::uint8_t> out = std::move(w).into_bytes();
  EXPECT_EQ(hex(out), "01 00 00 00 00 00 00 02");
  EXPECT_EQ(out.data(), data);
}

// An exact size of 1, 2, 4 or 8 gives LC 0 to 3 even with a sequence hint. Otherwise Seq4 gives LC
// 6 and Seq8 LC 7 if the bytes after a 4-byte count divide evenly: size 16 leaves 12, which suits
// 4-byte elements but not 8-byte ones, so Seq8 falls back to LC 4. Dheader gives LC 5 at every
// size here.
TEST(Xcdr2Writer, MemberLengthCodesBySizeAndHint) {
  struct Case {
    std::size_t size;
    std::uint32_t lc_none, lc_seq4, lc_seq8, lc_dheader;
  } cases[] = {
      {0, 4, 4, 4, 5}, {1, 0, 0, 0, 5}, {2, 1, 1, 1, 5},  {3, 4, 4, 4, 5},  {4, 2, 2, 2, 5},
      {6, 4, 4, 4, 5}, {8, 3, 3, 3, 5}, {12, 4, 6, 7, 5}, {16, 4, 6, 4, 5}, {20, 4, 6, 7, 5},
  };
  // Indexed by length code, which occupies bits 28 to 30 above the member id. In little endian it
  // therefore shows in the last byte, as 40 for LC 4.
  const char* emheader_le[] = {"07 00 00 00", "07 00 00 10", "07 00 00 20", "07 00 00 30",
                               "07 00 00 40", "07 00 00 50", "07 00 00 60", "07 00 00 70"};
  for (const Case& c : cases) {
    const std::pair<LengthHint, std::uint32_t> hints[] = {{LengthHint::None, c.lc_none},
                                                          {LengthHint::Seq4, c.lc_seq4},
                                                          {LengthHint::Seq8, c.lc_seq8},
                                                          {LengthHint::Dheader, c.lc_dheader}};
    for (auto [hint, lc] : hints) {
      Xcdr2Writer w(true, ExtensibilityKind::Mutable, 64);
      // The value bytes are only a pattern, not a real count or DHEADER, so the code follows from
      // the size and the hint alone.
      ASSERT_TRUE(w.write_member(7, false, hint, value_of(c.size)));
      // Only LC 4 carries its own NEXTINT, between the EMHEADER and the value.
      std::string expected = emheader_le[lc];
      if (lc == 4)
        expected +=
            " " + hex(std::vector<std::uint8_t>{static_cast<std::uint8_t>(c.size), 0, 0, 0});
      // An empty value adds nothing after NEXTINT 0, so the separating space must be left out too.
      if (c.size != 0) expected += " " + value_hex(c.size);
      EXPECT_EQ(hex(w.bytes()), expected)
          << "size " << c.size << ", hint " << static_cast<int>(hint);
    }
  }
}

TEST(Xcdr2Writer, MemberGoldenBytes) {
  // Empty user data (DHEADER 4, count 0): 8 bytes, LC 3.
  auto user_data = [](std::vector<std::uint8_t> bytes) {
    // The nested length is 4 for the count plus the octets, so three octets give DHEADER 7 and a
    // member value of 4 + 7 = 11 bytes.
    return [bytes](Xcdr2Writer& w) -> SerializeResult<void> {
      const std::size_t d = w.reserve_dheader();
      if (auto r = write_octet_sequence(w, bytes); !r) return r;
      w.finish_dheader(d);
      return {};
    };
  };
  Xcdr2Writer empty(true, ExtensibilityKind::Mutable, 64);
  ASSERT_TRUE(empty.write_member(0x2c, false, LengthHint::None, user_data({})));
  EXPECT_EQ(hex(empty.bytes()), "2c 00 00 30 04 00 00 00 00 00 00 00");

  // Three bytes of user data: 11 bytes, LC 4 with NEXTINT 11.
  Xcdr2Writer three(true, ExtensibilityKind::Mutable, 64);
  ASSERT_TRUE(three.write_member(0x2c, false, LengthHint::None, user_data({1, 2, 3})));
  EXPECT_EQ(hex(three.bytes()), "2c 00 00 40 0b 00 00 00 07 00 00 00 03 00 00 00 01 02 03");
  Xcdr2Writer three_be(false, ExtensibilityKind::Mutable, 64);
  ASSERT_TRUE(three_be.write_member(0x2c, false, LengthHint::None, user_data({1, 2, 3})));
  EXPECT_EQ(hex(three_be.bytes()), "40 00 00 2c 00 00 00 0b 00 00 00 07 00 00 00 03 01 02 03");

  // An empty octet sequence with hint Dheader: LC 5, not LC 2.
  Xcdr2Writer seq(true, ExtensibilityKind::Mutable, 64);
  // The sequence's zero count is the value's first word and serves as the length that LC 5 reads,
  // so no extra word is inserted.
  ASSERT_TRUE(seq.write_member(0x2c, false, LengthHint::Dheader,
                               [](Xcdr2Writer& w) { return write_octet_sequence(w, {}); }));
  EXPECT_EQ(hex(seq.bytes()), "2c 00 00 50 00 00 00 00");

  // must_understand sets bit 31.
  Xcdr2Writer mu(true, ExtensibilityKind::Mutable, 64);
  ASSERT_TRUE(mu.write_member(1, true, LengthHint::None, value_of(1)));
  EXPECT_EQ(hex(mu.bytes()), "01 00 00 80 a0");
}

TEST(Xcdr2Writer, MemberAlignsAndNextintKeepsValueAligned) {
  Xcdr2Writer w(true, ExtensibilityKind::Mutable, 64);
  w.write_encapsulation_header();
  // This offset stays valid although NEXTINT is inserted later, because the insertion happens
  // behind it. The final length is 1 + 3 padding + 4 EMHEADER + 4 NEXTINT + 9 value = 21, or 0x15.
  const std::size_t dheader = w.reserve_dheader();
  w.write_u8(0xee);  // 9 bytes: the member starts at 12 after 3 zero bytes
  ASSERT_TRUE(w.write_member(3, false, LengthHint::None, [](Xcdr2Writer& v) {
    v.write_u8(1);
    v.write_u32(2);
    v.write_u8(3);
  }));
  w.finish_dheader(dheader);
  // The inner u32 was aligned before the NEXTINT went in and stays 4-aligned after; the
  // enclosing DHEADER counts the inserted word.
  EXPECT_EQ(hex(w.bytes()),
            "00 0b 00 00 15 00 00 00 ee 00 00 00 03 00 00 40 09 00 00 00 "
            "01 00 00 00 02 00 00 00 03");
}

TEST(Xcdr2Writer, MemberIdLimit) {
  Xcdr2Writer ok(true, ExtensibilityKind::Mutable, 64);
  // The largest id that fits in 28 bits; one more would run into the length code.
  ASSERT_TRUE(ok.write_member(0x0fffffff, false, LengthHint::None, value_of(1)));
  EXPECT_EQ(hex(ok.bytes()), "ff ff ff 0f a0");

  Xcdr2Writer w(true, ExtensibilityKind::Mutable, 64);
  w.write_u8(0xee);  // unaligned: a refused member must not even pad
  bool ran = false;
  auto r = w.write_member(0x10000000, false, LengthHint::None, [&](Xcdr2Writer&) { ran = true; });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "EMHEADER member_id exceeds 28 bits: 0x10000000");
  // The id check comes before the callback on this path as well, which is why ran must still be
  // false at the end.
  auto r2 = w.write_member_with(0xffffffff, false, [&](Xcdr2Writer&) -> DdsResult<void> {
    ran = true;
    return {};
  });
  ASSERT_FALSE(r2);
  EXPECT_EQ(r2.error(), SerializeError::invalid_member_id(0xffffffff));
  EXPECT_FALSE(ran);
  EXPECT_EQ(hex(w.bytes()), "ee");
}

// A failed callback is not rolled back: its bytes and the zero header remain, so the buffer holds
// no complete member after an error.
TEST(Xcdr2Writer, FailingValueIsReturnedUnchanged) {
  Xcdr2Writer w(true, ExtensibilityKind::Mutable, 64);
  auto r = w.write_member(1, false, LengthHint::None, [](Xcdr2Writer& v) -> SerializeResult<void> {
    v.write_u8(9);
    return tl::unexpected(SerializeError::invalid_enum_discriminant(-1));
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), SerializeError::invalid_enum_discriminant(-1));
  EXPECT_EQ(hex(w.bytes()), "00 00 00 00 09");  // placeholder left unpatched
}

TEST(Xcdr2Writer, MemberWithDdsStep) {
  // No hints: a 12-byte sequence-like value gets LC 4, never LC 6 or 7.
  Xcdr2Writer w(true, ExtensibilityKind::Mutable, 64);
  ASSERT_TRUE(w.write_member_with(2, true, [](Xcdr2Writer& v) -> DdsResult<void> {
    v.write_u32(2);
    v.write_u32(5);
    v.write_u32(6);
    return {};
  }));
  // The last header byte c0 combines must_understand (80) with LC 4 (40).
  EXPECT_EQ(hex(w.bytes()), "02 00 00 c0 0c 00 00 00 02 00 00 00 05 00 00 00 06 00 00 00");

  Xcdr2Writer failing(true, ExtensibilityKind::Mutable, 64);
  auto r = failing.write_member_with(
      2, false, [](Xcdr2Writer&) -> DdsResult<void> { return fail_with("no such member"); });
  ASSERT_FALSE(r);
  // The callback's DDS error is wrapped in a serialization error, and its own text is kept after
  // the prefix.
  EXPECT_EQ(r.error().to_string(), "Serialization error: Error: no such member");
}

}  // namespace
}  // namespace zorvane::serialize::cdr
