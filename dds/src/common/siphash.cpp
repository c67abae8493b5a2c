#include "common/siphash.hpp"

#include <bit>
#include <random>

namespace zorvane::common {

namespace {

void sip_round(std::uint64_t (&v)[4]) {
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

std::uint64_t load_le64(const std::uint8_t* p) {
  std::uint64_t word = 0;
  for (int i = 0; i < 8; ++i) word |= std::uint64_t{p[i]} << (8 * i);
  return word;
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
  std::size_t at = 0;
  auto take_byte = [&] {
    tail_ |= std::uint64_t{bytes[at++]} << (8 * (length_ % 8));
    ++length_;
    if (length_ % 8 == 0) {
      compress(tail_);
      tail_ = 0;
    }
  };
  // A block begun by an earlier piece is filled byte by byte, then whole blocks go at once.
  while (at < bytes.size() && length_ % 8 != 0) take_byte();
  for (; bytes.size() - at >= 8; at += 8) {
    compress(load_le64(bytes.data() + at));
    length_ += 8;
  }
  while (at < bytes.size()) take_byte();
}

std::uint64_t SipHasher::finish() const {
  SipHasher s = *this;
  s.compress(s.tail_ | (static_cast<std::uint64_t>(length_ & 0xff) << 56));
  s.v_[2] ^= 0xff;
  for (unsigned i = 0; i < d_rounds_; ++i) sip_round(s.v_);
  return s.v_[0] ^ s.v_[1] ^ s.v_[2] ^ s.v_[3];
}

std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> bytes) {
  SipHasher h = SipHasher::sip13(k0, k1);
  h.write(bytes);
  return h.finish();
}

std::uint64_t siphash24(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> bytes) {
  SipHasher h = SipHasher::sip24(k0, k1);
  h.write(bytes);
  return h.finish();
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
