#include "common/siphash.hpp"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace zorvane::common {
namespace {

std::vector<std::uint8_t> counting(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i);
  return v;
}

// The key 00 01 .. 0f as the two little-endian words.
constexpr std::uint64_t kRefK0 = 0x0706050403020100ULL;
constexpr std::uint64_t kRefK1 = 0x0f0e0d0c0b0a0908ULL;

struct Vector {
  std::size_t length;  // message 00 01 .. length-1
  std::uint64_t hash;
};

// From the published SipHash-2-4 reference vectors.
constexpr Vector kSip24[] = {
    {0, 0x726fdb47dd0e0e31ULL},  {1, 0x74f839c593dc67fdULL},  {2, 0x0d6c8009d9a94f5aULL},
    {3, 0x85676696d7fb7e2dULL},  {7, 0xab0200f58b01d137ULL},  {8, 0x93f5f5799a932462ULL},
    {9, 0x9e0082df0ba9e4b0ULL},  {15, 0xa129ca6149be45e5ULL}, {16, 0x3f2acc7f57c29bdbULL},
    {63, 0x958a324ceb064572ULL},
};

// SipHash-1-3 with both keys zero, as CPython's bytes hash gives it under PYTHONHASHSEED=0
// (printed as signed 64-bit numbers, e.g. hash(bytes(range(15))) = -932606700130547222).
constexpr Vector kSip13ZeroKey[] = {
    {1, 0x68a914128e01e473ULL},  {7, 0x2f098ab0c751325aULL},  {8, 0xead411e67ebe2eeaULL},
    {15, 0xf30eb725bb91c9eaULL}, {16, 0x8972188433a5c5b7ULL},
};

TEST(SipHash, Sip24ReferenceVectors) {
  for (const auto& v : kSip24) {
    SCOPED_TRACE(v.length);
    EXPECT_EQ(siphash24(kRefK0, kRefK1, counting(v.length)), v.hash);
  }
}

TEST(SipHash, Sip13ZeroKeys) {
  for (const auto& v : kSip13ZeroKey) {
    SCOPED_TRACE(v.length);
    EXPECT_EQ(siphash13(0, 0, counting(v.length)), v.hash);
  }
  EXPECT_EQ(static_cast<std::int64_t>(siphash13(0, 0, counting(15))), -932606700130547222LL);
  const std::uint8_t word[] = {'z', 'o', 'r', 'v', 'a', 'n', 'e'};
  EXPECT_EQ(static_cast<std::int64_t>(siphash13(0, 0, word)), -522556159157401300LL);
}

// Feeding in pieces must not depend on where the pieces end, including inside a block and
// after finish() was already asked once.
TEST(SipHash, StreamingMatchesOneShot) {
  const auto msg = counting(63);
  for (std::size_t first = 0; first <= msg.size(); first += 5) {
    for (std::size_t second = first; second <= msg.size(); second += 3) {
      SipHasher h = SipHasher::sip24(kRefK0, kRefK1);
      h.write(msg.data(), first);
      (void)h.finish();
      h.write(msg.data() + first, second - first);
      h.write(msg.data() + second, msg.size() - second);
      ASSERT_EQ(h.finish(), 0x958a324ceb064572ULL) << first << " " << second;
    }
  }
  // Whole blocks go a word at a time: fed one byte at a time instead, every length gives the
  // same hash, for both round counts.
  for (std::size_t length = 0; length <= 40; ++length) {
    const auto bytes = counting(length);
    SipHasher h13 = SipHasher::sip13(kRefK0, kRefK1);
    SipHasher h24 = SipHasher::sip24(kRefK0, kRefK1);
    for (std::uint8_t b : bytes) {
      h13.write(&b, 1);
      h24.write(&b, 1);
    }
    ASSERT_EQ(siphash13(kRefK0, kRefK1, bytes), h13.finish()) << length;
    ASSERT_EQ(siphash24(kRefK0, kRefK1, bytes), h24.finish()) << length;
  }
}

// The unrolled fixed-size form is the general one: every length up to 24 (the handles, GUIDs
// and prefixes of the tables are 16 and 12), under several keys and inputs.
template <std::size_t... N>
void expect_fixed_matches_general(std::index_sequence<N...>) {
  const std::pair<std::uint64_t, std::uint64_t> keys[] = {
      {0, 0}, {kRefK0, kRefK1}, {~0ULL, 0x8000000000000001ULL}};
  const auto check = [&]<std::size_t Length>() {
    for (const auto& [k0, k1] : keys) {
      for (std::uint8_t fill : {std::uint8_t{0x00}, std::uint8_t{0x5a}, std::uint8_t{0xff}}) {
        std::array<std::uint8_t, Length> bytes{};
        for (std::size_t i = 0; i < Length; ++i) {
          bytes[i] = static_cast<std::uint8_t>(fill ^ (i * 37));
        }
        ASSERT_EQ(siphash13_fixed<Length>(k0, k1, bytes.data()), siphash13(k0, k1, bytes))
            << Length << " " << int{fill};
        ASSERT_EQ(table_hash(bytes), table_hash(std::span<const std::uint8_t>(bytes)))
            << Length << " " << int{fill};
      }
    }
  };
  (check.template operator()<N>(), ...);
}

TEST(SipHash, FixedSizeFormMatchesGeneral) {
  expect_fixed_matches_general(std::make_index_sequence<25>());
  for (const auto& v : kSip13ZeroKey) {
    if (v.length != 16) continue;
    EXPECT_EQ(siphash13_fixed<16>(0, 0, counting(16).data()), v.hash);
  }
}

TEST(SipHash, TableHashDependsOnEveryByte) {
  auto a = counting(16);
  const std::size_t base = table_hash(a);
  EXPECT_EQ(table_hash(a), base);
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto b = a;
    b[i] ^= 0x80;
    EXPECT_NE(table_hash(b), base) << i;
  }
}

}  // namespace
}  // namespace zorvane::common
