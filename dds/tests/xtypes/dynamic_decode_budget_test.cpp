// Types made of many references to one small structure describe values far larger than their
// bytes; decoding bounds the values it creates instead of allocating without end.
#include <gtest/gtest.h>

#include <chrono>

#include "xtypes/dynamic_key.hpp"
#include "xtypes/dynamic_serialization.hpp"
#include "xtypes/dynamic_type_fixtures.hpp"

namespace zorvane::xtypes {
namespace {

using namespace test;

// `levels` structures, each with `fan_out` members of the one below; the lowest refers to an
// empty structure (or to one holding a single octet). A value of the top has fan_out^levels
// leaves.
DynamicTypePtr fan_out_type(MapTypeSource& source, int levels, int fan_out, bool octet_leaf,
                            std::uint16_t member_flags = 0) {
  std::vector<MemberSpec> leaf_members;
  if (octet_leaf) leaf_members.push_back({1, "o", prim(IdKind::Uint8)});
  TypeIdentifier below = source.add(1, struct_type("Leaf", leaf_members));
  for (int level = 1; level < levels; ++level) {
    std::vector<MemberSpec> members;
    for (int i = 0; i < fan_out; ++i) {
      members.push_back({static_cast<std::uint32_t>(i + 1), "m" + std::to_string(i), below});
    }
    below = source.add(static_cast<std::uint8_t>(level + 1),
                       struct_type("L" + std::to_string(level), members));
  }
  std::vector<MemberSpec> top;
  for (int i = 0; i < fan_out; ++i) {
    top.push_back(
        {static_cast<std::uint32_t>(i + 1), "m" + std::to_string(i), below, member_flags});
  }
  return build_with(source, struct_type("Top", top));
}

TEST(DynamicDecodeBudget, SharedEmptyStructuresAreRefused) {
  MapTypeSource source;
  // 8^9 empty leaves from a 4-byte payload.
  const DynamicTypePtr type = fan_out_type(source, 9, 8, false);
  ASSERT_NE(type, nullptr);
  const std::vector<std::uint8_t> payload = {0x00, 0x07, 0x00, 0x00};
  const auto start = std::chrono::steady_clock::now();
  auto decoded = deserialize_dynamic_data(payload, type);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error(), "Decoded values exceed the limit of 262208");
  // The key reader is bounded the same way (every member is a key: all are read).
  const DynamicTypePtr keyed = fan_out_type(source, 9, 8, false, MemberFlag::kKey);
  auto r = key_reader({});
  auto key = deserialize_key_members(r, keyed);
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error(), "Decoded values exceed the limit of 262144");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

TEST(DynamicDecodeBudget, SmallSharedStructuresDecodeWithinTheBudget) {
  MapTypeSource source;
  // 4^4 leaves of one octet each: well within the budget.
  const DynamicTypePtr type = fan_out_type(source, 4, 4, true);
  ASSERT_NE(type, nullptr);
  std::vector<std::uint8_t> payload = {0x00, 0x07, 0x00, 0x00};
  payload.resize(4 + 256, 0x2A);
  auto decoded = deserialize_dynamic_data(payload, type);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->values().size(), 4u);
}

TEST(DynamicDecodeBudget, ByteLessSequencesCountTowardsTheBudget) {
  MapTypeSource source;
  const PlainCollectionHeader h;
  const auto leaf = source.add(1, struct_type("Leaf", {}));
  // Ten sequences of 65536 empty structures each, in 4 + 10 * 8 bytes.
  std::vector<MemberSpec> members;
  for (std::uint32_t i = 0; i < 10; ++i) {
    members.push_back(
        {i + 1, "s" + std::to_string(i), TypeIdentifier::plain_sequence_small(h, 0, leaf)});
  }
  const DynamicTypePtr type = build_with(source, struct_type("Top", members));
  ASSERT_NE(type, nullptr);
  std::vector<std::uint8_t> payload = {0x00, 0x07, 0x00, 0x00};
  for (int i = 0; i < 10; ++i) {
    // A DHEADER of 4 (the elements take no bytes) and the count 65536.
    payload.insert(payload.end(), {0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00});
  }
  auto decoded = deserialize_dynamic_data(payload, type);
  ASSERT_FALSE(decoded);
  EXPECT_NE(decoded.error().find("Decoded values exceed the limit of"), std::string::npos)
      << decoded.error();
}

}  // namespace
}  // namespace zorvane::xtypes
