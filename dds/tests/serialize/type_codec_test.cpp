#include "serialize/cdr/type_codec.hpp"

#include <gtest/gtest.h>

#include "serialize/cdr/representation_id.hpp"
#include "serialize/cdr/xcdr1_writer.hpp"
#include "serialize/cdr/xcdr2_writer.hpp"
#include "serialize/cdr_test_util.hpp"
#include "xtypes/type_identifier.hpp"

namespace zorvane::serialize::cdr {
namespace {

using test::hex;

xtypes::EquivalenceHash sample_hash() {
  xtypes::EquivalenceHash hash;
  for (std::size_t i = 0; i < hash.size(); ++i) hash[i] = static_cast<std::uint8_t>(0xa0 + i);
  return hash;
}

TEST(TypeCodec, IdentifierIsACountedCompactFormInBothEditions) {
  const auto id = xtypes::TypeIdentifier::complete(sample_hash());
  const std::string body = "f2 a0 a1 a2 a3 a4 a5 a6 a7 a8 a9 aa ab ac ad";

  Xcdr1Writer w1(kCdrLe, false, 64);
  w1.write_u8(7);  // the count is aligned to 4 from the origin
  serialize_xcdr1(id, w1);
  EXPECT_EQ(hex(w1.bytes()), "00 01 00 00 07 00 00 00 0f 00 00 00 " + body);

  Xcdr2Writer w2(false, ExtensibilityKind::Final, 64);
  w2.write_encapsulation_header();
  serialize_xcdr2(id, w2);
  EXPECT_EQ(hex(w2.bytes()), "00 06 00 00 00 00 00 0f " + body);  // count big-endian

  Xcdr2Writer none(true, ExtensibilityKind::Final, 8);
  serialize_xcdr2(xtypes::TypeIdentifier(), none);
  EXPECT_EQ(hex(none.bytes()), "01 00 00 00 00");
}

}  // namespace
}  // namespace zorvane::serialize::cdr
