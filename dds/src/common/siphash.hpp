#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zorvane::common {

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

// Hash for in-memory tables keyed by identifiers that may come from the network: SipHash-1-3
// under a key drawn at random once per process, so that peers cannot aim for collisions.
std::size_t table_hash(std::span<const std::uint8_t> bytes);

}  // namespace zorvane::common
