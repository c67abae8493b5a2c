#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "serialize/byte_cursor.hpp"
#include "serialize/byte_order.hpp"
#include "serialize/error.hpp"

namespace zorvane::serialize::cdr {

inline constexpr std::uint16_t kPidExtended = 0x3f01;
inline constexpr std::uint16_t kPidListEnd = 0x3f02;

// An XCDR1 parameter header as read by `Xcdr1Reader::read_parameter_header`.
struct ParameterHeader {
  enum class Form : std::uint8_t { ListEnd, Extended, Short };
  Form form;
  // Short: the 14-bit parameter id; extended: the 32-bit member id; list end: 0.
  std::uint32_t id;
  bool must_understand;
  // Short: the 16-bit value length; extended: the 32-bit value size; list end: 0.
  std::uint32_t length;

  friend bool operator==(const ParameterHeader&, const ParameterHeader&) = default;
};

// XCDR1 read cursor over one contiguous slice or over a list of segments read in place (never
// joined). Alignment is relative to the input's first byte and 8-byte values align to 8; the
// bounds follow the rules of `ByteCursor`, applied to the input's length. It
// borrows the bytes and, for segments, the list of them; both must outlive it and stay
// unchanged. Results and positions after failures follow `Xcdr2Reader`. Not shared between
// threads.
class Xcdr1Reader {
 public:
  Xcdr1Reader(std::span<const std::uint8_t> data, bool swap)
      : slice_(data), available_(data.size()), swap_(swap) {}
  // The input starts `base` bytes into the concatenation of `segments`.
  Xcdr1Reader(std::span<const std::span<const std::uint8_t>> segments, std::size_t base, bool swap);

  // Input of a payload body, the bytes after its 4-byte encapsulation header.
  static Xcdr1Reader for_payload_body(std::span<const std::uint8_t> body, bool little_endian) {
    return Xcdr1Reader(body, needs_swap(little_endian));
  }

  std::size_t pos() const { return pos_; }
  void set_pos(std::size_t pos) { pos_ = pos; }
  bool swap() const { return swap_; }
  bool segmented() const { return segmented_; }
  // Bytes of the input (slice length, or segment lengths minus `base`).
  std::size_t available() const { return available_; }
  std::size_t remaining() const { return bytes_after(available_, pos_); }
  // `count` elements of at least `min_element_size` bytes each fit in what remains.
  bool fits(std::uint64_t count, std::uint64_t min_element_size) const {
    return count_fits(count, min_element_size, remaining());
  }

  SerializeResult<bool> read_bool() {
    auto b = read_primitive<std::uint8_t>();
    if (!b) return tl::unexpected(b.error());
    return *b != 0;
  }
  SerializeResult<std::uint8_t> read_u8() { return read_primitive<std::uint8_t>(); }
  SerializeResult<std::uint16_t> read_u16() { return read_primitive<std::uint16_t>(); }
  SerializeResult<std::uint32_t> read_u32() { return read_primitive<std::uint32_t>(); }
  SerializeResult<std::uint64_t> read_u64() { return read_primitive<std::uint64_t>(); }
  // Width 1, 2 or 4; any other width reads 8 bytes. Zero-extended.
  SerializeResult<std::uint64_t> read_uint_of_width(std::size_t width);

  // A primitive of T as the reads above take it, into `out`; false for a shortage, with `pos`
  // as after a failed read.
  template <class T>
  [[gnu::always_inline]] bool read_to(T& out) {
    constexpr std::size_t width = sizeof(T);
    if constexpr (width > 1) pos_ = aligned_position(pos_, 0, width);
    if (remaining() < width) return false;
    if (!segmented_) {
      out = load_value<T>(slice_.data() + pos_, swap_);
    } else {
      std::uint8_t bytes[width];
      copy_at(pos_, bytes, width);
      out = load_value<T>(bytes, swap_);
    }
    pos_ += width;
    return true;
  }
  // Fills `out` with `out.size() / width` values of `width` bytes (1, 2, 4 or 8) each, in the
  // host's byte order: aligned once as one such value (not at all when there are none), then
  // one block copy, each value reversed when the data's order is not the host's. The same
  // values and failures as reading them one by one.
  SerializeResult<void> read_array(std::span<std::uint8_t> out, std::size_t width);

  // Copies up to `length` bytes from input offset `offset` into `dest` and answers how many
  // there were; callers check availability first. Does not move `pos`.
  std::size_t copy_at(std::size_t offset, std::uint8_t* dest, std::size_t length) const;
  std::vector<std::uint8_t> copy_to_vec(std::size_t offset, std::size_t length) const;

  // `count` raw bytes; 0 answers an empty list without any check.
  SerializeResult<std::vector<std::uint8_t>> read_octets(std::size_t count);
  // The same into `out`, whose contents are replaced (unchanged on failure).
  SerializeResult<void> read_octets_into(std::size_t count, std::vector<std::uint8_t>& out);
  // Aligns to 4 (kept on failure); list end and extended form are told by the low 14 bits.
  SerializeResult<ParameterHeader> read_parameter_header();

  SerializeResult<std::string> read_string();
  SerializeResult<std::string> read_wstring();
  SerializeResult<std::vector<std::string>> read_string_sequence();
  // Data representation ids (0, 1 or 2); grows as it reads, nothing is reserved up front.
  SerializeResult<std::vector<std::int32_t>> read_i32_sequence();

  // N raw bytes without alignment; on a shortage `pos` is past the bytes that were there.
  template <std::size_t N>
  SerializeResult<std::array<std::uint8_t, N>> read_octet_array();

 private:
  template <class T>
  SerializeResult<T> read_primitive() {
    T value{};
    if (!read_to(value)) return insufficient_data();
    return value;
  }

  // Calls `block(const std::uint8_t*, std::size_t)` for each contiguous piece of up to
  // `length` bytes from input offset `offset`, in order; answers how many there were.
  template <class F>
  std::size_t for_each_block(std::size_t offset, std::size_t length, F&& block) const;

  std::span<const std::uint8_t> slice_;
  std::span<const std::span<const std::uint8_t>> segments_;
  std::size_t base_ = 0;
  std::size_t available_;
  std::size_t pos_ = 0;
  bool swap_;
  bool segmented_ = false;
  // The segment where the last copy ended and its absolute start, so that sequential reads do
  // not walk the list from the first segment each time.
  mutable std::size_t last_segment_ = 0;
  mutable std::size_t last_segment_start_ = 0;
};

template <std::size_t N>
SerializeResult<std::array<std::uint8_t, N>> Xcdr1Reader::read_octet_array() {
  std::array<std::uint8_t, N> bytes;
  std::size_t available = remaining();
  if (available < N) {
    pos_ += available;
    return insufficient_data();
  }
  copy_at(pos_, bytes.data(), N);
  pos_ += N;
  return bytes;
}

}  // namespace zorvane::serialize::cdr
