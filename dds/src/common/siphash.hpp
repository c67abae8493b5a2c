#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace zorvane::common {

namespace siphash_detail {

inline constexpr std::uint64_t kInit[4] = {0x736f6d6570736575ULL, 0x646f72616e646f6dULL,
                                           0x6c7967656e657261ULL, 0x7465646279746573ULL};

inline void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
  v0 += v1;
  v1 = std::rotl(v1, 13);
  v1 ^= v0;
  v0 = std::rotl(v0, 32);
  v2 += v3;
  v3 = std::rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = std::rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = std::rotl(v1, 17);
  v1 ^= v2;
  v2 = std::rotl(v2, 32);
}

inline std::uint64_t load_le64(const std::uint8_t* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

struct TableKey {
  std::uint64_t k0, k1;
};
TableKey draw_table_key();
// Inline, so that the fixed-size table hashes load the key without a call; one object for the
// whole program all the same.
inline const TableKey& table_key() {
  static const TableKey key = draw_table_key();
  return key;
}

}  // namespace siphash_detail

// SipHash with a 128-bit key (k0, k1) and a choice of rounds: `c` compression rounds per
// 8-byte block and `d` finalisation rounds (2-4 is the original, 1-3 the faster variant).
// Input can be fed in any number of pieces; the hash depends only on the concatenated bytes.
class SipHasher {
 public:
  SipHasher(unsigned c_rounds, unsigned d_rounds, std::uint64_t k0, std::uint64_t k1);

  static SipHasher sip13(std::uint64_t k0 = 0, std::uint64_t k1 = 0) {
    return SipHasher(1, 3, k0, k1);
  }
  static SipHasher sip24(std::uint64_t k0 = 0, std::uint64_t k1 = 0) {
    return SipHasher(2, 4, k0, k1);
  }

  void write(std::span<const std::uint8_t> bytes);
  void write(const void* data, std::size_t size) {
    write({static_cast<const std::uint8_t*>(data), size});
  }
  // The 64-bit hash of everything written so far; more bytes may be written afterwards.
  std::uint64_t finish() const;

 private:
  void compress(std::uint64_t block);

  unsigned c_rounds_;
  unsigned d_rounds_;
  std::uint64_t v_[4];
  std::uint64_t tail_ = 0;  // pending bytes, little-endian, fewer than 8
  std::size_t length_ = 0;  // bytes written in total
};

// One-shot forms.
std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> bytes);
std::uint64_t siphash24(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> bytes);

// siphash13 of exactly N bytes, unrolled and inline: the keys of hash tables (handles, GUIDs,
// prefixes) are short and of fixed size, and are hashed several times per sample.
template <std::size_t N>
std::uint64_t siphash13_fixed(std::uint64_t k0, std::uint64_t k1, const std::uint8_t* bytes) {
  using namespace siphash_detail;
  std::uint64_t v0 = k0 ^ kInit[0], v1 = k1 ^ kInit[1], v2 = k0 ^ kInit[2], v3 = k1 ^ kInit[3];
  const auto compress = [&](std::uint64_t block) {
    v3 ^= block;
    sip_round(v0, v1, v2, v3);
    v0 ^= block;
  };
  constexpr std::size_t kWhole = N - N % 8;
  for (std::size_t at = 0; at < kWhole; at += 8) compress(load_le64(bytes + at));
  std::uint64_t last = static_cast<std::uint64_t>(N & 0xff) << 56;
  for (std::size_t i = 0; i < N % 8; ++i) last |= std::uint64_t{bytes[kWhole + i]} << (8 * i);
  compress(last);
  v2 ^= 0xff;
  sip_round(v0, v1, v2, v3);
  sip_round(v0, v1, v2, v3);
  sip_round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

// Hash for in-memory tables keyed by identifiers that may come from the network: SipHash-1-3
// under a key drawn at random once per process, so that peers cannot aim for collisions.
std::size_t table_hash(std::span<const std::uint8_t> bytes);
// The same hash of a fixed-size array, inline.
template <std::size_t N>
std::size_t table_hash(const std::array<std::uint8_t, N>& bytes) {
  const auto& key = siphash_detail::table_key();
  return static_cast<std::size_t>(siphash13_fixed<N>(key.k0, key.k1, bytes.data()));
}

}  // namespace zorvane::common
