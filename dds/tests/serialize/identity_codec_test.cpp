/*
 * Checks the XCDR2 form of EntityId and Guid, both of which start with a DHEADER giving the size
 * of their members. The first test compares written bytes with fixed ones and reads a GUID back in
 * both byte orders. The others hand-build damaged or extended objects and check the error text,
 * and for entity ids also where the reader stops. Bytes builds little-endian data here, so those
 * readers swap only on a big-endian host.
 */
#include "types/identity_codec.hpp"

#include <gtest/gtest.h>

#include "serialize/cdr/xcdr2_reader.hpp"
#include "serialize/cdr/xcdr2_writer.hpp"
#include "serialize/cdr_test_util.hpp"
#include "types/entity_id.hpp"
#include "types/guid.hpp"

namespace zorvane::serialize::cdr {
namespace {

using test::Bytes;
using test::error_text;
using test::hex;
using types::EntityId;
using types::EntityKind;
using types::Guid;

Guid sample_guid() {
  Guid guid;
  // Distinct bytes 1 to 12 make a shifted or reordered prefix show up in the comparison.
  for (std::size_t i = 0; i < guid.prefix.size(); ++i)
    guid.prefix[i] = static_cast<std::uint8_t>(i + 1);
  guid.entity_id = EntityId{{0x00, 0x01, 0x00}, EntityKind{0xc2}};
  return guid;
}

TEST(IdentityCodec, GoldenBytesAndRoundTrip) {
  Xcdr2Writer w(true, ExtensibilityKind::Appendable, 64);
  // The DHEADER of 4 covers the three key bytes and the kind, and does not count its own four
  // bytes.
  serialize_xcdr2(EntityId{{0x01, 0x02, 0x03}, EntityKind{0xc2}}, w);
  EXPECT_EQ(hex(w.bytes()), "04 00 00 00 01 02 03 c2");

  for (bool little : {true, false}) {
    Xcdr2Writer gw(little, ExtensibilityKind::Appendable, 64);
    gw.write_u8(0xee);  // the GUID's DHEADER is aligned to 4
    serialize_xcdr2(sample_guid(), gw);
    auto bytes = gw.bytes();
    // The 28 bytes are 0xee with three bytes of padding, then the outer DHEADER (4), the prefix
    // (12), the inner DHEADER (4) and the entity id (4).
    ASSERT_EQ(bytes.size(), 4u + 24u);
    // The outer DHEADER holds 0x14 = 20, which is 12 for the prefix plus 8 for the nested entity
    // id with its own DHEADER. That inner DHEADER starts at 4 + 4 + 12 = 20.
    EXPECT_EQ(hex(bytes.subspan(4, 4)), little ? "14 00 00 00" : "00 00 00 14");
    EXPECT_EQ(hex(bytes.subspan(20, 4)), little ? "04 00 00 00" : "00 00 00 04");

    // The third argument asks for byte swapping, so it is true when the data's order differs from
    // the host's.
    Xcdr2Reader r(bytes, 0, little != kHostLittleEndian, true);
    ASSERT_TRUE(r.read_u8());
    auto guid = deserialize_guid_xcdr2(r);
    ASSERT_EQ(error_text(guid), "ok");
    EXPECT_EQ(*guid, sample_guid());
    EXPECT_EQ(r.pos(), bytes.size());
  }
}

TEST(IdentityCodec, DheaderRulesOfEntityId) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::string result;
    std::size_t end_pos;
  } cases[] = {
      {"exact", Bytes().u32(4).raw({1, 2, 3, 4}), "ok", 8},
      {"no room for the kind", Bytes().u32(3).raw({1, 2, 3, 4}),
       "Deserialization error: Missing field `entity_kind`: DHEADER (3 bytes) exhausted", 7},
      {"empty object", Bytes().u32(0).raw({1, 2, 3, 4}),
       "Deserialization error: Missing field `entity_key`: DHEADER (0 bytes) exhausted", 4},
      {"unknown trailing members skipped", Bytes().u32(8).raw({1, 2, 3, 4, 9, 9, 9, 9}), "ok", 12},
      {"trailing members missing", Bytes().u32(8).raw({1, 2, 3, 4}),
       "Insufficient data for operation", 8},
      {"truncated key", Bytes().u32(4).raw({1, 2}), "Insufficient data for operation", 6},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    Xcdr2Reader r(c.bytes.data(), 0, !kHostLittleEndian, true);
    auto id = deserialize_entity_id_xcdr2(r);
    EXPECT_EQ(error_text(id), c.result);
    if (id) {
      EXPECT_EQ(*id, (EntityId{{1, 2, 3}, EntityKind{4}}));
    }
    // The position is checked after failures too. With a DHEADER of 3 the key is read and the
    // reader stops at 4 + 3 = 7, leaving the fourth byte alone because it lies outside the object.
    // With a DHEADER of 8 and all eight bytes present, the four unknown ones are skipped and the
    // end is 12.
    EXPECT_EQ(r.pos(), c.end_pos);
  }
}

TEST(IdentityCodec, MissingGuidMembersAreNamed) {
  auto no_members = Bytes().u32(0);
  Xcdr2Reader empty(no_members.data(), 0, !kHostLittleEndian, true);
  EXPECT_EQ(error_text(deserialize_guid_xcdr2(empty)),
            "Deserialization error: Missing field `prefix`: DHEADER (0 bytes) exhausted");
  // The outer DHEADER covers the prefix alone. A valid entity id follows it, but must not be taken
  // as a member, because it lies beyond the object's end.
  auto only_prefix = Bytes().u32(12).zeros(12).u32(4).raw({0, 0, 1, 0xc1});
  Xcdr2Reader r(only_prefix.data(), 0, !kHostLittleEndian, true);
  EXPECT_EQ(error_text(deserialize_guid_xcdr2(r)),
            "Deserialization error: Missing field `entity_id`: DHEADER (12 bytes) exhausted");
}

}  // namespace
}  // namespace zorvane::serialize::cdr
