#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "serialize/byte_cursor.hpp"
#include "serialize/byte_order.hpp"
#include "serialize/cdr/emheader.hpp"
#include "serialize/error.hpp"

namespace zorvane::serialize::cdr {

// The size S of an XCDR2 object and the position P just after its DHEADER.
struct DHeader {
  std::uint32_t size;
  std::size_t start;
};

// Member id and size of an EMHEADER read by `Xcdr2Reader::read_emheader`.
struct EmHeaderMember {
  std::uint32_t member_id;
  std::uint32_t member_size;
};

// Read cursor of XCDR2 (and, with `xcdr2` off, of plain CDR that needs an alignment origin) over
// one contiguous byte slice, a layer of CDR reads over a `ByteCursor`. It borrows the bytes (they
// must outlive it and stay unchanged) and never reads outside them. Every operation answers the
// value or a `SerializeError` and moves `pos` past what it consumed; after a failed primitive `pos`
// stays at the aligned position, after a failed composite read where its last successful step left
// it. Not shared between threads.
class Xcdr2Reader {
 public:
  // `origin` is added to `pos` before rounding to an alignment; `swap` reverses multi-byte
  // values; `xcdr2` caps the alignment of 8-byte values at 4.
  Xcdr2Reader(std::span<const std::uint8_t> data, std::size_t origin, bool swap, bool xcdr2)
      : cursor_(ByteCursor::swapping(data, swap, origin)), xcdr2_(xcdr2) {}

  // Reader of an XCDR2 payload body, the bytes after its 4-byte encapsulation header.
  static Xcdr2Reader for_payload_body(std::span<const std::uint8_t> body, bool little_endian) {
    return Xcdr2Reader(body, 4, needs_swap(little_endian), true);
  }

  std::span<const std::uint8_t> data() const { return cursor_.data(); }
  std::size_t pos() const { return cursor_.pos(); }
  void set_pos(std::size_t pos) { cursor_.set_pos(pos); }
  std::size_t origin() const { return cursor_.origin(); }
  bool swap() const { return cursor_.swap(); }
  bool xcdr2() const { return xcdr2_; }
  // Bytes from `pos` to the end (0 when `pos` has been aligned past the end).
  std::size_t remaining() const { return cursor_.remaining(); }
  // `count` elements of at least `min_element_size` bytes each fit in what remains.
  bool fits(std::uint64_t count, std::uint64_t min_element_size) const {
    return cursor_.fits(count, min_element_size);
  }
  // The next `n` raw bytes, unaligned.
  SerializeResult<std::span<const std::uint8_t>> take(std::size_t n) { return cursor_.take(n); }

  SerializeResult<bool> read_bool() {
    auto b = read_primitive<std::uint8_t>();
    if (!b) return tl::unexpected(b.error());
    return *b != 0;
  }
  SerializeResult<std::int8_t> read_i8() { return read_primitive<std::int8_t>(); }
  SerializeResult<std::uint8_t> read_u8() { return read_primitive<std::uint8_t>(); }
  SerializeResult<std::int16_t> read_i16() { return read_primitive<std::int16_t>(); }
  SerializeResult<std::uint16_t> read_u16() { return read_primitive<std::uint16_t>(); }
  SerializeResult<std::int32_t> read_i32() { return read_primitive<std::int32_t>(); }
  SerializeResult<std::uint32_t> read_u32() { return read_primitive<std::uint32_t>(); }
  SerializeResult<float> read_f32() { return read_primitive<float>(); }
  SerializeResult<std::int64_t> read_i64() { return read_primitive<std::int64_t>(); }
  SerializeResult<std::uint64_t> read_u64() { return read_primitive<std::uint64_t>(); }
  SerializeResult<double> read_f64() { return read_primitive<double>(); }

  // Width 1, 2 or 4; any other width reads 8 bytes. Zero-extended.
  SerializeResult<std::uint64_t> read_uint_of_width(std::size_t width);

  // A primitive of T as the reads above take it, into `out`; false for a shortage, with `pos`
  // as after a failed read.
  template <class T>
  [[gnu::always_inline]] bool read_to(T& out) {
    constexpr std::size_t width = sizeof(T);
    if constexpr (width > 1) cursor_.align(width == 8 && xcdr2_ ? 4 : width);
    return cursor_.read_to(out);
  }

  // Fills `out` with `out.size() / width` values of `width` bytes (1, 2, 4 or 8) each, in the
  // host's byte order: aligned once as one such value (not at all when there are none), then
  // one block copy, each value reversed when the data's order is not the host's. The same
  // values and failures as reading them one by one.
  SerializeResult<void> read_array(std::span<std::uint8_t> out, std::size_t width);

  // Length-prefixed UTF-8 string; one trailing NUL is dropped.
  SerializeResult<std::string> read_string();
  // The same as a view of the text in the bytes (valid as long as they are).
  SerializeResult<std::string_view> read_string_view();
  // The same into `out`, answering only whether it was read: for readers that give up at the
  // first failure and keep the cursor in registers (no result to make and drop). Forced inline.
  [[gnu::always_inline]] bool read_string_view_to(std::string_view& out) {
    std::uint32_t length = 0;
    if (!read_to(length)) return false;
    if (length == 0) {
      out = {};
      return true;
    }
    const std::uint8_t* bytes = take_bytes(length);
    return bytes != nullptr && text_of(bytes, length, out);
  }
  // The next `n` (at least 1) raw bytes, unaligned, moving past them; null for a shortage, with
  // `pos` unchanged. Forced inline, as `read_to`.
  [[gnu::always_inline]] const std::uint8_t* take_bytes(std::size_t n) {
    if (remaining() < n) return nullptr;
    const std::uint8_t* bytes = cursor_.data().data() + pos();
    set_pos(pos() + n);
    return bytes;
  }
  // Count-prefixed UTF-16 string, answered as UTF-8.
  SerializeResult<std::string> read_wstring();
  SerializeResult<std::vector<std::uint8_t>> read_octet_sequence();
  SerializeResult<std::vector<std::string>> read_string_sequence();
  // Data representation ids (0, 1 or 2).
  SerializeResult<std::vector<std::int32_t>> read_i32_sequence();

  // A presence byte (no alignment), then, when it is non-zero, the value read by
  // `read(Xcdr2Reader&)`, which answers a `SerializeResult<T>`.
  template <class Read>
  auto read_optional(Read&& read) -> SerializeResult<
      std::optional<typename std::invoke_result_t<Read&, Xcdr2Reader&>::value_type>>;

  // N raw bytes without alignment; on a shortage `pos` is past the bytes that were there.
  template <std::size_t N>
  SerializeResult<std::array<std::uint8_t, N>> read_octet_array();

  SerializeResult<DHeader> read_dheader();
  // The end rule of an object read behind a DHEADER: skips trailing bytes the members did not
  // use (when the data holds them), refuses members that overran the DHEADER.
  SerializeResult<void> finish_dheader(std::uint32_t size, std::size_t start);
  SerializeResult<void> finish_dheader(const DHeader& header) {
    return finish_dheader(header.size, header.start);
  }
  // The check before each declared member of an object behind a DHEADER: fails with the
  // missing-field text naming `name` once the object's bytes are used up.
  SerializeResult<void> check_member_present(std::uint32_t size, std::size_t start,
                                             std::string_view name) const {
    if (pos() < start + std::uint64_t{size}) return {};
    return missing_member(size, name);
  }
  SerializeResult<void> check_member_present(const DHeader& header, std::string_view name) const {
    return check_member_present(header.size, header.start, name);
  }

  // Aligns to 4 (kept on failure), decodes the EMHEADER there and moves past its 4 or 8 bytes.
  SerializeResult<EmHeaderMember> read_emheader();

 private:
  template <class T>
  SerializeResult<T> read_primitive() {
    T value{};
    if (!read_to(value)) return insufficient_data();
    return value;
  }

  static tl::unexpected<SerializeError> missing_member(std::uint32_t size, std::string_view name);
  // The text of a string's `length` bytes into `out`, by the rules of `read_string_view`.
  static bool text_of(const std::uint8_t* bytes, std::size_t length, std::string_view& out);

  ByteCursor cursor_;
  bool xcdr2_;
};

template <class Read>
auto Xcdr2Reader::read_optional(Read&& read) -> SerializeResult<
    std::optional<typename std::invoke_result_t<Read&, Xcdr2Reader&>::value_type>> {
  using T = typename std::invoke_result_t<Read&, Xcdr2Reader&>::value_type;
  auto present = read_u8();
  if (!present) return tl::unexpected(present.error());
  if (*present == 0) return std::optional<T>();
  auto value = read(*this);
  if (!value) return tl::unexpected(value.error());
  return std::optional<T>(std::move(*value));
}

template <std::size_t N>
SerializeResult<std::array<std::uint8_t, N>> Xcdr2Reader::read_octet_array() {
  std::array<std::uint8_t, N> bytes;
  auto taken = cursor_.take(N);
  if (!taken) {
    set_pos(pos() + remaining());
    return tl::unexpected(taken.error());
  }
  std::memcpy(bytes.data(), taken->data(), N);
  return bytes;
}

}  // namespace zorvane::serialize::cdr
