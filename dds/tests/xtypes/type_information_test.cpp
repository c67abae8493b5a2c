#include "xtypes/type_information.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "serialize/byte_order.hpp"
#include "serialize/cdr/xcdr2_reader.hpp"
#include "serialize/cdr/xcdr2_writer.hpp"
#include "xtypes/type_test_util.hpp"

namespace zorvane::xtypes {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::counting_hash;
using test::with_size;

TypeInformation sample(std::size_t dependents) {
  TypeInformation info;
  info.minimal.typeid_with_size = with_size(TypeIdentifier::minimal(counting_hash(0x10)), 40);
  info.complete.typeid_with_size = with_size(TypeIdentifier::complete(counting_hash(0x20)), 120);
  for (std::size_t i = 0; i < dependents; ++i) {
    const auto n = static_cast<std::uint8_t>(i);
    info.minimal.dependent_typeids.push_back(
        with_size(TypeIdentifier::minimal(counting_hash(0x30 + n)), 16 + n));
    info.complete.dependent_typeids.push_back(
        with_size(TypeIdentifier::complete(counting_hash(0x60 + n)), 64 + n));
  }
  return info;
}

std::uint32_t le32(const Bytes& b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}

void put_le32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Two hashed identifiers and no dependents: 92 bytes with the layout discovery peers expect.
TEST(TypeInformationXcdr2, GoldenLayoutWithoutDependents) {
  const Bytes bytes = sample(0).serialize_xcdr2();
  ASSERT_EQ(bytes.size(), 92u);
  EXPECT_EQ(le32(bytes, 0), 88u);
  EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.begin() + 8), (Bytes{0x01, 0x10, 0x00, 0x50}));
  EXPECT_EQ(le32(bytes, 8), 36u);   // D1
  EXPECT_EQ(le32(bytes, 12), 20u);  // the identifier-with-size block
  EXPECT_EQ(bytes[16], 0xF1);       // minimal hash identifier, 15 bytes
  EXPECT_EQ(bytes[31], 0x00);       // padding to 4
  EXPECT_EQ(le32(bytes, 32), 40u);  // typeobject_serialized_size
  EXPECT_EQ(le32(bytes, 36), 0u);   // dependent_typeid_count
  EXPECT_EQ(le32(bytes, 40), 4u);   // sequence DHEADER
  EXPECT_EQ(le32(bytes, 44), 0u);   // element count
  EXPECT_EQ(Bytes(bytes.begin() + 48, bytes.begin() + 52), (Bytes{0x02, 0x10, 0x00, 0x50}));
  EXPECT_EQ(bytes[60], 0xF2);
}

TEST(TypeInformationXcdr2, RoundTripsWithDependentsAndWritesTheCountTwice) {
  const TypeInformation info = sample(2);
  const Bytes bytes = info.serialize_xcdr2();
  // minimal block: D1, block of 20 + 4, count, D2, element count.
  EXPECT_EQ(le32(bytes, 36), 2u);
  EXPECT_EQ(le32(bytes, 44), 2u);
  const auto back = TypeInformation::deserialize_xcdr2(bytes);
  ASSERT_TRUE(back.has_value()) << back.error().to_string();
  EXPECT_EQ(*back, info);
}

// Encapsulation headers in front: 00 03 is little-endian, 00 02 big-endian; other starts have
// no header at all.
TEST(TypeInformationXcdr2, ReadsAfterAnEncapsulationHeaderInItsByteOrder) {
  const TypeInformation info = sample(1);
  Bytes le = {0x00, 0x03, 0x00, 0x00};
  const Bytes body = info.serialize_xcdr2();
  le.insert(le.end(), body.begin(), body.end());
  auto back = TypeInformation::deserialize_xcdr2(le);
  ASSERT_TRUE(back.has_value()) << back.error().to_string();
  EXPECT_EQ(*back, info);

  namespace cdr = serialize::cdr;
  cdr::Xcdr2Writer w(false, cdr::ExtensibilityKind::Mutable, 128);
  w.write_encapsulation_header();  // 00 0A: big-endian PL_CDR2
  const std::size_t d = w.reserve_dheader();
  (void)w.write_member(0x1001, false, cdr::LengthHint::Dheader,
                       [&](cdr::Xcdr2Writer& o) { info.minimal.serialize_xcdr2(o); });
  (void)w.write_member(0x1002, false, cdr::LengthHint::Dheader,
                       [&](cdr::Xcdr2Writer& o) { info.complete.serialize_xcdr2(o); });
  w.finish_dheader(d);
  Bytes be = std::move(w).into_bytes();
  be[1] = 0x02;  // PL_CDR big-endian
  back = TypeInformation::deserialize_xcdr2(be);
  ASSERT_TRUE(back.has_value()) << back.error().to_string();
  EXPECT_EQ(*back, info);
}

// A hand-made value: an unknown member between the two, must-understand set, is skipped; a
// value with only the complete member reads the default minimal part.
TEST(TypeInformationXcdr2, SkipsUnknownMembersAndDefaultsMissingOnes) {
  const TypeInformation info = sample(0);
  const Bytes full = info.serialize_xcdr2();
  const Bytes minimal_member(full.begin() + 4, full.begin() + 48);
  const Bytes complete_member(full.begin() + 48, full.end());

  Bytes with_unknown = {0, 0, 0, 0};
  with_unknown.insert(with_unknown.end(), minimal_member.begin(), minimal_member.end());
  put_le32(with_unknown, 0x80000000u | 0x20000000u | 0x1003);  // must understand, 4 bytes
  put_le32(with_unknown, 0xdeadbeef);
  with_unknown.insert(with_unknown.end(), complete_member.begin(), complete_member.end());
  const auto size = static_cast<std::uint32_t>(with_unknown.size() - 4);
  for (int i = 0; i < 4; ++i) with_unknown[i] = static_cast<std::uint8_t>(size >> (8 * i));
  auto back = TypeInformation::deserialize_xcdr2(with_unknown);
  ASSERT_TRUE(back.has_value()) << back.error().to_string();
  EXPECT_EQ(*back, info);

  Bytes only_complete = {static_cast<std::uint8_t>(complete_member.size()), 0, 0, 0};
  only_complete.insert(only_complete.end(), complete_member.begin(), complete_member.end());
  back = TypeInformation::deserialize_xcdr2(only_complete);
  ASSERT_TRUE(back.has_value()) << back.error().to_string();
  EXPECT_EQ(back->complete, info.complete);
  EXPECT_EQ(back->minimal, TypeIdentifierWithDependencies{});
  EXPECT_EQ(back->minimal.typeid_with_size.type_id.kind(), TypeIdentifier::Kind::None);
}

// The identifier-with-size block decides where it ends: a larger DHEADER skips the rest, a
// smaller one is refused with the bytes actually read.
TEST(TypeInformationXcdr2, IdentifierBlockSizeRules) {
  PlainCollectionHeader header;
  header.equiv_kind = EquivalenceKind::Complete;
  // 19 bytes of identifier, one byte of padding, 4 of size: 24 bytes of content.
  const TypeIdentifier seq =
      TypeIdentifier::plain_sequence_small(header, 5, TypeIdentifier::complete(counting_hash(1)));
  Bytes id;
  seq.serialize(id);
  ASSERT_EQ(id.size(), 19u);
  auto block = [&](std::uint32_t dheader, std::size_t trailing) {
    Bytes b;
    put_le32(b, dheader);
    b.insert(b.end(), id.begin(), id.end());
    b.push_back(0);
    put_le32(b, 77);
    b.insert(b.end(), trailing, 0xAB);
    return b;
  };
  namespace cdr = serialize::cdr;
  {
    const Bytes larger = block(28, 4);
    cdr::Xcdr2Reader r(larger, 0, serialize::needs_swap(true), true);
    auto v = TypeIdentifierWithSize::deserialize_xcdr2(r);
    ASSERT_TRUE(v.has_value()) << v.error().debug_string();
    EXPECT_EQ(v->type_id, seq);
    EXPECT_EQ(v->typeobject_serialized_size, 77u);
    EXPECT_EQ(r.pos(), 32u);
  }
  {
    const Bytes smaller = block(20, 0);
    cdr::Xcdr2Reader r(smaller, 0, serialize::needs_swap(true), true);
    auto v = TypeIdentifierWithSize::deserialize_xcdr2(r);
    ASSERT_FALSE(v.has_value());
    EXPECT_EQ(v.error().debug_string(),
              "DeserializationError(\"Object size mismatch: read 24 bytes but DHEADER indicates "
              "20 bytes\")");
  }
  {
    Bytes bad = block(24, 0);
    bad[4] = 0x42;  // no such discriminator
    cdr::Xcdr2Reader r(bad, 0, serialize::needs_swap(true), true);
    auto v = TypeIdentifierWithSize::deserialize_xcdr2(r);
    ASSERT_FALSE(v.has_value());
    EXPECT_EQ(v.error().debug_string(), "DeserializationError(\"TypeIdentifier\")");
  }
}

TEST(TypeInformationXcdr2, ShortAndLyingInputs) {
  EXPECT_EQ(TypeInformation::deserialize_xcdr2(Bytes{1, 2, 3}).error().debug_string(),
            "InsufficientData");
  EXPECT_EQ(TypeInformation::deserialize_xcdr2(Bytes{}).error().debug_string(), "InsufficientData");
  // A DHEADER of 0: no members, both parts default, with or without a header in front.
  for (const Bytes& zero : {Bytes{0, 0, 0, 0}, Bytes{0, 1, 0, 0, 0, 0, 0, 0}}) {
    auto empty = TypeInformation::deserialize_xcdr2(zero);
    ASSERT_TRUE(empty.has_value()) << zero.size();
    EXPECT_EQ(*empty, TypeInformation{});
  }

  // A dependent count of 2^31 - 1 over a few bytes ends at the data's end, reserving nothing.
  Bytes lying = sample(0).serialize_xcdr2();
  lying[44] = 0xff, lying[45] = 0xff, lying[46] = 0xff, lying[47] = 0x7f;
  EXPECT_FALSE(TypeInformation::deserialize_xcdr2(lying).has_value());
  // Cut anywhere, the value never reads as a partial record.
  const Bytes full = sample(1).serialize_xcdr2();
  for (std::size_t n = 0; n < full.size(); ++n) {
    const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(TypeInformation::deserialize_xcdr2(cut).has_value()) << n;
  }
}

// A value whose DHEADER is 256 begins 00 01 00 00, which also reads as an encapsulation
// header; what the writer produced must still read back.
TEST(TypeInformationXcdr2, OwnValueThatLooksLikeAHeaderReadsBack) {
  TypeInformation info = sample(0);
  // Primitive dependents (1-byte identifiers, 12-byte blocks) until the DHEADER is 256.
  for (int i = 0; i < 100 && info.serialize_xcdr2().size() < 260; ++i)
    info.complete.dependent_typeids.push_back(
        with_size(TypeIdentifier(TypeIdentifier::Kind::Int32), 0));
  const Bytes bytes = info.serialize_xcdr2();
  ASSERT_EQ(bytes.size(), 260u);
  ASSERT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{0x00, 0x01, 0x00, 0x00}));
  auto back = TypeInformation::deserialize_xcdr2(bytes);
  ASSERT_TRUE(back.has_value()) << back.error().to_string();
  EXPECT_EQ(*back, info);
}

Bytes plain_of(const TypeInformation& info, std::int32_t minimal_count_override = -2) {
  Bytes out;
  auto put_with_size = [&](const TypeIdentifierWithSize& v) {
    v.type_id.serialize(out);
    put_le32(out, v.typeobject_serialized_size);
  };
  auto put_deps = [&](const TypeIdentifierWithDependencies& d, bool first) {
    put_with_size(d.typeid_with_size);
    const bool override_count = first && minimal_count_override != -2;
    put_le32(out, static_cast<std::uint32_t>(
                      override_count ? minimal_count_override
                                     : static_cast<std::int32_t>(d.dependent_typeids.size())));
    if (!override_count)
      for (const auto& dep : d.dependent_typeids) put_with_size(dep);
  };
  put_deps(info.minimal, true);
  put_deps(info.complete, false);
  return out;
}

TEST(TypeInformationPlain, ReadsBothPartsAndReportsTheBytesUsed) {
  const TypeInformation info = sample(2);
  Bytes bytes = plain_of(info);
  const std::size_t size = bytes.size();
  bytes.push_back(0xEE);  // trailing bytes are not the reader's
  auto back = TypeInformation::deserialize_plain(bytes);
  ASSERT_TRUE(back.has_value()) << back.error().to_string();
  EXPECT_EQ(back->first, info);
  EXPECT_EQ(back->second, size);
}

TEST(TypeInformationPlain, NegativeCountMeansNoDependents) {
  TypeInformation info = sample(0);
  const Bytes bytes = plain_of(info, -5);
  auto back = TypeInformation::deserialize_plain(bytes);
  ASSERT_TRUE(back.has_value()) << back.error().to_string();
  EXPECT_EQ(back->first, info);
}

TEST(TypeInformationPlain, FailureTexts) {
  const Bytes full = plain_of(sample(0));
  struct Case {
    std::size_t keep;
    std::string text;
  };
  const Case cases[] = {
      {0, "Empty data for TypeIdentifier"},
      {15, "Insufficient data for typeobject_serialized_size"},
      {17, "Insufficient data for typeobject_serialized_size"},
      {19, "Insufficient data for dependent_typeid_count"},
      {23, "Empty data for TypeIdentifier"},  // the complete part is missing
  };
  for (const Case& c : cases) {
    const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(c.keep));
    auto r = TypeInformation::deserialize_plain(cut);
    ASSERT_FALSE(r.has_value()) << c.keep;
    EXPECT_EQ(r.error().text(), c.text) << c.keep;
  }
  // A huge count over no elements fails at the first missing one.
  Bytes lying = plain_of(sample(0), 0x7fffffff);
  auto r = TypeInformation::deserialize_plain(Bytes(lying.begin(), lying.begin() + 23));
  EXPECT_EQ(r.error().text(), "Empty data for TypeIdentifier");
}

}  // namespace
}  // namespace zorvane::xtypes
