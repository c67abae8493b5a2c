/*
 * Computes SipHash by mixing 8-byte little-endian blocks into four state words. Bytes that do not
 * fill a block wait in tail_ between writes, and finish closes the hash with them. table_hash runs
 * the 1-3 variant under the per-process key.
 */
#include "common/siphash.hpp"

#include <random>

namespace zorvane::common {

using siphash_detail::kInit;
using siphash_detail::load_le64;

SipHasher::SipHasher(unsigned c_rounds, unsigned d_rounds, std::uint64_t k0, std::uint64_t k1)
    : c_rounds_(c_rounds),
      d_rounds_(d_rounds),
      v_{k0 ^ kInit[0], k1 ^ kInit[1], k0 ^ kInit[2], k1 ^ kInit[3]} {}

void SipHasher::compress(std::uint64_t block) {
  v_[3] ^= block;
  for (unsigned i = 0; i < c_rounds_; ++i) siphash_detail::sip_round(v_[0], v_[1], v_[2], v_[3]);
  v_[0] ^= block;
}

void SipHasher::write(std::span<const std::uint8_t> bytes) {
  std::size_t at = 0;
  auto take_byte = [&] {
    // The byte's place follows from the total length: at length_ 10 it is shifted by 16 bits.
    tail_ |= std::uint64_t{bytes[at++]} << (8 * (length_ % 8));
    ++length_;
    if (length_ % 8 == 0) {
      compress(tail_);
      tail_ = 0;
    }
  };
  // A block begun by an earlier piece is filled byte by byte, then whole blocks go at once.
  while (at < bytes.size() && length_ % 8 != 0) take_byte();
  // Whole blocks skip tail_, which is empty here unless the input ran out. With 3 bytes pending
  // and 20 new, 5 complete the block, 8 go whole and 7 wait.
  for (; bytes.size() - at >= 8; at += 8) {
    compress(load_le64(bytes.data() + at));
    length_ += 8;
  }
  while (at < bytes.size()) take_byte();
}

std::uint64_t SipHasher::finish() const {
  // Finalising a copy leaves the running state fit for further writes.
  SipHasher s = *this;
  // At most 7 bytes are pending, so the top byte is free for the length modulo 256.
  s.compress(s.tail_ | (static_cast<std::uint64_t>(length_ & 0xff) << 56));
  s.v_[2] ^= 0xff;
  for (unsigned i = 0; i < d_rounds_; ++i)
    siphash_detail::sip_round(s.v_[0], s.v_[1], s.v_[2], s.v_[3]);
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

siphash_detail::TableKey siphash_detail::draw_table_key() {
  std::random_device rd;
  // Each rd() call gives 32 bits, so two make one key word.
  auto draw = [&rd] { return (std::uint64_t{rd()} << 32) | rd(); };
  return TableKey{draw(), draw()};
}

// Must agree with the array overload, which hashes equal bytes to the same value through
// siphash13_fixed.
std::size_t table_hash(std::span<const std::uint8_t> bytes) {
  const auto& key = siphash_detail::table_key();
  return static_cast<std::size_t>(siphash13(key.k0, key.k1, bytes));
}

}  // namespace zorvane::common
