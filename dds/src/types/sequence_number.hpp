#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>  // declares std::hash

#include "serialize/error.hpp"

namespace zorvane::types {

// The 64-bit number of a change: high x 2^32 + low. Ordered by `high` (signed), then `low`
// (unsigned), which is the order of the values. Arithmetic works on the 64-bit value, so the
// low word carries into and borrows from `high`; it wraps at the ends of the 64-bit range.
struct SequenceNumber {
  std::int32_t high = 0;
  std::uint32_t low = 0;

  static constexpr SequenceNumber from_value(std::int64_t value) {
    auto bits = static_cast<std::uint64_t>(value);
    return {static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 32)),
            static_cast<std::uint32_t>(bits)};
  }
  constexpr std::int64_t value() const {
    return static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32) | low);
  }

  // Reads `high` then `low` from the front of `stream` (each swapped for big-endian), which then
  // starts after them. Fewer than 8 bytes: the end-of-input error, and `stream` is unchanged.
  static serialize::SerializeResult<SequenceNumber> read_from(std::span<const std::uint8_t>& stream,
                                                              bool little_endian);
  // The same from the start of `bytes`.
  static serialize::SerializeResult<SequenceNumber> read_from_slice(
      std::span<const std::uint8_t> bytes, bool little_endian);

  friend constexpr SequenceNumber operator+(SequenceNumber sn, std::int64_t n) {
    return from_value(static_cast<std::int64_t>(static_cast<std::uint64_t>(sn.value()) +
                                                static_cast<std::uint64_t>(n)));
  }
  friend constexpr SequenceNumber operator-(SequenceNumber sn, std::int64_t n) {
    return from_value(static_cast<std::int64_t>(static_cast<std::uint64_t>(sn.value()) -
                                                static_cast<std::uint64_t>(n)));
  }
  // The distance a - b.
  friend constexpr std::int64_t operator-(SequenceNumber a, SequenceNumber b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a.value()) -
                                     static_cast<std::uint64_t>(b.value()));
  }
  constexpr SequenceNumber& operator+=(std::int64_t n) { return *this = *this + n; }
  constexpr SequenceNumber& operator-=(std::int64_t n) { return *this = *this - n; }
  constexpr SequenceNumber& operator++() { return *this += 1; }
  constexpr SequenceNumber operator++(int) {
    SequenceNumber before = *this;
    *this += 1;
    return before;
  }

  // On the 64-bit values: one comparison, in the members' order (`high` signed, `low`
  // unsigned).
  friend constexpr bool operator==(SequenceNumber a, SequenceNumber b) {
    return a.value() == b.value();
  }
  friend constexpr std::strong_ordering operator<=>(SequenceNumber a, SequenceNumber b) {
    return a.value() <=> b.value();
  }
};

inline constexpr SequenceNumber SEQUENCENUMBER_UNKNOWN{-1, 0};

// Diagnostic form: "SequenceNumber { high: 0, low: 1 }".
std::string debug_string(const SequenceNumber& sn);

}  // namespace zorvane::types

template <>
struct std::hash<zorvane::types::SequenceNumber> {
  std::size_t operator()(const zorvane::types::SequenceNumber& sn) const noexcept;
};
