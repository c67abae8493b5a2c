#include "common/siphash.hpp"

#include <bit>
#include <random>

namespace zorvane::common {

namespace {

inline void sip_round(std::uint64_t (&v)[4]) {
  v[0] += v[1];
  v[1] = std::rotl(v[1], 13);
  v[1] ^= v[0];
  v[0] = std::rotl(v[0], 32);
  v[2] += v[3];
  v[3] = std::rotl(v[3], 16);
  v[3] ^= v[2];
  v[0] += v[3];
  v[3] = std::rotl(v[3], 21);
  v[3] ^= v[0];
  v[2] += v[1];
  v[1] = std::rotl(v[1], 17);
  v[1] ^= v[2];
  v[2] = std::rotl(v[2], 32);
}

}  // namespace

SipHasher::SipHasher(unsigned c_rounds, unsigned d_rounds, std::uint64_t k0, std::uint64_t k1)
    : c_rounds_(c_rounds),
      d_rounds_(d_rounds),
      v_{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
         k1 ^ 0x7465646279746573ULL} {}

void SipHasher::compress(std::uint64_t block) {
  v_[3] ^= block;
  for (unsigned i = 0; i < c_rounds_; ++i) sip_round(v_);
  v_[0] ^= block;
}

void SipHasher::write(std::span<const std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) {
    tail_ |= std::uint64_t{b} << (8 * (length_ % 8));
    ++length_;
    if (length_ % 8 == 0) {
      compress(tail_);
      tail_ = 0;
    }
  }
}

std::uint64_t SipHasher::finish() const {
  SipHasher s = *this;
  s.compress(s.tail_ | (static_cast<std::uint64_t>(length_ & 0xff) << 56));
  s.v_[2] ^= 0xff;
  for (unsigned i = 0; i < d_rounds_; ++i) sip_round(s.v_);
  return s.v_[0] ^ s.v_[1] ^ s.v_[2] ^ s.v_[3];
}

namespace {

std::uint64_t load_le64(const std::uint8_t* p) {
  std::uint64_t word = 0;
  for (int i = 0; i < 8; ++i) word |= std::uint64_t{p[i]} << (8 * i);
  return word;
}

// The one-shot hash a word at a time; equal to feeding `SipHasher` the same bytes, which goes a
// byte at a time so that pieces may end anywhere.
template <unsigned C, unsigned D>
std::uint64_t one_shot(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> bytes) {
  std::uint64_t v[4] = {k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL,
                        k0 ^ 0x6c7967656e657261ULL, k1 ^ 0x7465646279746573ULL};
  auto compress = [&v](std::uint64_t block) {
    v[3] ^= block;
    for (unsigned i = 0; i < C; ++i) sip_round(v);
    v[0] ^= block;
  };
  const std::uint8_t* p = bytes.data();
  const std::size_t whole = bytes.size() & ~std::size_t{7};
  for (std::size_t at = 0; at < whole; at += 8) compress(load_le64(p + at));
  std::uint64_t last = static_cast<std::uint64_t>(bytes.size() & 0xff) << 56;
  for (std::size_t i = 0; whole + i < bytes.size(); ++i) {
    last |= std::uint64_t{p[whole + i]} << (8 * i);
  }
  compress(last);
  v[2] ^= 0xff;
  for (unsigned i = 0; i < D; ++i) sip_round(v);
  return v[0] ^ v[1] ^ v[2] ^ v[3];
}

}  // namespace

std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> bytes) {
  return one_shot<1, 3>(k0, k1, bytes);
}

std::uint64_t siphash24(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> bytes) {
  return one_shot<2, 4>(k0, k1, bytes);
}

std::size_t table_hash(std::span<const std::uint8_t> bytes) {
  struct Key {
    std::uint64_t k0, k1;
  };
  static const Key key = [] {
    std::random_device rd;
    auto draw = [&rd] { return (std::uint64_t{rd()} << 32) | rd(); };
    return Key{draw(), draw()};
  }();
  return static_cast<std::size_t>(siphash13(key.k0, key.k1, bytes));
}

}  // namespace zorvane::common
