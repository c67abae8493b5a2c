// Member ids (explicit, hashed, sequential) and the small and large forms of bounded types.

#include <gtest/gtest.h>

#include "config/xml_type_test_support.hpp"

namespace zorvane::config::xml {
namespace {

using testing::document;
using testing::struct_named;
using xtypes::TypeIdentifier;
using Kind = TypeIdentifier::Kind;

std::vector<std::uint32_t> ids_of(const xtypes::CompleteStructType& s) {
  std::vector<std::uint32_t> ids;
  for (const auto& m : s.member_seq) ids.push_back(m.common.member_id);
  return ids;
}

// Hashed ids are the first four bytes of the MD5 digest, little-endian, within 28 bits: MD5 "a"
// is 0cc175b9..., "abc" 90015098..., "message digest" f96b697d....
TEST(XmlTypeIds, ExplicitHashedAndSequentialIds) {
  XmlTypeRegistry registry;
  const auto loaded = registry.load_str(document("ids/member_ids.xml"));
  ASSERT_TRUE(loaded) << loaded.error().message();
  const auto hashed = struct_named(registry, "Hashed");
  EXPECT_EQ(ids_of(hashed), (std::vector<std::uint32_t>{0x0975C10C, 0x08500190, 0x0D696BF9, 7}));
  EXPECT_EQ(hashed.struct_flags.value, 1 | 8);
  ASSERT_TRUE(hashed.member_seq[2].detail.ann_builtin);
  EXPECT_EQ(hashed.member_seq[2].detail.ann_builtin->hash_id, "message digest");
  EXPECT_FALSE(hashed.member_seq[0].detail.ann_builtin);

  // Positions, not the previous id plus one; an empty hashid hashes the member's own name.
  const auto sequential = struct_named(registry, "Sequential");
  EXPECT_EQ(ids_of(sequential), (std::vector<std::uint32_t>{100, 1, 2, 0x0975C10C}));
  ASSERT_TRUE(sequential.member_seq[3].detail.ann_builtin);
  EXPECT_EQ(sequential.member_seq[3].detail.ann_builtin->hash_id, "a");
  // A derived structure numbers its own members only.
  EXPECT_EQ(ids_of(struct_named(registry, "Derived")), (std::vector<std::uint32_t>{0, 1}));
}

TEST(XmlTypeIds, BoundsUpTo255TakeTheSmallForms) {
  XmlTypeRegistry registry;
  ASSERT_TRUE(registry.load_str(document("ids/bounds.xml")));
  const auto s = struct_named(registry, "Bounds");
  ASSERT_EQ(s.member_seq.size(), 8u);
  auto type = [&](std::size_t i) { return s.member_seq[i].common.member_type_id; };
  EXPECT_EQ(type(0), TypeIdentifier::string8_small(255));
  EXPECT_EQ(type(1), TypeIdentifier::string8_large(256));
  EXPECT_EQ(type(2), TypeIdentifier::string16_small(255));
  EXPECT_EQ(type(3), TypeIdentifier::string16_large(256));
  EXPECT_EQ(type(4).kind(), Kind::PlainSequenceSmall);
  EXPECT_EQ(type(5).kind(), Kind::PlainSequenceLarge);
  EXPECT_EQ(type(5).bound(), 256u);
  EXPECT_EQ(type(6).kind(), Kind::PlainArraySmall);
  EXPECT_EQ(type(7).kind(), Kind::PlainArrayLarge);
  EXPECT_EQ(type(7).array_bound_seq(), (std::vector<std::uint32_t>{10, 300}));
}

}  // namespace
}  // namespace zorvane::config::xml
