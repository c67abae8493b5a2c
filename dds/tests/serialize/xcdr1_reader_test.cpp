/*
 * Runs the XCDR1 reader over hand-laid bytes and compares both the values and the position after
 * each read, since a failed read also has a defined position. One golden payload is traced as a
 * single span, then cut into two and three segments, and must give the same text each time.
 * Further tests pin alignment, parameter headers, octet reads and sequence counts. Text reads are
 * compared with those of the Xcdr2Reader, which serves as the reference.
 */
#include "serialize/cdr/xcdr1_reader.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "serialize/cdr/xcdr2_reader.hpp"
#include "serialize/cdr_test_util.hpp"

namespace zorvane::serialize::cdr {
namespace {

using test::Bytes;
using test::error_text;
using test::kShort;
using Segments = std::vector<std::span<const std::uint8_t>>;

// The flag tells the reader whether to swap bytes; needs_swap(true) derives it for little-endian
// input, the order in which a default Bytes is laid out here.
Xcdr1Reader input_of(const Bytes& bytes) { return Xcdr1Reader(bytes.data(), needs_swap(true)); }

// Every kind of read, laid out with XCDR1 alignment from offset 0.
Bytes golden_payload(bool little) {
  // Padding is written by hand, because the reader must find each value by its own alignment. The
  // zero after 0x11, for example, moves the 16-bit value from offset 1 to offset 2.
  Bytes b(little);
  b.u8(0x11).u8(0).u16(0x2233).u32(0x44556677).u64(0x0102030405060708);    // 0..16
  // The length 6 covers "hello" and its NUL. The string ends at 26, and two zeros bring the next
  // count to 28.
  b.u32(6).text("hello").u8(0).zeros(2);                                   // 16..28
  // A wide string's count is in 16-bit units: this surrogate pair counts as 2 but reads back as
  // one character.
  b.u32(2).u16(0xd83d).u16(0xde00);                                        // 28..36
  // Strings in a sequence are aligned one by one: "ab" with its NUL ends at 47, so one zero
  // precedes the next length at 48.
  b.u32(2).u32(3).text("ab").u8(0).u8(0).u32(2).text("c").u8(0).zeros(2);  // 36..56
  b.u32(2).u32(0).u32(2);                                                  // 56..68
  // A short parameter header: 0x4005 is id 5 with bit 14, the must-understand flag, set. The
  // length 4 covers the 32-bit value behind it.
  b.u16(0x4005).u16(4).u32(0xcafe);                                        // 68..76
  // The extended form: 0x3f01 and 8 announce two 32-bit words, the real id (0x12345, or 74565) and
  // the real length 9.
  b.u16(0x3f01).u16(8).u32(0x12345).u32(9);                                // 76..88
  // These 16 bytes are read as a 12-octet array, a 3-octet array and a bool; the final 2 shows
  // that a bool need not be exactly 1.
  b.raw({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 2});           // 88..104
  // The list end is followed by six octets, of which trace() takes five. The one left over lets
  // the next 64-bit read fail by alignment as well as by size.
  b.u16(0x3f02).u16(0).raw({21, 22, 23, 24, 25, 26});                      // 104..114
  return b;
}

// Turns a result into text, so that values and errors can be compared in the same expected string.
// A parameter header becomes form/id/must_understand/length, with the form as its number: 0 for
// the list end, 1 for extended, 2 for short.
template <class T>
std::string show(const SerializeResult<T>& r) {
  if (!r) return r.error().to_string();
  if constexpr (std::is_same_v<T, ParameterHeader>) {
    return fmt::format("{}/{}/{}/{}", static_cast<int>(r->form), r->id, r->must_understand,
                       r->length);
  } else if constexpr (std::is_same_v<T, std::string>) {
    // The debug format adds quotes and escapes, which keeps empty strings and embedded NULs
    // visible in a failed comparison.
    return fmt::format("{:?}", *r);
  } else {
    return fmt::format("{}", *r);
  }
}

// Reads the golden payload's values in order, noting each result and the position after it.
std::string trace(Xcdr1Reader& in) {
  std::string out;
  // The read is evaluated as the argument before this body runs, so in.pos() is the position after
  // it, on failure too.
  auto note = [&](const std::string& value) { out += fmt::format("{}@{} ", value, in.pos()); };
  note(show(in.read_u8()));
  note(show(in.read_u16()));
  note(show(in.read_u32()));
  note(show(in.read_u64()));
  note(show(in.read_string()));
  note(show(in.read_wstring()));
  note(show(in.read_string_sequence()));
  note(show(in.read_i32_sequence()));
  note(show(in.read_parameter_header()));
  note(show(in.read_uint_of_width(4)));
  note(show(in.read_parameter_header()));
  note(show(in.read_octet_array<12>()));
  note(show(in.read_octet_array<3>()));
  note(show(in.read_bool()));
  note(show(in.read_parameter_header()));
  note(show(in.read_octets(5)));
  // From 113 the read aligns to 120, beyond the 114 bytes, and fails there. The position stays at
  // 120, so the array read after it fails at the same place.
  note(show(in.read_u64()));  // past the end
  note(show(in.read_octet_array<4>()));
  return out;
}

TEST(Xcdr1Reader, GoldenPayloadReadsBack) {
  auto bytes = golden_payload(true);
  auto in = input_of(bytes);
  EXPECT_EQ(trace(in),
            "17@1 8755@4 1146447479@8 72623859790382856@16 \"hello\"@26 \"😀\"@36 "
            "[\"ab\", \"c\"]@54 [0, 2]@68 2/5/true/4@72 51966@76 1/74565/false/9@88 "
            "[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]@100 [13, 14, 15]@103 true@104 "
            "0/0/false/0@108 [21, 22, 23, 24, 25]@113 Insufficient data for operation@120 "
            "Insufficient data for operation@120 ");
  // The big-endian payload has the same layout, so values and positions must agree. The
  // little-endian reader is made anew because the first trace has already moved it to the end.
  auto big = golden_payload(false);
  Xcdr1Reader big_in(big.data(), needs_swap(false));
  EXPECT_EQ(trace(big_in), trace(in = input_of(bytes)));
}

// Tries each cut into two segments and each pair of cuts into three, so that boundaries fall
// inside every value, count and header. With i at 0 or n, or j equal to i, some segments are
// empty, and the reader has to step over them.
TEST(Xcdr1Reader, SegmentedInputEqualsTheJoinedInput) {
  for (bool little : {true, false}) {
    auto bytes = golden_payload(little);
    std::span<const std::uint8_t> all(bytes.data());
    Xcdr1Reader joined(all, needs_swap(little));
    const std::string expected = trace(joined);
    const std::size_t n = all.size();
    for (std::size_t i = 0; i <= n; ++i) {
      Segments two{all.first(i), all.subspan(i)};
      Xcdr1Reader in(two, 0, needs_swap(little));
      ASSERT_EQ(trace(in), expected) << "split at " << i;
      for (std::size_t j = i; j <= n; ++j) {
        // With i = 3 and j = 5 the middle segment holds two bytes, so the 32-bit value at 4 begins
        // in it and ends in the third.
        Segments three{all.first(i), all.subspan(i, j - i), all.subspan(j)};
        Xcdr1Reader in3(three, 0, needs_swap(little));
        ASSERT_EQ(trace(in3), expected) << "split at " << i << " and " << j;
      }
    }
  }
}

// The base is a number of bytes to skip across the joined segments, and positions and alignment
// count from the byte after it. If they counted from the segments' start instead, the three prefix
// bytes would shift the padding and the trace would differ.
TEST(Xcdr1Reader, BaseSkipsBytesOfTheFirstSegments) {
  auto bytes = golden_payload(true);
  std::vector<std::uint8_t> prefixed{0xaa, 0xbb, 0xcc};
  prefixed.insert(prefixed.end(), bytes.data().begin(), bytes.data().end());
  Xcdr1Reader joined(bytes.data(), needs_swap(true));
  const std::string expected = trace(joined);
  std::span<const std::uint8_t> all(prefixed);
  // Splits below 3 put the end of the prefix in the second segment, so the skip has to carry over
  // from the first.
  for (std::size_t i = 0; i <= all.size(); ++i) {
    Segments two{all.first(i), all.subspan(i)};
    Xcdr1Reader in(two, 3, needs_swap(true));
    EXPECT_EQ(in.available(), bytes.size());
    ASSERT_EQ(trace(in), expected) << "split at " << i;
  }
  // A base beyond the end leaves 0 bytes available; the subtraction must not wrap round.
  Segments one{all};
  EXPECT_EQ(Xcdr1Reader(one, all.size() + 5, false).available(), 0u);
}

TEST(Xcdr1Reader, CopyAcrossSegments) {
  std::vector<std::uint8_t> a{0, 1, 2}, b{}, c{3, 4, 5, 6}, d{7};
  // Base 1 drops the first of the eight bytes, and the empty segment b contributes nothing, so
  // offset 0 is the value 1 and seven bytes remain.
  Segments segments{a, b, c, d};
  Xcdr1Reader in(segments, 1, false);
  ASSERT_EQ(in.available(), 7u);
  EXPECT_EQ(in.copy_to_vec(0, 7), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(in.copy_to_vec(5, 2), (std::vector<std::uint8_t>{6, 7}));
  // Backwards after a later copy: the remembered segment must not be trusted.
  EXPECT_EQ(in.copy_to_vec(1, 3), (std::vector<std::uint8_t>{2, 3, 4}));
  // Copies stop where the segments end.
  EXPECT_EQ(in.copy_to_vec(5, 10), (std::vector<std::uint8_t>{6, 7}));
  // A start beyond the end gives an empty copy.
  EXPECT_EQ(in.copy_to_vec(9, 1).size(), 0u);
}

TEST(Xcdr1Reader, AlignmentIsFromTheFirstByteWithEightByteValuesAlignedTo8) {
  Bytes bytes;
  // After the 32-bit value the position is 4; the 64-bit value must be taken from 8, so the four
  // zeros are padding and not part of it.
  bytes.u32(1).zeros(4).u64(2).u8(3);
  auto in = input_of(bytes);
  ASSERT_TRUE(in.read_u32());
  EXPECT_EQ(*in.read_u64(), 2u);
  EXPECT_EQ(in.pos(), 16u);
  ASSERT_TRUE(in.read_u8());
  EXPECT_EQ(error_text(in.read_u16()), kShort);
  EXPECT_EQ(in.pos(), 18u);  // the aligned position is kept
  // The input has 17 bytes, so this starts exactly at the end; the 64-bit read still aligns to 24
  // before it fails.
  in.set_pos(17);
  EXPECT_EQ(error_text(in.read_u64()), kShort);
  EXPECT_EQ(in.pos(), 24u);

  Bytes widths;
  widths.raw({1, 2, 3, 4, 5, 6, 7, 8});
  // Width 5 stands for the widths other than 1, 2 and 4: like 8, it reads eight bytes.
  for (std::size_t width : {1, 2, 4, 8, 5}) {
    auto w = input_of(widths);
    auto value = w.read_uint_of_width(width);
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, width == 1   ? 0x01u
                      : width == 2 ? 0x0201u
                      : width == 4 ? 0x04030201u
                                   : 0x0807060504030201u);
  }
}

// Pins how the first 16-bit word is taken apart: the low 14 bits are the id, bit 14 is
// must-understand and bit 15 is ignored. 0x3f01 switches to the extended form and 0x3f02 ends the
// list. The list end comes back as all zeros whatever its flags and length say, and the extended
// form ignores its 16-bit length.
TEST(Xcdr1Reader, ParameterHeaders) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::string result;  // form/id/must_understand/length, or the error text
    std::size_t pos_after;
  } cases[] = {
      {"short", Bytes().u16(0x0005).u16(8), "2/5/false/8", 4},
      {"must understand", Bytes().u16(0x4005).u16(8), "2/5/true/8", 4},
      {"bit 15 cleared", Bytes().u16(0x8005).u16(0), "2/5/false/0", 4},
      {"largest short id", Bytes().u16(0x3f00).u16(0xffff), "2/16128/false/65535", 4},
      {"list end", Bytes().u16(0x3f02).u16(0), "0/0/false/0", 4},
      {"list end, length ignored", Bytes().u16(0x3f02).u16(12), "0/0/false/0", 4},
      {"list end, bit 15", Bytes().u16(0xbf02).u16(0), "0/0/false/0", 4},
      {"list end, bit 14", Bytes().u16(0x7f02).u16(0), "0/0/false/0", 4},
      {"extended", Bytes().u16(0x7f01).u16(8).u32(0xfffffff).u32(70000), "1/268435455/true/70000",
       12},
      {"extended, length ignored", Bytes().u16(0x3f01).u16(0).u32(1).u32(2), "1/1/false/2", 12},
      {"extended, 8 bytes", Bytes().u16(0x3f01).u16(8).u32(1), kShort, 4},
      {"three bytes", Bytes().u16(0x0005).u8(0), kShort, 0},
  };
  for (auto& c : cases) {
    auto in = input_of(c.bytes);
    EXPECT_EQ(show(in.read_parameter_header()), c.result) << c.name;
    // A truncated extended header stops at 4, after its short part was consumed, while a short
    // header that is itself incomplete leaves the position at 0.
    EXPECT_EQ(in.pos(), c.pos_after) << c.name;
  }

  // The header aligns from 1 to 4, where only one of the five bytes is left; the aligned position
  // is kept.
  Bytes unaligned;
  unaligned.u8(1).zeros(4);
  auto in = input_of(unaligned);
  ASSERT_TRUE(in.read_u8());
  EXPECT_EQ(error_text(in.read_parameter_header()), kShort);
  EXPECT_EQ(in.pos(), 4u);
}

TEST(Xcdr1Reader, Octets) {
  Bytes bytes;
  bytes.raw({1, 2, 3});
  auto in = input_of(bytes);
  in.set_pos(10);
  // Zero needs no check, even past the end.
  EXPECT_TRUE(in.read_octets(0));
  in.set_pos(1);
  // Octets need no alignment, so a failed read leaves the position untouched and the two-octet
  // read below still succeeds from 1.
  EXPECT_EQ(error_text(in.read_octets(3)), kShort);
  EXPECT_EQ(in.pos(), 1u);
  // From position 1 an end computed as pos + SIZE_MAX would wrap to 0 and look valid, so this case
  // needs a check that cannot overflow.
  EXPECT_EQ(error_text(in.read_octets(SIZE_MAX)), kShort);
  EXPECT_EQ(*in.read_octets(2), (std::vector<std::uint8_t>{2, 3}));
  EXPECT_EQ(error_text(in.read_octet_array<3>()), kShort);
}

// Elements must be 0, 1 or 2 and are judged one at a time as they are read. With the huge count
// both elements present are consumed before the data runs out at 12, where the Xcdr2Reader would
// stop at 4.
TEST(Xcdr1Reader, RepresentationIdsAreReadWithoutAnUpFrontGuard) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::string result;
    std::size_t pos_after;
  } cases[] = {
      {"ids", Bytes().u32(3).u32(2).u32(1).u32(0), "[2, 1, 0]", 16},
      // The element is judged before the count could be: no guard on the count.
      {"bad value first", Bytes().u32(100).u32(7), "Invalid enum discriminant: 7", 8},
      {"-1", Bytes().u32(1).u32(0xffffffff), "Invalid enum discriminant: -1", 8},
      {"huge count", Bytes().u32(0xffffffff).u32(0).u32(1), kShort, 12},
  };
  for (auto& c : cases) {
    auto in = input_of(c.bytes);
    EXPECT_EQ(show(in.read_i32_sequence()), c.result) << c.name;
    EXPECT_EQ(in.pos(), c.pos_after) << c.name;
  }
}

// The text reads are the Xcdr2Reader's: same results and positions on the same bytes, also when
// the input is split.
TEST(Xcdr1Reader, TextReadsMatchTheReader) {
  using namespace std::string_literals;
  // Covers zero lengths, missing and inner NULs, overlong and surrogate UTF-8, lone and paired
  // UTF-16 surrogates, counts larger than the data, and a length field that is itself cut short.
  const std::vector<Bytes> inputs = {
      Bytes().u32(0),
      Bytes().u32(1).u8(0),
      Bytes().u32(1).text("x"),
      Bytes().u32(2).text("ab"),
      Bytes().u32(4).text("a\0b"s).u8(0),
      Bytes().u32(3).text("a\0\0"s),
      Bytes().u32(2).text("\xc0\x80"),
      Bytes().u32(4).text("\xed\xa0\x80").u8(0),
      Bytes().u32(5).text("abc"),
      Bytes().u32(0xffffffff).text("abcdefgh"),
      Bytes().u32(2).u16(0xd83d).u16(0xde00),
      Bytes().u32(1).u16(0xdc00),
      Bytes().u32(2).u32(2).text("a").u8(0).zeros(2).u32(1).u8(0),
      Bytes().u32(3).u32(1).u8(0).zeros(3).u32(1),
      Bytes().u32(0xffffffff).u32(1).u8(0).zeros(3).u32(1).u8(0),
      Bytes().u32(2).u32(1).u8(0).zeros(3).u32(1).u8(0xff),
      Bytes().raw({1, 0}),
  };
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    std::span<const std::uint8_t> all(inputs[k].data());
    // Each input goes through all three reads, not only the one it was shaped for, which adds many
    // malformed combinations cheaply.
    for (int op = 0; op < 3; ++op) {
      // The last argument turns the XCDR2 alignment rules off, matching the reader under test.
      Xcdr2Reader reader(all, 0, needs_swap(true), false);
      auto run_reader = [&]() {
        switch (op) {
          case 0:
            return show(reader.read_string());
          case 1:
            return show(reader.read_wstring());
          default:
            return show(reader.read_string_sequence());
        }
      };
      std::string expected = run_reader();
      expected += fmt::format("@{}", reader.pos());
      for (std::size_t split = 0; split <= all.size(); ++split) {
        Segments segments{all.first(split), all.subspan(split)};
        Xcdr1Reader in(segments, 0, needs_swap(true));
        std::string got;
        switch (op) {
          case 0:
            got = show(in.read_string());
            break;
          case 1:
            got = show(in.read_wstring());
            break;
          default:
            got = show(in.read_string_sequence());
            break;
        }
        // Appending the position means that errors, too, must leave both readers at the same
        // place.
        EXPECT_EQ(got + fmt::format("@{}", in.pos()), expected)
            << "input " << k << " op " << op << " split " << split;
      }
    }
  }
}

TEST(Xcdr1Reader, PayloadBody) {
  Bytes body(false);
  body.u16(0x0102);
  // The second argument is the payload's byte order, false for big-endian, and not a swap flag as
  // in the constructor.
  auto in = Xcdr1Reader::for_payload_body(body.data(), false);
  EXPECT_EQ(*in.read_u16(), 0x0102);
  EXPECT_FALSE(in.segmented());
}

}  // namespace
}  // namespace zorvane::serialize::cdr
