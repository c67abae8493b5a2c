/*
 * Pins the byte form of type identifiers in both directions: known identifiers must serialize to
 * fixed bytes, and those bytes must read back as equal identifiers. Reading returns the identifier
 * together with the number of bytes it used, or an error whose exact text is checked. Fixed bytes
 * matter because a round trip alone would miss a layout change made to the writer and the reader
 * together. The remaining tests cover the nesting limit, the equivalence kind derived from nested
 * identifiers, and the printed form of a hash.
 */
#include "xtypes/type_identifier.hpp"

#include <gtest/gtest.h>

#include "xtypes/type_test_util.hpp"

namespace zorvane::xtypes {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = TypeIdentifier::Kind;
using test::counting_hash;

Bytes compact(const TypeIdentifier& id) {
  Bytes out;
  id.serialize(out);
  return out;
}

const PlainCollectionHeader kMinimalHeader{EquivalenceKind::Minimal, {}};

// Integers wider than a byte are little-endian: 70000 is 0x00011170 and is written 70 11 01 00. An
// array puts a four-byte dimension count before its dimensions, even in the small form. A map
// writes its element before the key flags and the key.
TEST(TypeIdentifier, CompactFormGoldenBytes) {
  struct Case {
    const char* what;
    TypeIdentifier id;
    Bytes bytes;
  } cases[] = {
      {"none", TypeIdentifier(), {0x00}},
      {"unbounded string", TypeIdentifier(Kind::String8), {0x20}},
      {"bounded string of 0", TypeIdentifier::string8_small(0), {0x70, 0x00}},
      {"large wide string", TypeIdentifier::string16_large(0x01020304), {0x73, 4, 3, 2, 1}},
      {"array 2x3 of int32",
       TypeIdentifier::plain_array_small(kMinimalHeader, {2, 3}, TypeIdentifier(Kind::Int32)),
       {0x90, 0xF1, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x03, 0x04}},
      {"map of int16 to int32",
       TypeIdentifier::plain_map_small({EquivalenceKind::Minimal, {0x0B}}, 0x33,
                                       TypeIdentifier(Kind::Int32), {0x0C},
                                       TypeIdentifier(Kind::Int16)),
       {0xA0, 0xF1, 0x0B, 0x33, 0x04, 0x0C, 0x03}},
      {"large sequence",
       TypeIdentifier::plain_sequence_large({EquivalenceKind::Both, {1}}, 300,
                                            TypeIdentifier(Kind::Char8)),
       {0x81, 0xF3, 0x01, 0x2C, 0x01, 0x00, 0x00, 0x10}},
      {"large array",
       TypeIdentifier::plain_array_large(kMinimalHeader, {70000}, TypeIdentifier(Kind::Byte)),
       {0x91, 0xF1, 0x00, 0x01, 0x00, 0x00, 0x00, 0x70, 0x11, 0x01, 0x00, 0x02}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(compact(c.id), c.bytes);
    // An identifier can be followed by other data, so the reader must stop at its end. For the 2x3
    // array it has to report 10 bytes used although 12 are given.
    Bytes with_junk = c.bytes;
    with_junk.insert(with_junk.end(), {0xAB, 0xCD});
    auto read = TypeIdentifier::deserialize(with_junk);
    ASSERT_TRUE(read) << read.error().to_string();
    EXPECT_EQ(read->first, c.id);
    EXPECT_EQ(read->second, c.bytes.size());
  }
  // A string bounded to 0 and an unbounded string are different identifiers, written 70 00 and 20.
  EXPECT_NE(TypeIdentifier(Kind::String8), TypeIdentifier::string8_small(0));
}

TEST(TypeIdentifier, HashedFormsRoundTrip) {
  for (const auto& id :
       {TypeIdentifier::minimal(counting_hash(1)), TypeIdentifier::complete(counting_hash(7))}) {
    Bytes out = compact(id);
    // One kind byte followed by 14 hash bytes.
    ASSERT_EQ(out.size(), 15u);
    EXPECT_EQ(out[0], static_cast<std::uint8_t>(id.kind()));
    auto read = TypeIdentifier::deserialize(out);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->first, id);
  }
}

// The header byte 0x12 is no known equivalence kind, yet it is read as Minimal instead of being
// refused. The original byte is not kept: writing the identifier again gives 0xF1, so such input
// does not round-trip byte for byte.
TEST(TypeIdentifier, LenientEquivalenceKindByte) {
  auto read = TypeIdentifier::deserialize(Bytes{0x80, 0x12, 0x00, 0x05, 0x04});
  ASSERT_TRUE(read);
  EXPECT_EQ(read->first.header().equiv_kind, EquivalenceKind::Minimal);
  EXPECT_EQ(compact(read->first), (Bytes{0x80, 0xF1, 0x00, 0x05, 0x04}));
}

TEST(TypeIdentifier, ReadFailures) {
  // Each input stops at a different part, and the message names that part. The large array claims
  // 4294967295 dimensions with one byte left, which must fail as short data. Fourteen bytes of
  // 0xF2 are one kind byte and 13 hash bytes, one too few. Errors inside a nested identifier come
  // out unchanged, without naming the outer collection.
  struct Case {
    Bytes bytes;
    std::string text;
  } cases[] = {
      {{}, "Empty data for TypeIdentifier"},
      {{0x70}, "Missing bound for String8Small"},
      {{0x72}, "Missing bound for String16Small"},
      {{0x71, 1, 2, 3}, "Insufficient data for String8Large bound"},
      {{0x73}, "Insufficient data for String16Large bound"},
      {{0x80, 0xF1, 0}, "Insufficient data for PlainSequenceSmall"},
      {{0x81, 0xF1, 0, 1, 0, 0}, "Insufficient data for PlainSequenceLarge"},
      {{0x90, 0xF1, 0, 1}, "Insufficient data for PlainArraySmall"},
      {{0x90, 0xF1, 0, 2, 0, 0, 0, 5}, "Insufficient data for PlainArraySmall bounds"},
      {{0x91, 0xF1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 5}, "Insufficient data for PlainArrayLarge bounds"},
      {{0xA0, 0xF1, 0, 1, 0x04}, "Insufficient data for PlainMapSmall key_flags"},
      {{0xA1, 0xF1, 0, 1, 0, 0, 0, 0x04}, "Insufficient data for PlainMapLarge key_flags"},
      {{0xA0, 0xF1, 0, 1, 0x04, 0x00}, "Empty data for TypeIdentifier"},
      {{0x80, 0xF1, 0, 1}, "Empty data for TypeIdentifier"},
      {{0x80, 0xF1, 0, 1, 0x0E}, "Unsupported TypeIdentifier discriminator: 0x0E"},
      {{0xF1, 1, 2, 3}, "Insufficient data for MinimalTypeId hash"},
      {Bytes(14, 0xF2), "Insufficient data for CompleteTypeId hash"},
      {{0xB0}, "Unsupported TypeIdentifier discriminator: 0xB0"},
      {{0xF3}, "Unsupported TypeIdentifier discriminator: 0xF3"},
  };
  for (const auto& c : cases) {
    auto read = TypeIdentifier::deserialize(c.bytes);
    // Must stop the test on success, because the next line reads the error, which exists only
    // after a failed read.
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().text(), c.text);
  }
}

TEST(TypeIdentifier, DeepNestingIsRefusedWithoutExhaustingTheStack) {
  // 100,000 nested sequence headers: the reader must stop at its limit.
  Bytes deep;
  // Each header of four bytes announces a sequence whose element is the next header, so a reader
  // that recursed without a limit would go 100,000 calls deep.
  for (int i = 0; i < 100000; ++i) deep.insert(deep.end(), {0x80, 0xF1, 0x00, 0x01});
  deep.push_back(0x04);
  auto read = TypeIdentifier::deserialize(deep);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().text(), "TypeIdentifier nesting exceeds 64 levels");

  Bytes ok;
  // The innermost Int32 counts as a level too, so one header fewer than the limit is the deepest
  // input still accepted: 63 headers and the primitive make 64 levels.
  for (int i = 0; i < kMaxTypeNesting - 1; ++i) ok.insert(ok.end(), {0x80, 0xF1, 0x00, 0x01});
  ok.push_back(0x04);
  EXPECT_TRUE(TypeIdentifier::deserialize(ok));
}

// The kind is derived from the hashes inside, not from the header, which is left at its default
// here. One minimal hash makes the whole identifier Minimal, even beside a complete one and at any
// depth tested; with no hash inside, it is Both.
TEST(TypeIdentifier, EquivalenceKind) {
  const auto complete = TypeIdentifier::complete(counting_hash(1));
  const auto minimal = TypeIdentifier::minimal(counting_hash(1));
  const TypeIdentifier int32(Kind::Int32);
  EXPECT_EQ(TypeIdentifier::plain_map_small({}, 1, complete, {}, int32).equivalence_kind(),
            EquivalenceKind::Complete);
  EXPECT_EQ(TypeIdentifier::plain_map_small({}, 1, complete, {}, minimal).equivalence_kind(),
            EquivalenceKind::Minimal);
  const auto nested = TypeIdentifier::plain_sequence_small(
      {}, 1, TypeIdentifier::plain_array_small({}, {2}, minimal));
  EXPECT_EQ(nested.equivalence_kind(), EquivalenceKind::Minimal);
  EXPECT_EQ(TypeIdentifier::string8_large(9).equivalence_kind(), EquivalenceKind::Both);
}

// The 14 bytes count up from the given start, f0 to fd, and print as lowercase hex with no
// separators.
TEST(TypeIdentifier, HashDiagnosticText) {
  EXPECT_EQ(debug_string(counting_hash(0xf0)), "EquivalenceHash(f0f1f2f3f4f5f6f7f8f9fafbfcfd)");
}

}  // namespace
}  // namespace zorvane::xtypes
