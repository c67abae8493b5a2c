// The XCDR1 GUID codec and the readers of type identifiers carried as members.

#include <gtest/gtest.h>

#include "serialize/cdr/representation_id.hpp"
#include "serialize/cdr/xcdr1_reader.hpp"
#include "serialize/cdr/xcdr1_writer.hpp"
#include "serialize/cdr/xcdr2_reader.hpp"
#include "serialize/cdr/xcdr2_writer.hpp"
#include "serialize/cdr_test_util.hpp"
#include "types/guid.hpp"
#include "types/guid_xcdr1_codec.hpp"
#include "xtypes/type_codec.hpp"
#include "xtypes/type_identifier.hpp"
#include "xtypes/type_identifier_read.hpp"

namespace zorvane::serialize::cdr {
namespace {

using test::Bytes;
using test::error_text;
using test::hex;
using types::EntityId;
using types::EntityKind;
using types::Guid;
using xtypes::TypeIdentifier;

// In XCDR1 the GUID has no DHEADER and no inner padding, so the body after the 0xee byte is the
// same in both byte orders.
TEST(GuidXcdr1, SixteenRawBytesInEitherByteOrder) {
  Guid guid;
  for (std::size_t i = 0; i < guid.prefix.size(); ++i) {
    guid.prefix[i] = static_cast<std::uint8_t>(i + 1);
  }
  guid.entity_id = EntityId{{0x00, 0x01, 0x02}, EntityKind{0xc2}};
  for (bool little : {true, false}) {
    Xcdr1Writer w(little ? kCdrLe : kCdrBe, !little, 64);
    w.write_u8(0xee);  // no alignment before the GUID
    serialize_xcdr1(guid, w);
    // The XCDR1 writer's bytes begin with the encapsulation header. It is cut off so that the
    // reader counts positions from the start of the body.
    auto body = w.bytes().subspan(kEncapsulationHeaderSize);
    EXPECT_EQ(hex(body), "ee 01 02 03 04 05 06 07 08 09 0a 0b 0c 00 01 02 c2");

    Xcdr1Reader in(body, needs_swap(little));
    ASSERT_TRUE(in.read_u8());
    auto read = deserialize_xcdr1<Guid>(in);
    ASSERT_EQ(error_text(read), "ok");
    EXPECT_EQ(*read, guid);
    EXPECT_EQ(in.pos(), body.size());

    // The cuts include the leading 0xee byte: 1 leaves nothing of the GUID, 13 leaves the 12
    // prefix bytes, and 16 leaves prefix and key but no kind.
    for (std::size_t cut : {1u, 13u, 16u}) {  // inside the prefix, the key, before the kind
      Xcdr1Reader short_input(body.first(cut), needs_swap(little));
      ASSERT_TRUE(short_input.read_u8());
      EXPECT_EQ(error_text(deserialize_xcdr1<Guid>(short_input)),
                "Insufficient data for operation");
    }
  }
}

TEST(TypeIdentifierMember, ReadsWhatTheWritersWrite) {
  xtypes::EquivalenceHash hash;
  // Every hash byte differs from the others, so a lost or moved byte breaks the equality check.
  for (std::size_t i = 0; i < hash.size(); ++i) hash[i] = static_cast<std::uint8_t>(0x10 + i);
  const TypeIdentifier ids[] = {TypeIdentifier::complete(hash), TypeIdentifier::minimal(hash),
                                TypeIdentifier(TypeIdentifier::Kind::Int32),
                                TypeIdentifier::string8_small(20)};
  // The four identifiers cover both hash forms, a plain primitive and a small string with a bound,
  // so the counted block varies in size and content.
  for (const TypeIdentifier& id : ids) {
    for (bool little : {true, false}) {
      Xcdr1Writer w1(little ? kCdrLe : kCdrBe, !little, 64);
      // The extra byte puts the identifier's count at an unaligned offset. Writer and reader must
      // then agree on the padding before it.
      w1.write_u8(1);
      serialize_xcdr1(id, w1);
      auto body1 = w1.bytes().subspan(kEncapsulationHeaderSize);
      Xcdr1Reader in(body1, needs_swap(little));
      ASSERT_TRUE(in.read_u8());
      auto read1 = deserialize_xcdr1<TypeIdentifier>(in);
      ASSERT_EQ(error_text(read1), "ok") << hex(body1);
      EXPECT_TRUE(*read1 == id);
      // Ending exactly at the end of the body shows that the count covered the identifier and
      // nothing was left unread.
      EXPECT_EQ(in.pos(), body1.size());

      Xcdr2Writer w2(little, ExtensibilityKind::Final, 64);
      w2.write_u8(1);
      serialize_xcdr2(id, w2);
      // No encapsulation header was written to this buffer, so the reader takes it whole from
      // position 0, unlike the XCDR1 body above.
      Xcdr2Reader r(w2.bytes(), 0, needs_swap(little), true);
      ASSERT_TRUE(r.read_u8());
      auto read2 = deserialize_xcdr2<TypeIdentifier>(r);
      ASSERT_EQ(error_text(read2), "ok") << hex(w2.bytes());
      EXPECT_TRUE(*read2 == id);
      EXPECT_EQ(r.pos(), w2.bytes().size());
    }
  }
}

TEST(TypeIdentifierMember, CountedBlockRules) {
  const std::string kEmpty = "Deserialization error: Empty data for TypeIdentifier";
  // The identifier travels behind a 32-bit count of its bytes. The count bounds the read: 0 is an
  // error of its own, 20 with one byte present is a shortage, and 3 with a one-byte identifier
  // (0x04, Int32) is accepted and the other two bytes skipped.
  struct Case {
    const char* what;
    Bytes bytes;
    std::string result;
    std::size_t pos;
  } cases[] = {
      {"count 0", Bytes().u32(0), kEmpty, 4},
      {"count past the data", Bytes().u32(20).raw({0x04}), "Insufficient data for operation", 4},
      {"bytes after the identifier are skipped", Bytes().u32(3).raw({0x04, 0xaa, 0xbb}), "ok", 7},
      {"truncated count", Bytes().raw({1, 0}), "Insufficient data for operation", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The same bytes go to both readers. The count sits at offset 0 and needs no padding, so both
    // editions must give the same result.
    Xcdr1Reader in(c.bytes.data(), !kHostLittleEndian);
    auto read1 = deserialize_xcdr1<TypeIdentifier>(in);
    EXPECT_EQ(error_text(read1), c.result);
    Xcdr2Reader r(c.bytes.data(), 0, !kHostLittleEndian, true);
    auto read2 = deserialize_xcdr2<TypeIdentifier>(r);
    EXPECT_EQ(error_text(read2), c.result);
    if (read2) {
      EXPECT_TRUE(*read2 == TypeIdentifier(TypeIdentifier::Kind::Int32));
      EXPECT_EQ(r.pos(), c.pos);
      // Four bytes of count and three of content give 7, so both readers have passed the two extra
      // bytes and stand at whatever comes next.
      EXPECT_EQ(in.pos(), c.pos);
    }
  }
}

}  // namespace
}  // namespace zorvane::serialize::cdr
