#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "serialize/byte_order.hpp"
#include "serialize/error.hpp"

namespace zorvane::serialize {

// The bounds rules every reader of outside bytes shares, as plain arithmetic so that a reader
// over segments (which has a size but no single span) applies the same rules.

// True when `count` elements of at least `min_element_size` bytes each fit in `available`
// bytes. The product is checked, so no count read from input can wrap it.
constexpr bool count_fits(std::uint64_t count, std::uint64_t min_element_size,
                          std::uint64_t available) {
  std::uint64_t need = 0;
  return !__builtin_mul_overflow(count, min_element_size, &need) && need <= available;
}

// Bytes from `pos` to `size`; 0 when `pos` has been aligned past the end.
constexpr std::size_t bytes_after(std::size_t size, std::size_t pos) {
  return pos < size ? size - pos : 0;
}

// `pos` moved up to the next multiple of `alignment` (a power of two) counted from `origin`
// bytes before the first byte.
constexpr std::size_t aligned_position(std::size_t pos, std::size_t origin, std::size_t alignment) {
  return ((pos + origin + alignment - 1) & ~(alignment - 1)) - origin;
}

// Read cursor over one contiguous span: a position, a byte order for multi-byte values and an
// alignment origin. It borrows the bytes (they must outlive it and stay unchanged) and never
// reads outside them. A failed read answers `InsufficientData` and leaves the position where
// it was (after the alignment, for an aligned read). Not shared between threads.
class ByteCursor {
 public:
  // `little_endian` is the byte order of the values; `origin` is added to the position before
  // rounding it to an alignment.
  ByteCursor(std::span<const std::uint8_t> data, bool little_endian, std::size_t origin = 0)
      : data_(data), origin_(origin), swap_(needs_swap(little_endian)) {}

  // A cursor whose values are reversed when `swap`, for readers that hold the order that way.
  static ByteCursor swapping(std::span<const std::uint8_t> data, bool swap,
                             std::size_t origin = 0) {
    return ByteCursor(data, swap != kHostLittleEndian, origin);
  }

  std::span<const std::uint8_t> data() const { return data_; }
  std::size_t pos() const { return pos_; }
  void set_pos(std::size_t pos) { pos_ = pos; }
  std::size_t origin() const { return origin_; }
  bool swap() const { return swap_; }
  bool little_endian() const { return swap_ != kHostLittleEndian; }
  std::size_t remaining() const { return bytes_after(data_.size(), pos_); }
  // The one guard of a count read from input: `count` elements of at least `min_element_size`
  // bytes each fit in what remains.
  bool fits(std::uint64_t count, std::uint64_t min_element_size) const {
    return count_fits(count, min_element_size, remaining());
  }

  // Rounds the position up to `alignment` (a power of two) from the origin; it may pass the end.
  [[gnu::always_inline]] void align(std::size_t alignment) {
    pos_ = aligned_position(pos_, origin_, alignment);
  }

  // The next `n` bytes, moving past them.
  SerializeResult<std::span<const std::uint8_t>> take(std::size_t n) {
    if (remaining() < n) return insufficient_data();
    // Nothing taken past the end (after an alignment) is an empty span at the end.
    auto bytes = data_.subspan(std::min(pos_, data_.size()), n);
    pos_ += n;
    return bytes;
  }

  // A value of T from the next `sizeof(T)` bytes in the cursor's byte order, unaligned.
  template <class T>
  SerializeResult<T> read() {
    T value{};
    if (!read_to(value)) return insufficient_data();
    return value;
  }

  // The same into `out`, answering false for a shortage: no result to make and drop per value,
  // for readers of many values that give up at the first shortage. Forced inline, as GCC calls
  // it in large units otherwise.
  template <class T>
  [[gnu::always_inline]] bool read_to(T& out) {
    if (remaining() < sizeof(T)) return false;
    out = load_value<T>(data_.data() + pos_, swap_);
    pos_ += sizeof(T);
    return true;
  }

  // Aligns to `alignment` (kept on failure), then reads a value of T.
  template <class T>
  SerializeResult<T> read_aligned(std::size_t alignment) {
    align(alignment);
    return read<T>();
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  std::size_t origin_;
  bool swap_;
};

// A cursor that keeps its first failure: once a read fails, it and every later read answer
// zero values (or no bytes) and `error()` stays that first failure, so a reader reads a group
// of fields and checks once. A reader may record its own failure with `fail`.
class StickyCursor {
 public:
  explicit StickyCursor(ByteCursor cursor) : cursor_(cursor) {}

  bool ok() const { return !error_; }
  bool failed() const { return error_.has_value(); }
  // The first failure; only meaningful once `failed()`.
  const SerializeError& error() const { return *error_; }
  void fail(SerializeError error) {
    if (!error_) error_ = std::move(error);
  }

  // The next `n` bytes, or nothing once failed (a shortage is recorded as `InsufficientData`).
  std::optional<std::span<const std::uint8_t>> take(std::size_t n) {
    if (error_) return std::nullopt;
    return settle(cursor_.take(n));
  }

  // A value of T (unaligned), or T{} once failed.
  template <class T>
  T read() {
    if (error_) return T{};
    return settle(cursor_.read<T>()).value_or(T{});
  }

  // Aligns to `alignment`, then reads a value of T, or T{} once failed.
  template <class T>
  T read_aligned(std::size_t alignment) {
    if (error_) return T{};
    return settle(cursor_.read_aligned<T>(alignment)).value_or(T{});
  }

  ByteCursor& cursor() { return cursor_; }
  const ByteCursor& cursor() const { return cursor_; }
  std::size_t pos() const { return cursor_.pos(); }
  std::size_t remaining() const { return cursor_.remaining(); }
  bool fits(std::uint64_t count, std::uint64_t min_element_size) const {
    return cursor_.fits(count, min_element_size);
  }

 private:
  template <class T>
  std::optional<T> settle(SerializeResult<T>&& result) {
    if (result) return std::move(*result);
    fail(std::move(result.error()));
    return std::nullopt;
  }

  ByteCursor cursor_;
  std::optional<SerializeError> error_;
};

}  // namespace zorvane::serialize
