#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "serialize/byte_order.hpp"
#include "serialize/error.hpp"

namespace zorvane::serialize::cdr {

// The output cursor that both CDR writers share: a growable byte buffer, the byte order of
// the body, and where alignment is counted from. Every write appends at the end; only words
// reserved earlier as zeros are overwritten in place (`patch_u16`, `patch_u32`).
//
// Not virtual on purpose: the fixed-width writes are on every codec's hot path and stay
// inline. A writer belongs to one thread and one serialization.
class CdrWriter {
 public:
  bool big_endian() const { return big_endian_; }
  // Offset in the buffer from which alignment is counted.
  std::size_t alignment_base() const { return base_; }
  // Largest alignment any value gets (8 in XCDR1, 4 in XCDR2).
  std::size_t max_alignment() const { return max_align_; }

  std::size_t size() const { return len_; }
  std::span<const std::uint8_t> bytes() const { return {buf_.data(), len_}; }
  void reserve(std::size_t capacity) { buf_.reserve(capacity); }
  // Ends the writer and hands its buffer over.
  std::vector<std::uint8_t> into_bytes() && {
    buf_.resize(len_);
    return std::move(buf_);
  }

  // Appends zero bytes until the distance from the alignment base is a multiple of `a`
  // (1, 2, 4 or 8); an alignment above the writer's maximum is capped to it.
  void align(std::size_t a) {
    if (a > max_align_) a = max_align_;
    extend((base_ - len_) & (a - 1));
  }

  // Fixed-width values, each aligned to min(width, max alignment), in the writer's byte
  // order. Booleans are written as 0 or 1.
  void write_bool(bool v) { *extend(1) = v ? 1 : 0; }
  void write_u8(std::uint8_t v) { *extend(1) = v; }
  void write_i8(std::int8_t v) { *extend(1) = static_cast<std::uint8_t>(v); }
  void write_u16(std::uint16_t v) { put(v); }
  void write_i16(std::int16_t v) { put(static_cast<std::uint16_t>(v)); }
  void write_u32(std::uint32_t v) { put(v); }
  void write_i32(std::int32_t v) { put(static_cast<std::uint32_t>(v)); }
  void write_u64(std::uint64_t v) { put(v); }
  void write_i64(std::int64_t v) { put(static_cast<std::uint64_t>(v)); }
  void write_f32(float v) { put(std::bit_cast<std::uint32_t>(v)); }
  void write_f64(double v) { put(std::bit_cast<std::uint64_t>(v)); }

  // Appends the bytes as they are: no alignment, no byte swapping, one block copy.
  void write_bytes(std::span<const std::uint8_t> bytes);
  // Appends `values.size() / width` values of `width` bytes (1, 2, 4 or 8) each, given in the
  // host's byte order: aligned once as one such value (not at all when there are none), then
  // in one block copy, each value reversed afterwards when the writer's order is not the
  // host's. The same bytes as writing the values one by one.
  void write_array(std::span<const std::uint8_t> values, std::size_t width);

  // Overwrite a word at `pos` in the writer's byte order. The word must lie inside the
  // buffer; anything else is a fault of the caller and ends the process.
  void patch_u16(std::size_t pos, std::uint16_t value);
  void patch_u32(std::size_t pos, std::uint32_t value);

 protected:
  CdrWriter(std::vector<std::uint8_t>&& buf, bool big_endian, std::size_t base,
            std::size_t max_align)
      : buf_(std::move(buf)),
        len_(buf_.size()),
        big_endian_(big_endian),
        base_(base),
        max_align_(max_align) {}

  // Moves everything from `pos` on `count` bytes towards the end, leaving zeros behind.
  void insert_zeros(std::size_t pos, std::size_t count);

 private:
  template <class U>
  static U to_order(U v, bool big_endian) {
    return needs_swap(!big_endian) ? byte_swap(v) : v;
  }

  // Claims `n` bytes at the end; they are zero until written.
  std::uint8_t* extend(std::size_t n) {
    if (buf_.size() - len_ < n) grow(n);
    std::uint8_t* p = buf_.data() + len_;
    len_ += n;
    return p;
  }
  void grow(std::size_t n);

  template <class U>
  void put(U v) {
    const std::size_t a = sizeof(U) < max_align_ ? sizeof(U) : max_align_;
    const std::size_t pad = (base_ - len_) & (a - 1);
    v = to_order(v, big_endian_);
    std::memcpy(extend(pad + sizeof(U)) + pad, &v, sizeof(U));
  }

  void check_patch(std::size_t pos, std::size_t width) const;

  // The first `len_` bytes are the output. The vector is kept somewhat longer than that so
  // small writes need no call into it; the bytes past `len_` are always zero, which is what
  // padding needs.
  std::vector<std::uint8_t> buf_;
  std::size_t len_;
  bool big_endian_;
  std::size_t base_;
  std::size_t max_align_;
};

// Runs the value writer of a member write; a writer that cannot fail may return nothing.
template <class F, class W>
SerializeResult<void> run_value_writer(F& value_writer, W& w) {
  if constexpr (std::is_void_v<std::invoke_result_t<F&, W&>>) {
    value_writer(w);
    return {};
  } else {
    return value_writer(w);
  }
}

// Runs an encoding step that answers a `DdsResult<void>`, turning its failure into the
// writers' error: `serialization_error_from`, found with the error's type.
template <class F, class W>
SerializeResult<void> run_dds_step(F& step, W& w) {
  auto result = step(w);
  if (!result) return tl::unexpected(serialization_error_from(result.error()));
  return {};
}

}  // namespace zorvane::serialize::cdr
