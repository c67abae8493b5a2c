#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "serialize/byte_order.hpp"

namespace zorvane::xtypes {

// The byte appender of the canonical type-object form: little-endian, alignment at most 4
// counted from the first byte, every length word reserved and patched in place. It writes the
// same bytes as an XCDR2 writer of that setting, with the fast path inline: type objects are
// serialized by the thousand in one load, a few hundred small writes each: every write is
// forced inline, a call costing more than the write.
//
// Writes into a buffer the caller keeps: bytes past `size()` are left over from earlier use,
// so every padding byte is written as zero here.
class CanonicalWriter {
 public:
  explicit CanonicalWriter(std::vector<std::uint8_t>& buffer) : buf_(buffer) {
    if (buf_.size() < kInitialSize) buf_.resize(kInitialSize);
    data_ = buf_.data();
    room_ = buf_.size();
  }

  std::size_t size() const { return len_; }
  std::span<const std::uint8_t> bytes() const { return {data_, len_}; }

  [[gnu::always_inline]] void write_bool(bool v) { *claim(1) = v ? 1 : 0; }
  [[gnu::always_inline]] void write_u8(std::uint8_t v) { *claim(1) = v; }
  [[gnu::always_inline]] void write_u16(std::uint16_t v) { put(v); }
  [[gnu::always_inline]] void write_i16(std::int16_t v) { put(static_cast<std::uint16_t>(v)); }
  [[gnu::always_inline]] void write_u32(std::uint32_t v) { put(v); }
  [[gnu::always_inline]] void write_i32(std::int32_t v) { put(static_cast<std::uint32_t>(v)); }
  [[gnu::always_inline]] void write_u64(std::uint64_t v) { put(v); }
  [[gnu::always_inline]] void write_i64(std::int64_t v) { put(static_cast<std::uint64_t>(v)); }
  [[gnu::always_inline]] void write_f32(float v) { put(std::bit_cast<std::uint32_t>(v)); }
  [[gnu::always_inline]] void write_f64(double v) { put(std::bit_cast<std::uint64_t>(v)); }
  void write_bytes(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty()) std::memcpy(claim(bytes.size()), bytes.data(), bytes.size());
  }

  // Aligns to 4 and appends a zero length word; answers its position.
  std::size_t reserve_dheader() {
    write_u32(0);
    return len_ - 4;
  }
  // Stores at `pos` the number of bytes written after the length word there.
  void finish_dheader(std::size_t pos) {
    std::uint32_t v = static_cast<std::uint32_t>(len_ - pos - 4);
    if constexpr (!serialize::kHostLittleEndian) v = serialize::byte_swap(v);
    std::memcpy(data_ + pos, &v, sizeof v);
  }

 private:
  static constexpr std::size_t kInitialSize = 1024;

  [[gnu::always_inline]] std::uint8_t* claim(std::size_t n) {
    if (room_ - len_ < n) [[unlikely]]
      grow(n);
    std::uint8_t* p = data_ + len_;
    len_ += n;
    return p;
  }
  // Kept out of line so that every write above stays a few instructions.
  [[gnu::noinline]] void grow(std::size_t n) {
    buf_.resize(std::max(buf_.size() * 2, len_ + n));
    data_ = buf_.data();
    room_ = buf_.size();
  }

  template <class U>
  [[gnu::always_inline]] void put(U v) {
    constexpr std::size_t a = sizeof(U) < 4 ? sizeof(U) : 4;
    const std::size_t pad = (0 - len_) & (a - 1);
    if constexpr (!serialize::kHostLittleEndian) v = serialize::byte_swap(v);
    std::uint8_t* p = claim(pad + sizeof(U));
    if constexpr (a > 1) {
      // Zeroes as many bytes as the value's alignment from the first padding byte, the value
      // written over the rest: no loop over the padding. The claim covers them, the value
      // being at least that wide.
      constexpr std::uint32_t kZero = 0;
      std::memcpy(p, &kZero, a);
    }
    std::memcpy(p + pad, &v, sizeof(U));
  }

  std::vector<std::uint8_t>& buf_;
  std::uint8_t* data_ = nullptr;
  std::size_t room_ = 0;
  std::size_t len_ = 0;
};

}  // namespace zorvane::xtypes
