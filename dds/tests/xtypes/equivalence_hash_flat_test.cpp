/*
 * Exercises the hash table keyed by equivalence hashes, in its map and set forms, against the two
 * things that can lose an entry: collisions and growth. One key maker gives hashes that start
 * probing at the same place, the other gives hashes spread over the table. Each test fills a table
 * and then looks up the held keys and one absent key.
 */
#include "xtypes/equivalence_hash_flat.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace zorvane::xtypes {
namespace {

// Hashes alike in their leading word (where probing starts) and told apart only by their tail.
EquivalenceHash tail_hash(std::uint16_t tail) {
  EquivalenceHash h{};
  h.fill(0xAB);
  h[12] = static_cast<std::uint8_t>(tail >> 8);
  h[13] = static_cast<std::uint8_t>(tail);
  return h;
}

// Hashes spread over the leading word, as MD5 prefixes are.
EquivalenceHash spread_hash(std::uint32_t n) {
  EquivalenceHash h{};
  // The factor is odd, so multiplying modulo 2^32 gives different n different leading words.
  const std::uint32_t mixed = n * 2654435761u;
  for (std::size_t i = 0; i < 4; ++i) h[i] = static_cast<std::uint8_t>(mixed >> (8 * i));
  h[8] = static_cast<std::uint8_t>(n);
  h[9] = static_cast<std::uint8_t>(n >> 8);
  return h;
}

TEST(FlatEquivalenceHashMap, KeysOfOneProbeStartKeepTheirOwnValues) {
  FlatEquivalenceHashMap<std::uint32_t> map;
  EXPECT_EQ(map.find(tail_hash(1)), nullptr) << "an empty table finds nothing";
  // Forty keys on one probe run also make the table compare whole hashes, since the leading word
  // cannot tell them apart.
  for (std::uint16_t t = 0; t < 40; ++t) EXPECT_TRUE(map.insert_or_assign(tail_hash(t), t));
  EXPECT_FALSE(map.insert_or_assign(tail_hash(7), 700)) << "a held key is replaced, not added";
  EXPECT_EQ(map.size(), 40u);
  for (std::uint16_t t = 0; t < 40; ++t) {
    ASSERT_NE(map.find(tail_hash(t)), nullptr) << t;
    EXPECT_EQ(*map.find(tail_hash(t)), t == 7 ? 700u : t);
  }
  EXPECT_FALSE(map.contains(tail_hash(40))) << "the end of a probe run is an absent key";
}

TEST(FlatEquivalenceHashMap, GrowingKeepsEveryEntry) {
  struct Case {
    const char* what;
    bool reserve_first;
  };
  for (const Case c : {Case{"grown entry by entry", false}, Case{"room made first", true}}) {
    FlatEquivalenceHashMap<std::uint32_t> map;
    FlatEquivalenceHashSet set;
    if (c.reserve_first) {
      // Reserving first must change neither the contents nor the sizes, so both cases share the
      // checks below.
      map.reserve_more(3000);
      set.reserve_more(3000);
    }
    for (std::uint32_t n = 0; n < 3000; ++n) {
      map.insert_or_assign(spread_hash(n), n);
      EXPECT_TRUE(set.insert(spread_hash(n))) << c.what << " " << n;
    }
    EXPECT_FALSE(set.insert(spread_hash(5))) << c.what;
    EXPECT_EQ(map.size(), 3000u) << c.what;
    EXPECT_EQ(set.size(), 3000u) << c.what;
    for (std::uint32_t n = 0; n < 3000; ++n) {
      const std::uint32_t* value = map.find(spread_hash(n));
      ASSERT_NE(value, nullptr) << c.what << " " << n;
      EXPECT_EQ(*value, n) << c.what;
      EXPECT_TRUE(set.contains(spread_hash(n))) << c.what << " " << n;
    }
    EXPECT_FALSE(map.contains(spread_hash(3000))) << c.what;
  }
}

}  // namespace
}  // namespace zorvane::xtypes
