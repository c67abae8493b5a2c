#include "xtypes/type_identifier.hpp"

#include <gtest/gtest.h>

#include "xtypes/md5.hpp"
#include "xtypes/type_object.hpp"

namespace zorvane::xtypes {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Md5, RfcVectors) {
  auto as_hex = [](const Md5Digest& d) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (auto b : d) {
      out += digits[b >> 4];
      out += digits[b & 15];
    }
    return out;
  };
  EXPECT_EQ(as_hex(md5("")), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(as_hex(md5("abc")), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(as_hex(md5("message digest")), "f96b697d7cb7938d525a2f31aaf161d0");
}

TEST(TypeIdentifier, CompactFormRoundTripsWithTrailingBytes) {
  EquivalenceHash hash;
  for (std::size_t i = 0; i < hash.size(); ++i) hash[i] = static_cast<std::uint8_t>(i + 1);
  for (const auto& id :
       {TypeIdentifier(), TypeIdentifier::minimal(hash), TypeIdentifier::complete(hash)}) {
    Bytes out;
    id.serialize(out);
    ASSERT_EQ(out.size(), id.is_hashed() ? 15u : 1u);
    EXPECT_EQ(out[0], static_cast<std::uint8_t>(id.kind()));
    std::size_t written = out.size();
    out.push_back(0xAB);  // junk after the identifier is left alone
    auto read = TypeIdentifier::deserialize(out);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->first, id);
    EXPECT_EQ(read->second, written);
  }
}

TEST(TypeIdentifier, ReadFailures) {
  struct Case {
    Bytes bytes;
    std::string text;
  } cases[] = {
      {{}, "Empty data for TypeIdentifier"},
      {{0xF1, 1, 2, 3}, "Insufficient data for MinimalTypeId hash"},
      {Bytes(14, 0xF2), "Insufficient data for CompleteTypeId hash"},
      {{0x0E}, "Unsupported TypeIdentifier discriminator: 0x0E"},
      {{0xB0}, "Unsupported TypeIdentifier discriminator: 0xB0"},
  };
  for (const auto& c : cases) {
    auto read = TypeIdentifier::deserialize(c.bytes);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), c.text);
  }
}

TEST(TypeObject, KindByteAndPrefixedForm) {
  auto object = TypeObject::from_bytes({0xF2, 9, 8, 7});
  ASSERT_TRUE(object);
  EXPECT_EQ(object->equivalence_kind(), EquivalenceKind::Complete);
  EXPECT_EQ(object->serialize(), (Bytes{0xF2, 9, 8, 7}));
  EXPECT_EQ(object->serialize_with_prefix(), (Bytes{0, 1, 0, 0, 0xF2, 9, 8, 7}));

  EXPECT_EQ(TypeObject::deserialize({}).error(), "Empty data for TypeObject");
  Bytes bad{0x12, 0};
  EXPECT_EQ(TypeObject::deserialize(bad).error(), "Unknown TypeObject kind: 0x12");
}

}  // namespace
}  // namespace zorvane::xtypes
