/*
 * Tests the reader that handles XCDR2 and, with a flag, XCDR1 alignment, checking the result and
 * the position after each read. A position counts from the start of the given bytes, while
 * alignment also takes in the origin, the number of bytes that came before them. The groups go
 * from primitives through text, sequences and optionals to the headers that delimit objects and
 * members. For delimited objects the calls have a fixed order: read the DHEADER, check for each
 * member before reading it, then finish the object.
 */
#include "serialize/cdr/xcdr2_reader.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "serialize/cdr_test_util.hpp"

namespace zorvane::serialize::cdr {
namespace {

using test::Bytes;
using test::error_text;
using test::kShort;

// Expects little-endian bytes. By default nothing precedes them and 8-byte values align to 4, as
// in XCDR2.
Xcdr2Reader reader_of(const Bytes& bytes, std::size_t origin = 0, bool xcdr2 = true) {
  return Xcdr2Reader(bytes.data(), origin, needs_swap(true), xcdr2);
}

// What gets aligned is origin + pos. With origin 4 in XCDR1, position 5 counts as 9, which rounds
// up to 16, so the value is read at 12. In XCDR2 the limit is 4, and an 8-byte value may start at
// 4 with origin 0.
TEST(Xcdr2Reader, EightByteAlignmentByEditionAndOrigin) {
  struct Case {
    std::size_t origin;
    bool xcdr2;
    std::size_t start;  // pos before the read
    std::size_t at;     // where the value is read
  } cases[] = {
      {0, false, 4, 8}, {0, true, 4, 4}, {4, false, 4, 4}, {4, true, 4, 4},
      {0, false, 1, 8}, {0, true, 1, 4}, {4, false, 1, 4}, {4, false, 5, 12},
  };
  for (const auto& c : cases) {
    Bytes bytes;
    // The zeros behind the value make a read at a later, wrong offset return a wrong number
    // instead of running out of data.
    bytes.zeros(c.at).u64(0x0102030405060708).zeros(8);
    auto reader = reader_of(bytes, c.origin, c.xcdr2);
    reader.set_pos(c.start);
    auto value = reader.read_u64();
    ASSERT_TRUE(value) << error_text(value);
    EXPECT_EQ(*value, 0x0102030405060708u) << c.origin << " " << c.xcdr2 << " " << c.start;
    EXPECT_EQ(reader.pos(), c.at + 8);
  }
}

// The same two members need seven bytes of padding in XCDR1 but three in XCDR2.
TEST(Xcdr2Reader, OctetThenInt64ByEdition) {
  Bytes bytes;
  bytes.u8(9).zeros(7).u64(42);
  auto xcdr1 = reader_of(bytes, 0, false);
  ASSERT_TRUE(xcdr1.read_u8());
  EXPECT_EQ(*xcdr1.read_i64(), 42);
  EXPECT_EQ(xcdr1.pos(), 16u);

  Bytes xcdr2_bytes;
  xcdr2_bytes.u8(9).zeros(3).u64(42);
  auto xcdr2 = reader_of(xcdr2_bytes, 0, true);
  ASSERT_TRUE(xcdr2.read_u8());
  EXPECT_EQ(*xcdr2.read_i64(), 42);
  EXPECT_EQ(xcdr2.pos(), 12u);
}

// A primitive read aligns first and checks the size second, so a failure leaves the position
// moved: from 1 to 4 here, with two of the four bytes needed.
TEST(Xcdr2Reader, FailedPrimitiveKeepsTheAlignedPosition) {
  Bytes bytes;
  bytes.zeros(6);
  auto reader = reader_of(bytes);
  reader.set_pos(1);
  EXPECT_EQ(error_text(reader.read_u32()), kShort);
  EXPECT_EQ(reader.pos(), 4u);
  // Aligned past the end: the position is kept there too, and nothing remains.
  reader.set_pos(5);
  EXPECT_EQ(error_text(reader.read_u64()), kShort);
  EXPECT_EQ(reader.pos(), 8u);
  // The position 8 is beyond the six bytes, so remaining() must stop at 0 and not wrap.
  EXPECT_EQ(reader.remaining(), 0u);
  EXPECT_EQ(error_text(reader.read_u8()), kShort);
}

TEST(Xcdr2Reader, PrimitivesInBothByteOrders) {
  for (bool little : {true, false}) {
    // The values lie at 0, 1, 2, 4, 8, 16 and 24. The last two are 8-byte values read with XCDR1
    // alignment, hence the filler after the float at 8.
    Bytes bytes(little);
    bytes.u8(0x02)
        .u8(0xff)
        .u16(0xfffe)
        .u32(0x80000000)
        .u32(0x3fc00000)
        .zeros(4)  // 1.5f, padding to 16
        .u64(0xfffffffffffffffe)
        .u64(0x4004000000000000);  // 2.5
    Xcdr2Reader reader(bytes.data(), 0, needs_swap(little), false);
    EXPECT_EQ(*reader.read_bool(), true);  // any non-zero byte
    EXPECT_EQ(*reader.read_i8(), -1);
    EXPECT_EQ(*reader.read_i16(), -2);
    EXPECT_EQ(*reader.read_i32(), INT32_MIN);
    EXPECT_EQ(*reader.read_f32(), 1.5f);
    EXPECT_EQ(*reader.read_i64(), -2);
    EXPECT_EQ(*reader.read_f64(), 2.5);
    EXPECT_EQ(reader.remaining(), 0u);
  }
}

TEST(Xcdr2Reader, UintOfWidth) {
  struct Case {
    std::size_t width;
    std::size_t pos_after;
    std::uint64_t value;
  } cases[] = {
      {1, 1, 0x01},
      {2, 2, 0x0201},
      {4, 4, 0x04030201},
      {8, 8, 0x0807060504030201},
      {3, 8, 0x0807060504030201},  // any other width reads 8 bytes
  };
  Bytes bytes;
  bytes.raw({1, 2, 3, 4, 5, 6, 7, 8});
  for (const auto& c : cases) {
    auto reader = reader_of(bytes);
    EXPECT_EQ(*reader.read_uint_of_width(c.width), c.value) << c.width;
    EXPECT_EQ(reader.pos(), c.pos_after);
  }
}

// One input for a string or wide string read. For a failing case, result holds the expected error
// text, and pos_after is checked in both cases.
struct TextCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  std::string result;  // the text, or the error's display text
  bool ok;
  std::size_t pos_after;
};

void check_text_cases(const std::vector<TextCase>& cases, bool wide) {
  for (const auto& c : cases) {
    Xcdr2Reader reader(c.bytes, 0, needs_swap(true), true);
    auto text = wide ? reader.read_wstring() : reader.read_string();
    if (c.ok) {
      // In a helper function this ends only the helper, so the cases after a failing one are
      // skipped.
      ASSERT_TRUE(text) << c.name << ": " << error_text(text);
      EXPECT_EQ(*text, c.result) << c.name;
    } else {
      EXPECT_EQ(error_text(text), c.result) << c.name;
    }
    // Checked after failures too: a length exceeding the data leaves the position behind the
    // length, while invalid text has been consumed in full.
    EXPECT_EQ(reader.pos(), c.pos_after) << c.name;
  }
}

// The length counts bytes, including a terminator if there is one. The terminator is optional and
// just one trailing NUL is dropped, so "a" with two NULs keeps one. The invalid UTF-8 case is a
// complete two-byte character followed by a three-byte one that is cut off.
TEST(Xcdr2Reader, Strings) {
  using namespace std::string_literals;
  check_text_cases(
      {
          {"length 0", Bytes().u32(0).data(), "", true, 4},
          {"length 1 NUL", Bytes().u32(1).u8(0).data(), "", true, 5},
          {"no terminator", Bytes().u32(2).text("ab").data(), "ab", true, 6},
          {"terminated", Bytes().u32(3).text("ab").u8(0).data(), "ab", true, 7},
          {"one char", Bytes().u32(1).text("x").data(), "x", true, 5},
          {"inner NUL stays", Bytes().u32(4).text("a\0b"s).u8(0).data(), "a\0b"s, true, 8},
          {"only one NUL dropped", Bytes().u32(3).text("a"s).zeros(2).data(), "a\0"s, true, 7},
          {"UTF-8", Bytes().u32(4).text("\xc3\xa9\xe2\x82").data(), "Invalid UTF-8 string in data",
           false, 8},
          {"valid UTF-8", Bytes().u32(3).text("\xc3\xa9").u8(0).data(), "\xc3\xa9", true, 7},
          {"short", Bytes().u32(4).text("abc").data(), kShort, false, 4},
          {"huge", Bytes().u32(0xffffffff).text("abc").data(), kShort, false, 4},
          {"no length", Bytes().raw({1, 0}).data(), kShort, false, 0},
      },
      false);
}

// The length counts 16-bit units: 2 units take 4 bytes and end at 8. There is no terminator, so a
// NUL unit stays in the text. The result is UTF-8, which is why surrogates must come as a high and
// low pair.
TEST(Xcdr2Reader, WideStrings) {
  check_text_cases(
      {
          {"empty", Bytes().u32(0).data(), "", true, 4},
          {"BMP", Bytes().u32(2).u16('h').u16(0xe9).data(), "h\xc3\xa9", true, 8},
          {"pair", Bytes().u32(2).u16(0xd83d).u16(0xde00).data(), "\xf0\x9f\x98\x80", true, 8},
          {"NUL is a unit", Bytes().u32(1).u16(0).data(), std::string(1, '\0'), true, 6},
          {"lone high", Bytes().u32(1).u16(0xd83d).data(), "Invalid wide character in data", false,
           6},
          {"lone low", Bytes().u32(2).u16(0xde00).u16('a').data(), "Invalid wide character in data",
           false, 8},
          {"high then BMP", Bytes().u32(2).u16(0xd83d).u16('a').data(),
           "Invalid wide character in data", false, 8},
          {"short", Bytes().u32(2).u16('a').u8(0).data(), kShort, false, 4},
          {"huge", Bytes().u32(0xffffffff).u16('a').data(), kShort, false, 4},
      },
      true);

  // Swapping applies to each unit on its own; the order of the two surrogates is the same in both
  // byte orders.
  Bytes big(false);
  big.u32(2).u16(0xd83d).u16(0xde00);
  Xcdr2Reader reader(big.data(), 0, needs_swap(false), true);
  EXPECT_EQ(*reader.read_wstring(), "\xf0\x9f\x98\x80");
}

TEST(Xcdr2Reader, OctetSequence) {
  // The reader is local to the lambda, so its final position is handed out through pos.
  auto read = [](const Bytes& bytes, std::size_t& pos) {
    auto reader = reader_of(bytes);
    auto result = reader.read_octet_sequence();
    pos = reader.pos();
    return result;
  };
  std::size_t pos = 0;
  auto empty = read(Bytes().u32(0), pos);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  // The fourth octet is beyond the count and must be left unread, so the position ends at 7.
  auto three = read(Bytes().u32(3).raw({7, 8, 9, 10}), pos);
  EXPECT_EQ(*three, (std::vector<std::uint8_t>{7, 8, 9}));
  EXPECT_EQ(pos, 7u);
  // A count larger than the remaining data fails before any octet is taken, leaving the position
  // just after the count.
  EXPECT_EQ(error_text(read(Bytes().u32(4).raw({7, 8, 9}), pos)), kShort);
  EXPECT_EQ(pos, 4u);
  EXPECT_EQ(error_text(read(Bytes().u32(0xffffffff).raw({7}), pos)), kShort);
}

TEST(Xcdr2Reader, StringSequence) {
  auto reader_for = [](const Bytes& b) { return reader_of(b); };
  Bytes good;
  // The second string has length 0 and the third holds only a NUL; both read as empty. Two zeros
  // align the second length after "a" and its NUL.
  good.u32(3).u32(2).text("a").u8(0).zeros(2).u32(0).u32(1).u8(0);
  auto reader = reader_for(good);
  auto strings = reader.read_string_sequence();
  ASSERT_TRUE(strings) << error_text(strings);
  EXPECT_EQ(*strings, (std::vector<std::string>{"a", "", ""}));
  EXPECT_EQ(reader.pos(), good.size());

  // 3 strings need at least 12 bytes; with 8 nothing is read (pos stays after the count).
  Bytes short_guard;
  short_guard.u32(3).u32(1).u8(0).zeros(3);
  reader = reader_for(short_guard);
  EXPECT_EQ(error_text(reader.read_string_sequence()), kShort);
  EXPECT_EQ(reader.pos(), 4u);

  Bytes huge;
  huge.u32(0xffffffff).u32(1).u8(0).zeros(3);
  reader = reader_for(huge);
  EXPECT_EQ(error_text(reader.read_string_sequence()), kShort);
  EXPECT_EQ(reader.pos(), 4u);

  // The first failing string's error is the sequence's error.
  Bytes bad;
  // Nine bytes follow the count and two strings need at least eight, so the guard passes and the
  // error comes from decoding the second string.
  bad.u32(2).u32(1).u8(0).zeros(3).u32(1).u8(0xff);
  reader = reader_for(bad);
  EXPECT_EQ(error_text(reader.read_string_sequence()), "Invalid UTF-8 string in data");
}

// Accepts the ids 0, 1 and 2 and rejects others, with the value shown as a signed number. A
// rejected element has already been consumed: the 3 in second place leaves the position at 12.
TEST(Xcdr2Reader, RepresentationIdSequence) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::string error;  // "ok" for success
    std::vector<std::int32_t> ids;
    std::size_t pos_after;
  } cases[] = {
      {"empty", Bytes().u32(0), "ok", {}, 4},
      {"all ids", Bytes().u32(3).u32(0).u32(1).u32(2), "ok", {0, 1, 2}, 16},
      {"3", Bytes().u32(2).u32(2).u32(3), "Invalid enum discriminant: 3", {}, 12},
      {"-1", Bytes().u32(1).u32(0xffffffff), "Invalid enum discriminant: -1", {}, 8},
      // The guard is one byte per element, checked before anything is read.
      {"guard", Bytes().u32(5).u32(1), kShort, {}, 4},
      {"huge", Bytes().u32(0xffffffff).u32(1), kShort, {}, 4},
      // Passes the guard (2 <= 5), then the second element is short.
      {"short element", Bytes().u32(2).u32(1).u8(0), kShort, {}, 8},
  };
  for (const auto& c : cases) {
    auto reader = reader_of(c.bytes);
    auto ids = reader.read_i32_sequence();
    EXPECT_EQ(error_text(ids), c.error) << c.name;
    // On failure there is no value to look at, only the error text and the position.
    if (ids) {
      EXPECT_EQ(*ids, c.ids) << c.name;
    }
    EXPECT_EQ(reader.pos(), c.pos_after) << c.name;
  }
}

// The result has two layers: the outer one says whether reading worked, the inner one whether the
// value was present. Tests that unwrap a value therefore go through both.
TEST(Xcdr2Reader, OptionalPresenceByte) {
  auto read_u32 = [](Xcdr2Reader& r) { return r.read_u32(); };
  Bytes absent;
  // A zero byte is the whole encoding of an absent value, so one byte is enough and the callback
  // has nothing to read.
  absent.u8(0);
  auto reader = reader_of(absent);
  auto value = reader.read_optional(read_u32);
  ASSERT_TRUE(value);
  EXPECT_FALSE(value->has_value());
  EXPECT_EQ(reader.pos(), 1u);

  // Any non-zero presence byte means present; the value aligns after it.
  Bytes present;
  present.u8(2).zeros(3).u32(77);
  reader = reader_of(present);
  value = reader.read_optional(read_u32);
  ASSERT_TRUE(value) << error_text(value);
  EXPECT_EQ(value->value(), 77u);

  Bytes none;
  reader = reader_of(none);
  EXPECT_EQ(error_text(reader.read_optional(read_u32)), kShort);

  Bytes present_short;
  // The presence byte is valid, but the value aligned at 4 has only two of its four bytes; the
  // callback's error becomes the result.
  present_short.u8(1).zeros(3).u16(1);
  reader = reader_of(present_short);
  EXPECT_EQ(error_text(reader.read_optional(read_u32)), kShort);

  Bytes array;
  // Octet arrays have no alignment, so the 16 octets follow the presence byte directly.
  array.u8(1).raw({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  reader = reader_of(array);
  auto hash = reader.read_optional([](Xcdr2Reader& r) { return r.read_octet_array<16>(); });
  ASSERT_TRUE(hash);
  EXPECT_EQ((**hash)[15], 16);
}

TEST(Xcdr2Reader, OctetArrays) {
  Bytes bytes;
  bytes.raw({9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  auto reader = reader_of(bytes);
  // This puts the position at 1, so an array read that aligned would start at the wrong octet.
  ASSERT_TRUE(reader.read_u8());
  // No alignment: the array starts at 1.
  auto key = reader.read_octet_array<3>();
  EXPECT_EQ(*key, (std::array<std::uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ((*reader.read_octet_array<4>())[0], 4);
  EXPECT_EQ(reader.pos(), 8u);
  // 9 bytes remain: a 12-byte prefix fails after taking them.
  EXPECT_EQ(error_text(reader.read_octet_array<12>()), kShort);
  EXPECT_EQ(reader.pos(), bytes.size());

  // Going back to 1 leaves exactly 16 octets, which is enough for the full array.
  reader.set_pos(1);
  EXPECT_EQ((*reader.read_octet_array<16>())[15], 16);
}

// Shares a two-member object and the sequence of calls that reads it. The tests vary the announced
// size, the members really present and the bytes behind them independently of each other, to make
// the header disagree with the data.
class DHeaderTest : public ::testing::Test {
 protected:
  // An object of two 32-bit members `a` and `b` behind a DHEADER of `size`, then `tail` bytes.
  static Bytes object(std::uint32_t size, std::size_t members, std::size_t tail) {
    // The size is written as given and not derived from members, which is what allows mismatched
    // objects. The members get the values 10, 11 and so on.
    Bytes bytes;
    bytes.u32(size);
    for (std::size_t i = 0; i < members; ++i) bytes.u32(static_cast<std::uint32_t>(10 + i));
    return bytes.zeros(tail);
  }

  // Reads the object; answers the error text or "ok" and leaves `reader_` after it.
  std::string read_object(const Bytes& bytes) {
    // A new reader for each call, so one test can read several objects. The bytes are often a
    // temporary that ends with the calling statement; afterwards the tests ask reader_ only for
    // its position.
    reader_.emplace(bytes.data(), 4, needs_swap(true), true);
    auto header = reader_->read_dheader();
    if (!header) return error_text(header);
    for (const char* name : {"a", "b"}) {
      // Has to come before the read: once the DHEADER's bytes are used up, the bytes that follow
      // belong to something else, though a plain read would accept them.
      auto present = reader_->check_member_present(*header, name);
      if (!present) return error_text(present);
      auto value = reader_->read_u32();
      if (!value) return error_text(value);
    }
    // Compares what was read with the announced size and moves past any members that were not
    // read.
    return error_text(reader_->finish_dheader(*header));
  }

  std::optional<Xcdr2Reader> reader_;
};

TEST_F(DHeaderTest, ExactAndTrailingBytes) {
  EXPECT_EQ(read_object(object(8, 2, 0)), "ok");
  EXPECT_EQ(reader_->pos(), 12u);
  // Members unknown to this version are skipped, and only the DHEADER's bytes.
  EXPECT_EQ(read_object(object(12, 3, 4)), "ok");
  EXPECT_EQ(reader_->pos(), 16u);
}

TEST_F(DHeaderTest, MissingFieldAndSizeMismatchTexts) {
  // Eight bytes do follow the header, but a size of 0 means that none of them belong to the
  // object, so `a` is missing.
  EXPECT_EQ(read_object(object(0, 0, 8)),
            "Deserialization error: Missing field `a`: DHEADER (0 bytes) exhausted");
  EXPECT_EQ(read_object(object(4, 2, 0)),
            "Deserialization error: Missing field `b`: DHEADER (4 bytes) exhausted");
  // The last member starts inside the object but overruns it.
  EXPECT_EQ(read_object(object(6, 2, 0)),
            "Deserialization error: Object size mismatch: read 8 bytes but DHEADER indicates 6 "
            "bytes");
}

TEST_F(DHeaderTest, DHeaderFourBytesTooSmall) {
  // One 8-byte member behind a DHEADER of 4: read S + 4 bytes, S indicated.
  Bytes bytes;
  // The member is 8 bytes wide and starts inside the object, so the presence check cannot catch
  // the short size and only finish_dheader does.
  bytes.u32(4).u64(1);
  Xcdr2Reader reader(bytes.data(), 4, needs_swap(true), true);
  auto header = reader.read_dheader();
  ASSERT_TRUE(header);
  ASSERT_TRUE(reader.check_member_present(*header, "value"));
  ASSERT_TRUE(reader.read_u64());
  EXPECT_EQ(error_text(reader.finish_dheader(*header)),
            "Deserialization error: Object size mismatch: read 8 bytes but DHEADER indicates 4 "
            "bytes");
}

TEST_F(DHeaderTest, EndBeyondTheDataIsInsufficientAndKeepsThePosition) {
  // The object would end at 4 + 12 = 16 but the data ends at 15. Both members are read first, and
  // the shortage shows up when the object is finished, leaving the position at 12.
  EXPECT_EQ(read_object(object(12, 2, 3)), kShort);
  EXPECT_EQ(reader_->pos(), 12u);
  // The largest size takes the same path, so computing the object's end must not overflow.
  EXPECT_EQ(read_object(object(0xffffffff, 2, 0)), kShort);
  EXPECT_EQ(reader_->pos(), 12u);
}

TEST(Xcdr2Reader, DHeaderAlignsAndReportsTheObjectStart) {
  Bytes bytes;
  // The header aligns from 1 to 4 and takes four bytes, so the object starts at 8 even though it
  // is empty.
  bytes.u8(1).zeros(3).u32(0);
  auto reader = reader_of(bytes);
  ASSERT_TRUE(reader.read_u8());
  auto header = reader.read_dheader();
  ASSERT_TRUE(header);
  EXPECT_EQ(header->size, 0u);
  EXPECT_EQ(header->start, 8u);
}

TEST(Xcdr2Reader, EmHeaderMovesPastItsHeader) {
  Bytes bytes;
  // The low 28 bits of an EMHEADER are the member id and bits 28 to 30 the length code. Code 4
  // puts the size in an extra word, here 2, so the first header spans 4 to 12. Code 2 by itself
  // means 4 bytes, so the second spans 16 to 20; its top bit does not leak into the id.
  bytes.u8(1)
      .zeros(3)
      .u32((4u << 28) | 5)
      .u32(2)
      .u16(0xbeef)
      .zeros(2)
      .u32(0x80000000u | (2u << 28) | 3);
  auto reader = reader_of(bytes);
  ASSERT_TRUE(reader.read_u8());
  auto first = reader.read_emheader();
  ASSERT_TRUE(first) << error_text(first);
  EXPECT_EQ(first->member_id, 5u);
  EXPECT_EQ(first->member_size, 2u);
  EXPECT_EQ(reader.pos(), 12u);
  EXPECT_EQ(*reader.read_u16(), 0xbeef);
  auto second = reader.read_emheader();  // aligned from 14 to 16
  ASSERT_TRUE(second) << error_text(second);
  EXPECT_EQ(second->member_id, 3u);
  EXPECT_EQ(second->member_size, 4u);
  EXPECT_EQ(reader.pos(), 20u);

  // Failure keeps the aligned position.
  Bytes short_bytes;
  // Six bytes leave only two at the aligned position 4, too few for the header word.
  short_bytes.u8(1).zeros(5);
  reader = reader_of(short_bytes);
  ASSERT_TRUE(reader.read_u8());
  EXPECT_EQ(error_text(reader.read_emheader()), kShort);
  EXPECT_EQ(reader.pos(), 4u);
}

TEST(Xcdr2Reader, PayloadBodyCountsAlignmentFromTheHeader) {
  // The body after a CDR2_LE header: a u8 at 0, a u64 aligned 4 from the header's start.
  Bytes body;
  body.u8(1).zeros(3).u64(5);
  auto reader = Xcdr2Reader::for_payload_body(body.data(), true);
  // The 4-byte encapsulation header counts as preceding bytes. Body offset 4 is therefore 8 from
  // the header's start, and the 64-bit value is read there after three bytes of padding.
  EXPECT_EQ(reader.origin(), 4u);
  EXPECT_TRUE(reader.xcdr2());
  ASSERT_TRUE(reader.read_u8());
  EXPECT_EQ(*reader.read_u64(), 5u);
  EXPECT_EQ(reader.pos(), 12u);
}

}  // namespace
}  // namespace zorvane::serialize::cdr
