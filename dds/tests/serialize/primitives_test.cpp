/*
 * Pins the exact bytes that the XCDR writers and the free `write_*` helpers produce, by comparing
 * hex text with literal strings. `body_writer` gives an XCDR2 writer with no encapsulation header,
 * so byte indexes in those tests equal body offsets. The XCDR1 writer starts with four header
 * bytes, which the tests cut off because alignment is counted from after them. An oversized
 * sequence is imitated with reserved address space that can't be read, so that the refusal can be
 * tested without 2^32 real elements.
 */
#include "serialize/cdr/primitives.hpp"

#include <sys/mman.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "serialize/cdr/representation_id.hpp"
#include "serialize/cdr/xcdr1_writer.hpp"
#include "serialize/cdr/xcdr2_writer.hpp"
#include "serialize/cdr_test_util.hpp"

namespace zorvane::serialize::cdr {
namespace {

using test::hex;

// A body writer whose alignment base is index 0, so the bytes are the body itself.
Xcdr2Writer body_writer(bool little_endian) {
  return Xcdr2Writer(little_endian, ExtensibilityKind::Final, 64);
}

TEST(CdrWriter, FixedWidthValuesInBothByteOrders) {
  // Taking the base class by reference sends the calls through the `CdrWriter` interface. The
  // order of the values matters: the u32 falls at offset 4, the i64 at 8, the f32 at 16 and the
  // f64 at 20. Offset 20 is a multiple of 4 but not of 8, so the f64 follows with no padding under
  // XCDR2's limit of 4.
  auto write_all = [](CdrWriter& w) {
    w.write_bool(true);
    w.write_i8(-2);
    w.write_i16(-2);
    w.write_u32(0x01020304);
    w.write_i64(-2);
    w.write_f32(1.0f);
    w.write_f64(-2.0);
  };
  auto le = body_writer(true);
  write_all(le);
  EXPECT_EQ(hex(le.bytes()),
            "01 fe fe ff 04 03 02 01 fe ff ff ff ff ff ff ff 00 00 80 3f "
            "00 00 00 00 00 00 00 c0");
  auto be = body_writer(false);
  write_all(be);
  EXPECT_EQ(hex(be.bytes()),
            "01 fe ff fe 01 02 03 04 ff ff ff ff ff ff ff fe 3f 80 00 00 "
            "c0 00 00 00 00 00 00 00");
}

TEST(CdrWriter, EightByteValuesAlignToEightInXcdr1AndFourInXcdr2) {
  Xcdr1Writer x1(kCdrLe, false, 64);
  x1.write_u8(0xaa);
  // The octet fills body offset 0 and the u64 must start at 8, hence seven zero bytes. The XCDR2
  // writer below starts it at 4, after three.
  x1.write_u64(0x0102030405060708);
  // Offset 8 from the origin at 4.
  EXPECT_EQ(hex(x1.bytes().subspan(4)), "aa 00 00 00 00 00 00 00 08 07 06 05 04 03 02 01");

  Xcdr2Writer x2(true, ExtensibilityKind::Final, 64);
  x2.write_encapsulation_header();
  x2.write_u8(0xaa);
  x2.write_u64(0x0102030405060708);
  EXPECT_EQ(hex(x2.bytes().subspan(4)), "aa 00 00 00 08 07 06 05 04 03 02 01");

  // Alignment requests above the maximum are capped to it.
  x2.write_u8(0xbb);
  // The body is 13 bytes long at this point and is padded to 16; with the four header bytes the
  // size is 20.
  x2.align(8);
  EXPECT_EQ(x2.size(), 20u);
}

TEST(CdrWriter, PatchOverwritesInPlaceInWriterOrder) {
  auto be = body_writer(false);
  be.write_u32(0);
  be.write_u16(0);
  // Patches take a byte index and leave the end where it was, so the size is still 6 afterwards.
  be.patch_u32(0, 0x0a0b0c0d);
  be.patch_u16(4, 0x0102);
  EXPECT_EQ(hex(be.bytes()), "0a 0b 0c 0d 01 02");
}

TEST(WriteString, EncodesLengthWithTerminator) {
  // The length counts the terminator, so "abc" gives 4. An embedded zero byte doesn't end the
  // text: the three-byte row also gives 4. That row needs the explicit size, since a plain literal
  // would stop at the zero.
  struct Case {
    std::string text;
    bool little_endian;
    std::string expected;
  } cases[] = {
      {"", true, "01 00 00 00 00"},
      {"", false, "00 00 00 01 00"},
      {"abc", true, "04 00 00 00 61 62 63 00"},
      {std::string("a\0b", 3), true, "04 00 00 00 61 00 62 00"},
  };
  for (const Case& c : cases) {
    auto w = body_writer(c.little_endian);
    write_string(w, c.text);
    EXPECT_EQ(hex(w.bytes()), c.expected) << "text of " << c.text.size() << " bytes";
  }
}

TEST(WriteString, AlignsFromTheWritersBase) {
  // Five bytes past the base in both writers: three zero bytes before the length.
  Xcdr1Writer x1(kCdrLe, false, 64);
  auto x2 = body_writer(true);
  // The casts give the list one element type. The base is index 4 in the first writer and 0 in the
  // second, so the same body is expected although the absolute positions differ.
  for (CdrWriter* w : {static_cast<CdrWriter*>(&x1), static_cast<CdrWriter*>(&x2)}) {
    for (int i = 0; i < 5; ++i) w->write_u8(0xee);
    write_string(*w, "a");
    EXPECT_EQ(hex(w->bytes().subspan(w->alignment_base())),
              "ee ee ee ee ee 00 00 00 02 00 00 00 61 00");
  }
}

TEST(WriteWstring, WritesUtf16UnitsWithoutTerminator) {
  // The count is in 16-bit units, not characters or bytes: U+1F600 becomes the surrogate pair d83d
  // de00, which with "a" makes 3. Each unit follows the writer's byte order.
  const std::string text = "a\xF0\x9F\x98\x80";  // a, U+1F600
  auto le = body_writer(true);
  write_wstring(le, text);
  EXPECT_EQ(hex(le.bytes()), "03 00 00 00 61 00 3d d8 00 de");
  auto be = body_writer(false);
  write_wstring(be, text);
  EXPECT_EQ(hex(be.bytes()), "00 00 00 03 00 61 d8 3d de 00");
  auto empty = body_writer(true);
  write_wstring(empty, "");
  EXPECT_EQ(hex(empty.bytes()), "00 00 00 00");
}

TEST(WriteSequences, CountsThenElements) {
  auto w = body_writer(true);
  ASSERT_TRUE(write_octet_sequence(w, {}));
  ASSERT_TRUE(write_string_sequence(w, {}));
  EXPECT_EQ(hex(w.bytes()), "00 00 00 00 00 00 00 00");

  auto octets = body_writer(false);
  // The octet forces three padding bytes before the count; the elements then follow it without
  // alignment.
  octets.write_u8(0xee);
  const std::uint8_t bytes[] = {1, 2, 3};
  ASSERT_TRUE(write_octet_sequence(octets, bytes));
  EXPECT_EQ(hex(octets.bytes()), "ee 00 00 00 00 00 00 03 01 02 03");

  // Each string is aligned on its own.
  auto strings = body_writer(true);
  // "ab" with its terminator ends at offset 11, so one zero byte is needed before the next length
  // at 12.
  const std::vector<std::string> names = {"ab", "c"};
  ASSERT_TRUE(write_string_sequence(strings, names));
  EXPECT_EQ(hex(strings.bytes()), "02 00 00 00 03 00 00 00 61 62 00 00 02 00 00 00 63 00");
}

// A range of `count` elements that faults if anything reads it: the length check must come
// before any element is touched.
template <class T>
struct UntouchableRange {
  // If the mapping fails, `elements` stays empty, which is how the test detects it.
  explicit UntouchableRange(std::size_t count) : bytes(count * sizeof(T)) {
    void* p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p != MAP_FAILED) elements = {static_cast<const T*>(p), count};
  }
  ~UntouchableRange() {
    // Gives back the mapping alone. No `T` was ever constructed there, so no destructor may run.
    if (!elements.empty()) munmap(const_cast<T*>(elements.data()), bytes);
  }
  std::size_t bytes;
  std::span<const T> elements;
};

TEST(WriteSequences, CountAboveU32FailsBeforeWriting) {
  // Widened before adding one, because the sum in 32 bits would wrap to 0.
  const std::size_t count = std::size_t{std::numeric_limits<std::uint32_t>::max()} + 1;
  UntouchableRange<std::uint8_t> octets(count);
  UntouchableRange<std::string> strings(count);
  if (octets.elements.empty() || strings.elements.empty()) {
    GTEST_SKIP() << "cannot reserve the address space for 2^32 elements";
  }
  auto w = body_writer(true);
  w.write_u8(0xee);  // an unaligned end: a count written by mistake would pad first
  auto r1 = write_octet_sequence(w, octets.elements);
  auto r2 = write_string_sequence(w, strings.elements);
  ASSERT_FALSE(r1);
  ASSERT_FALSE(r2);
  EXPECT_EQ(r1.error().to_string(), "Serialization error: Sequence length exceeds u32::MAX");
  EXPECT_EQ(r2.error(), r1.error());
  // Neither padding nor a count may be left behind by the two refused calls.
  EXPECT_EQ(hex(w.bytes()), "ee");
}

enum class Representation : std::int16_t { Xcdr = 0, Xml = 1, Xcdr2 = 2 };

TEST(WriteEnumSequence, EachValueAsAlignedWord) {
  auto w = body_writer(true);
  write_enum_sequence(w, std::vector{Representation::Xcdr, Representation::Xcdr2});
  EXPECT_EQ(hex(w.bytes()), "02 00 00 00 00 00 00 00 02 00 00 00");

  auto be = body_writer(false);
  be.write_u8(0xee);
  // Plain integers are accepted as well as enums. The two-byte source value is widened to a
  // four-byte word.
  write_enum_sequence(be, std::array<std::int16_t, 1>{1});
  EXPECT_EQ(hex(be.bytes()), "ee 00 00 00 00 00 00 01 00 00 00 01");
}

TEST(WriteOctetArray, RawBytesWithoutPaddingOrSwapping) {
  const std::array<std::uint8_t, 12> prefix = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // A fixed array has no count, so the twelve octets directly follow the first one in both byte
  // orders.
  for (bool little_endian : {true, false}) {
    auto w = body_writer(little_endian);
    w.write_u8(0xee);
    write_octet_array(w, prefix);
    EXPECT_EQ(hex(w.bytes()), "ee 01 02 03 04 05 06 07 08 09 0a 0b 0c");
  }
}

}  // namespace
}  // namespace zorvane::serialize::cdr
