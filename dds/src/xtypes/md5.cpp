#include "xtypes/md5.hpp"

#include <cstring>

namespace zorvane::xtypes {

namespace {

// Computed here rather than through the crypto library: the inputs are type names and type
// objects of a few hundred bytes, hashed by the thousand in one load, and the library's digest
// context costs more per call than the rounds of such an input.

constexpr std::uint32_t rotl(std::uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

std::uint32_t load_le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

void store_le32(std::uint32_t v, std::uint8_t* p) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

struct Md5State {
  std::uint32_t a = 0x67452301, b = 0xefcdab89, c = 0x98badcfe, d = 0x10325476;
};

// Each step: a += f(b, c, d) + word + constant, rotated, plus b (RFC 1321, 3.4).
#define ZORVANE_MD5_STEP(f, a, b, c, d, k, s, t) a = b + rotl(a + f(b, c, d) + x[k] + (t), s)

constexpr std::uint32_t f1(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  return d ^ (b & (c ^ d));
}
constexpr std::uint32_t f2(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  return c ^ (d & (b ^ c));
}
constexpr std::uint32_t f3(std::uint32_t b, std::uint32_t c, std::uint32_t d) { return b ^ c ^ d; }
constexpr std::uint32_t f4(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  return c ^ (b | ~d);
}

void compress(Md5State& state, const std::uint8_t* block) {
  std::uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = load_le32(block + 4 * i);
  std::uint32_t a = state.a, b = state.b, c = state.c, d = state.d;

  ZORVANE_MD5_STEP(f1, a, b, c, d, 0, 7, 0xd76aa478);
  ZORVANE_MD5_STEP(f1, d, a, b, c, 1, 12, 0xe8c7b756);
  ZORVANE_MD5_STEP(f1, c, d, a, b, 2, 17, 0x242070db);
  ZORVANE_MD5_STEP(f1, b, c, d, a, 3, 22, 0xc1bdceee);
  ZORVANE_MD5_STEP(f1, a, b, c, d, 4, 7, 0xf57c0faf);
  ZORVANE_MD5_STEP(f1, d, a, b, c, 5, 12, 0x4787c62a);
  ZORVANE_MD5_STEP(f1, c, d, a, b, 6, 17, 0xa8304613);
  ZORVANE_MD5_STEP(f1, b, c, d, a, 7, 22, 0xfd469501);
  ZORVANE_MD5_STEP(f1, a, b, c, d, 8, 7, 0x698098d8);
  ZORVANE_MD5_STEP(f1, d, a, b, c, 9, 12, 0x8b44f7af);
  ZORVANE_MD5_STEP(f1, c, d, a, b, 10, 17, 0xffff5bb1);
  ZORVANE_MD5_STEP(f1, b, c, d, a, 11, 22, 0x895cd7be);
  ZORVANE_MD5_STEP(f1, a, b, c, d, 12, 7, 0x6b901122);
  ZORVANE_MD5_STEP(f1, d, a, b, c, 13, 12, 0xfd987193);
  ZORVANE_MD5_STEP(f1, c, d, a, b, 14, 17, 0xa679438e);
  ZORVANE_MD5_STEP(f1, b, c, d, a, 15, 22, 0x49b40821);

  ZORVANE_MD5_STEP(f2, a, b, c, d, 1, 5, 0xf61e2562);
  ZORVANE_MD5_STEP(f2, d, a, b, c, 6, 9, 0xc040b340);
  ZORVANE_MD5_STEP(f2, c, d, a, b, 11, 14, 0x265e5a51);
  ZORVANE_MD5_STEP(f2, b, c, d, a, 0, 20, 0xe9b6c7aa);
  ZORVANE_MD5_STEP(f2, a, b, c, d, 5, 5, 0xd62f105d);
  ZORVANE_MD5_STEP(f2, d, a, b, c, 10, 9, 0x02441453);
  ZORVANE_MD5_STEP(f2, c, d, a, b, 15, 14, 0xd8a1e681);
  ZORVANE_MD5_STEP(f2, b, c, d, a, 4, 20, 0xe7d3fbc8);
  ZORVANE_MD5_STEP(f2, a, b, c, d, 9, 5, 0x21e1cde6);
  ZORVANE_MD5_STEP(f2, d, a, b, c, 14, 9, 0xc33707d6);
  ZORVANE_MD5_STEP(f2, c, d, a, b, 3, 14, 0xf4d50d87);
  ZORVANE_MD5_STEP(f2, b, c, d, a, 8, 20, 0x455a14ed);
  ZORVANE_MD5_STEP(f2, a, b, c, d, 13, 5, 0xa9e3e905);
  ZORVANE_MD5_STEP(f2, d, a, b, c, 2, 9, 0xfcefa3f8);
  ZORVANE_MD5_STEP(f2, c, d, a, b, 7, 14, 0x676f02d9);
  ZORVANE_MD5_STEP(f2, b, c, d, a, 12, 20, 0x8d2a4c8a);

  ZORVANE_MD5_STEP(f3, a, b, c, d, 5, 4, 0xfffa3942);
  ZORVANE_MD5_STEP(f3, d, a, b, c, 8, 11, 0x8771f681);
  ZORVANE_MD5_STEP(f3, c, d, a, b, 11, 16, 0x6d9d6122);
  ZORVANE_MD5_STEP(f3, b, c, d, a, 14, 23, 0xfde5380c);
  ZORVANE_MD5_STEP(f3, a, b, c, d, 1, 4, 0xa4beea44);
  ZORVANE_MD5_STEP(f3, d, a, b, c, 4, 11, 0x4bdecfa9);
  ZORVANE_MD5_STEP(f3, c, d, a, b, 7, 16, 0xf6bb4b60);
  ZORVANE_MD5_STEP(f3, b, c, d, a, 10, 23, 0xbebfbc70);
  ZORVANE_MD5_STEP(f3, a, b, c, d, 13, 4, 0x289b7ec6);
  ZORVANE_MD5_STEP(f3, d, a, b, c, 0, 11, 0xeaa127fa);
  ZORVANE_MD5_STEP(f3, c, d, a, b, 3, 16, 0xd4ef3085);
  ZORVANE_MD5_STEP(f3, b, c, d, a, 6, 23, 0x04881d05);
  ZORVANE_MD5_STEP(f3, a, b, c, d, 9, 4, 0xd9d4d039);
  ZORVANE_MD5_STEP(f3, d, a, b, c, 12, 11, 0xe6db99e5);
  ZORVANE_MD5_STEP(f3, c, d, a, b, 15, 16, 0x1fa27cf8);
  ZORVANE_MD5_STEP(f3, b, c, d, a, 2, 23, 0xc4ac5665);

  ZORVANE_MD5_STEP(f4, a, b, c, d, 0, 6, 0xf4292244);
  ZORVANE_MD5_STEP(f4, d, a, b, c, 7, 10, 0x432aff97);
  ZORVANE_MD5_STEP(f4, c, d, a, b, 14, 15, 0xab9423a7);
  ZORVANE_MD5_STEP(f4, b, c, d, a, 5, 21, 0xfc93a039);
  ZORVANE_MD5_STEP(f4, a, b, c, d, 12, 6, 0x655b59c3);
  ZORVANE_MD5_STEP(f4, d, a, b, c, 3, 10, 0x8f0ccc92);
  ZORVANE_MD5_STEP(f4, c, d, a, b, 10, 15, 0xffeff47d);
  ZORVANE_MD5_STEP(f4, b, c, d, a, 1, 21, 0x85845dd1);
  ZORVANE_MD5_STEP(f4, a, b, c, d, 8, 6, 0x6fa87e4f);
  ZORVANE_MD5_STEP(f4, d, a, b, c, 15, 10, 0xfe2ce6e0);
  ZORVANE_MD5_STEP(f4, c, d, a, b, 6, 15, 0xa3014314);
  ZORVANE_MD5_STEP(f4, b, c, d, a, 13, 21, 0x4e0811a1);
  ZORVANE_MD5_STEP(f4, a, b, c, d, 4, 6, 0xf7537e82);
  ZORVANE_MD5_STEP(f4, d, a, b, c, 11, 10, 0xbd3af235);
  ZORVANE_MD5_STEP(f4, c, d, a, b, 2, 15, 0x2ad7d2bb);
  ZORVANE_MD5_STEP(f4, b, c, d, a, 9, 21, 0xeb86d391);

  state.a += a;
  state.b += b;
  state.c += c;
  state.d += d;
}

#undef ZORVANE_MD5_STEP

}  // namespace

Md5Digest md5(std::span<const std::uint8_t> bytes) {
  Md5State state;
  const std::size_t whole = bytes.size() / 64 * 64;
  for (std::size_t at = 0; at < whole; at += 64) compress(state, bytes.data() + at);

  // The rest, the 0x80 marker, zeros and the bit length in the last eight bytes: one block,
  // or two when fewer than nine bytes are left after the rest.
  std::uint8_t tail[128] = {};
  const std::size_t rest = bytes.size() - whole;
  if (rest > 0) std::memcpy(tail, bytes.data() + whole, rest);
  tail[rest] = 0x80;
  const std::size_t tail_size = rest < 56 ? 64 : 128;
  const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
  for (int i = 0; i < 8; ++i) tail[tail_size - 8 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
  compress(state, tail);
  if (tail_size == 128) compress(state, tail + 64);

  Md5Digest digest{};
  store_le32(state.a, digest.data());
  store_le32(state.b, digest.data() + 4);
  store_le32(state.c, digest.data() + 8);
  store_le32(state.d, digest.data() + 12);
  return digest;
}

Md5Digest md5(std::string_view text) {
  return md5(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace zorvane::xtypes
