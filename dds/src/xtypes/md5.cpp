/*
 * Computes an MD5 digest in one call, using only local storage. Whole 64-byte blocks are
 * compressed straight from the input; what remains is copied into a local tail, padded, and
 * compressed as one or two further blocks. Four state words run through every compression, so the
 * blocks must be fed in message order. The final state is written out lowest byte first, and the
 * text overload forwards to the byte one.
 */
#include "xtypes/md5.hpp"

#include <cstring>

namespace zorvane::xtypes {

namespace {

// Computed here rather than through the crypto library: the digests are of type names and
// type objects, mostly a block or a few long, where setting up and finishing a library
// context cost more than the compression itself.

constexpr std::uint32_t rotate_left(std::uint32_t x, std::uint32_t n) {
  // n must lie in 1 to 31, since n = 0 would shift a 32-bit value by 32, which is undefined; the
  // steps use 4 to 23. For example, 0x80000001 rotated by 4 gives 0x10 | 0x8 = 0x18.
  return (x << n) | (x >> (32 - n));
}

// Builds the word from single bytes, so the result depends on neither the host's byte order nor
// the alignment of p: bytes 01 02 03 04 give 0x04030201. The casts keep the shift by 24 out of
// signed int.
std::uint32_t load_le(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// A bitwise choice without a branch: where a bit of x is 1 the bit of y comes through, where it is
// 0 that of z.
inline std::uint32_t f(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  return z ^ (x & (y ^ z));
}
// The same choice as f with z deciding: x where the bit of z is 1, y where it is 0.
inline std::uint32_t g(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  return y ^ (z & (x ^ y));
}
inline std::uint32_t h(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; }
inline std::uint32_t i(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (x | ~z); }

// One step: a = b + ((a + fn(b, c, d) + word + constant) <<< shift).
template <std::uint32_t (*Fn)(std::uint32_t, std::uint32_t, std::uint32_t)>
inline void step(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                 std::uint32_t word, std::uint32_t constant, std::uint32_t shift) {
  a = b + rotate_left(a + Fn(b, c, d) + word + constant, shift);
}

// The 64 steps written out: the word order and the shifts are constants the compiler folds.
void compress(std::uint32_t (&state)[4], const std::uint8_t* block) {
  std::uint32_t m[16];
  for (int k = 0; k < 16; ++k) m[k] = load_le(block + 4 * k);
  // The steps work on copies because the starting state is needed again at the end.
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

  // The argument order turns by one place per step, so each step updates the variable the next one
  // reads as b; after four steps the order is back at a, b, c, d.
  step<f>(a, b, c, d, m[0], 0xd76aa478, 7);
  step<f>(d, a, b, c, m[1], 0xe8c7b756, 12);
  step<f>(c, d, a, b, m[2], 0x242070db, 17);
  step<f>(b, c, d, a, m[3], 0xc1bdceee, 22);
  step<f>(a, b, c, d, m[4], 0xf57c0faf, 7);
  step<f>(d, a, b, c, m[5], 0x4787c62a, 12);
  step<f>(c, d, a, b, m[6], 0xa8304613, 17);
  step<f>(b, c, d, a, m[7], 0xfd469501, 22);
  step<f>(a, b, c, d, m[8], 0x698098d8, 7);
  step<f>(d, a, b, c, m[9], 0x8b44f7af, 12);
  step<f>(c, d, a, b, m[10], 0xffff5bb1, 17);
  step<f>(b, c, d, a, m[11], 0x895cd7be, 22);
  step<f>(a, b, c, d, m[12], 0x6b901122, 7);
  step<f>(d, a, b, c, m[13], 0xfd987193, 12);
  step<f>(c, d, a, b, m[14], 0xa679438e, 17);
  step<f>(b, c, d, a, m[15], 0x49b40821, 22);

  // The word index now advances by 5 modulo 16 from 1: 1, 6, 11, 0, 5 and so on, using each word
  // once.
  step<g>(a, b, c, d, m[1], 0xf61e2562, 5);
  step<g>(d, a, b, c, m[6], 0xc040b340, 9);
  step<g>(c, d, a, b, m[11], 0x265e5a51, 14);
  step<g>(b, c, d, a, m[0], 0xe9b6c7aa, 20);
  step<g>(a, b, c, d, m[5], 0xd62f105d, 5);
  step<g>(d, a, b, c, m[10], 0x02441453, 9);
  step<g>(c, d, a, b, m[15], 0xd8a1e681, 14);
  step<g>(b, c, d, a, m[4], 0xe7d3fbc8, 20);
  step<g>(a, b, c, d, m[9], 0x21e1cde6, 5);
  step<g>(d, a, b, c, m[14], 0xc33707d6, 9);
  step<g>(c, d, a, b, m[3], 0xf4d50d87, 14);
  step<g>(b, c, d, a, m[8], 0x455a14ed, 20);
  step<g>(a, b, c, d, m[13], 0xa9e3e905, 5);
  step<g>(d, a, b, c, m[2], 0xfcefa3f8, 9);
  step<g>(c, d, a, b, m[7], 0x676f02d9, 14);
  step<g>(b, c, d, a, m[12], 0x8d2a4c8a, 20);

  // Here the index advances by 3 modulo 16 from 5: 5, 8, 11, 14, 1.
  step<h>(a, b, c, d, m[5], 0xfffa3942, 4);
  step<h>(d, a, b, c, m[8], 0x8771f681, 11);
  step<h>(c, d, a, b, m[11], 0x6d9d6122, 16);
  step<h>(b, c, d, a, m[14], 0xfde5380c, 23);
  step<h>(a, b, c, d, m[1], 0xa4beea44, 4);
  step<h>(d, a, b, c, m[4], 0x4bdecfa9, 11);
  step<h>(c, d, a, b, m[7], 0xf6bb4b60, 16);
  step<h>(b, c, d, a, m[10], 0xbebfbc70, 23);
  step<h>(a, b, c, d, m[13], 0x289b7ec6, 4);
  step<h>(d, a, b, c, m[0], 0xeaa127fa, 11);
  step<h>(c, d, a, b, m[3], 0xd4ef3085, 16);
  step<h>(b, c, d, a, m[6], 0x04881d05, 23);
  step<h>(a, b, c, d, m[9], 0xd9d4d039, 4);
  step<h>(d, a, b, c, m[12], 0xe6db99e5, 11);
  step<h>(c, d, a, b, m[15], 0x1fa27cf8, 16);
  step<h>(b, c, d, a, m[2], 0xc4ac5665, 23);

  // Here it advances by 7 modulo 16 from 0: 0, 7, 14, 5, 12.
  step<i>(a, b, c, d, m[0], 0xf4292244, 6);
  step<i>(d, a, b, c, m[7], 0x432aff97, 10);
  step<i>(c, d, a, b, m[14], 0xab9423a7, 15);
  step<i>(b, c, d, a, m[5], 0xfc93a039, 21);
  step<i>(a, b, c, d, m[12], 0x655b59c3, 6);
  step<i>(d, a, b, c, m[3], 0x8f0ccc92, 10);
  step<i>(c, d, a, b, m[10], 0xffeff47d, 15);
  step<i>(b, c, d, a, m[1], 0x85845dd1, 21);
  step<i>(a, b, c, d, m[8], 0x6fa87e4f, 6);
  step<i>(d, a, b, c, m[15], 0xfe2ce6e0, 10);
  step<i>(c, d, a, b, m[6], 0xa3014314, 15);
  step<i>(b, c, d, a, m[13], 0x4e0811a1, 21);
  step<i>(a, b, c, d, m[4], 0xf7537e82, 6);
  step<i>(d, a, b, c, m[11], 0xbd3af235, 10);
  step<i>(c, d, a, b, m[2], 0x2ad7d2bb, 15);
  step<i>(b, c, d, a, m[9], 0xeb86d391, 21);

  // Adding to the starting state, not replacing it, chains this block to those before it.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

Md5Digest md5(std::span<const std::uint8_t> bytes) {
  std::uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  const std::size_t whole = bytes.size() / 64 * 64;
  for (std::size_t at = 0; at < whole; at += 64) compress(state, bytes.data() + at);
  // The rest, the 0x80 marker, zeros, and the bit length: one block, or two when the rest
  // leaves no room for the length.
  std::uint8_t tail[128] = {};
  const std::size_t rest = bytes.size() - whole;
  // An empty span may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (rest > 0) std::memcpy(tail, bytes.data() + whole, rest);
  tail[rest] = 0x80;
  // With 55 bytes left, 55 + 1 marker + 8 length bytes fill exactly 64; with 56 the sum is 65 and
  // a second block is needed.
  const std::size_t tail_size = rest < 56 ? 64 : 128;
  // Counts the whole message, not just the tail: 3 bytes give 24, stored as 0x18 and seven zeros.
  const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
  for (int i = 0; i < 8; ++i) tail[tail_size - 8 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
  compress(state, tail);
  if (tail_size == 128) compress(state, tail + 64);
  Md5Digest digest{};
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 4; ++k) digest[4 * i + k] = static_cast<std::uint8_t>(state[i] >> (8 * k));
  }
  return digest;
}

Md5Digest md5(std::string_view text) {
  return md5(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace zorvane::xtypes
