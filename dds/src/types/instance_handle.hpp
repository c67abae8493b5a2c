#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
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

  friend bool operator==(const InstanceHandle&, const InstanceHandle&) = default;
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
