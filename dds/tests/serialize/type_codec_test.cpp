/*
 * Checks how type identifiers and type objects are embedded in a CDR stream: as a 4-byte count
 * followed by that many bytes of their compact form. The first test pins the exact bytes in both
 * encodings. The second writes a type object after an odd byte, reads it back in both byte orders
 * and then gives the reader two malformed members.
 */
#include "xtypes/type_codec.hpp"

#include <gtest/gtest.h>

#include "serialize/cdr/representation_id.hpp"
#include "serialize/cdr/xcdr1_reader.hpp"
#include "serialize/cdr/xcdr1_writer.hpp"
#include "serialize/cdr/xcdr2_writer.hpp"
#include "serialize/cdr_test_util.hpp"
#include "xtypes/type_identifier.hpp"
#include "xtypes/type_object.hpp"

namespace zorvane::serialize::cdr {
namespace {

using test::error_text;
using test::hex;

xtypes::EquivalenceHash sample_hash() {
  xtypes::EquivalenceHash hash;
  for (std::size_t i = 0; i < hash.size(); ++i) hash[i] = static_cast<std::uint8_t>(0xa0 + i);
  return hash;
}

TEST(TypeCodec, IdentifierIsACountedCompactFormInBothEditions) {
  const auto id = xtypes::TypeIdentifier::complete(sample_hash());
  // The kind byte f2 and 14 hash bytes make 15 bytes, hence the count 0f in both outputs below.
  const std::string body = "f2 a0 a1 a2 a3 a4 a5 a6 a7 a8 a9 aa ab ac ad";

  Xcdr1Writer w1(kCdrLe, false, 64);
  w1.write_u8(7);  // the count is aligned to 4 from the origin
  serialize_xcdr1(id, w1);
  EXPECT_EQ(hex(w1.bytes()), "00 01 00 00 07 00 00 00 0f 00 00 00 " + body);

  Xcdr2Writer w2(false, ExtensibilityKind::Final, 64);
  w2.write_encapsulation_header();
  serialize_xcdr2(id, w2);
  EXPECT_EQ(hex(w2.bytes()), "00 06 00 00 00 00 00 0f " + body);  // count big-endian

  // No encapsulation header is written here, so the output is just the little-endian count 1 and
  // the single byte of a default identifier.
  Xcdr2Writer none(true, ExtensibilityKind::Final, 8);
  serialize_xcdr2(xtypes::TypeIdentifier(), none);
  EXPECT_EQ(hex(none.bytes()), "01 00 00 00 00");
}

TEST(TypeCodec, TypeObjectXcdr1MemberRoundTripsInBothByteOrders) {
  xtypes::MinimalAliasType alias;
  alias.body.related_type = xtypes::TypeIdentifier(xtypes::TypeIdentifier::Kind::Int32);
  const xtypes::TypeObject object{xtypes::MinimalTypeObject(alias)};
  const auto classic = object.serialize_without_header();
  ASSERT_FALSE(classic.empty());
  EXPECT_EQ(classic[0], 0xf1);

  for (bool big : {false, true}) {
    Xcdr1Writer w(big ? kCdrBe : kCdrLe, big, 64);
    w.write_u8(1);
    serialize_xcdr1(object, w);
    auto body = w.bytes().subspan(kEncapsulationHeaderSize);
    ASSERT_EQ(body.size(), 8 + classic.size());  // one byte, padding to 4, the count, the form
    // Swapping is needed when stream and host differ: big on a little-endian host, or little on a
    // big-endian one.
    Xcdr1Reader in(body, big == kHostLittleEndian);
    ASSERT_TRUE(in.read_u8());
    auto read = read_type_object_xcdr1(in);
    ASSERT_EQ(error_text(read), "ok");
    EXPECT_EQ(*read, object);
    EXPECT_EQ(in.remaining(), 0u);
  }

  // The count 2 matches the bytes present, so the failure comes from decoding the form itself; the
  // member below fails earlier, promising 9 bytes and holding one.
  const std::vector<std::uint8_t> unknown_kind{2, 0, 0, 0, 0x12, 0x00};
  Xcdr1Reader bad(unknown_kind, !kHostLittleEndian);
  EXPECT_EQ(error_text(read_type_object_xcdr1(bad)).rfind("Deserialization error: ", 0), 0u);
  const std::vector<std::uint8_t> short_member{9, 0, 0, 0, 0xf1};
  Xcdr1Reader truncated(short_member, !kHostLittleEndian);
  EXPECT_EQ(error_text(read_type_object_xcdr1(truncated)), "Insufficient data for operation");
}

}  // namespace
}  // namespace zorvane::serialize::cdr
