#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>  // declares std::hash

namespace zorvane::types {

struct Guid;

// How DCPS names an entity (its GUID's 16 bytes) or a data instance (its key hash).
struct InstanceHandle {
  std::array<std::uint8_t, 16> value{};
  bool is_defined = false;

  // Defined, holding the GUID's bytes, prefix first.
  static InstanceHandle from_guid(const Guid& guid);
  // Not defined and all bytes zero.
  bool is_nil() const;

  // As the defaulted comparison, in two word compares: handles are compared on every lookup of
  // the data road, where the defaulted one is an out-of-line call.
  friend bool operator==(const InstanceHandle& a, const InstanceHandle& b) {
    std::uint64_t words_a[2];
    std::uint64_t words_b[2];
    std::memcpy(words_a, a.value.data(), sizeof words_a);
    std::memcpy(words_b, b.value.data(), sizeof words_b);
    return ((words_a[0] ^ words_b[0]) | (words_a[1] ^ words_b[1])) == 0 &&
           a.is_defined == b.is_defined;
  }
  friend std::strong_ordering operator<=>(const InstanceHandle&, const InstanceHandle&) = default;
};

inline constexpr InstanceHandle HANDLE_NIL{};

// Diagnostic form: "InstanceHandle { value: [...], is_defined: true }".
std::string debug_string(const InstanceHandle& handle);

}  // namespace zorvane::types

template <>
struct std::hash<zorvane::types::InstanceHandle> {
  std::size_t operator()(const zorvane::types::InstanceHandle& handle) const noexcept;
};
