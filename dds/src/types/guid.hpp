#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "types/entity_id.hpp"
#include "types/guid_prefix.hpp"

namespace zorvane::types {

struct InstanceHandle;

// The 16-byte name of an RTPS entity: its participant's prefix, then its entity id.
struct Guid {
  GuidPrefix prefix{};
  EntityId entity_id{};

  static constexpr std::string_view type_name() { return "Guid"; }

  // The 16 value bytes of the handle, whether or not it is defined.
  static Guid from_instance_handle(const InstanceHandle& handle);
  // The GUID record of the C API: the same 16 bytes, prefix first.
  std::array<std::uint8_t, 16> to_c_guid() const;

  friend bool operator==(const Guid&, const Guid&) = default;
  friend std::strong_ordering operator<=>(const Guid&, const Guid&) = default;
};

// Diagnostic form: "Guid { prefix: [1, 240, ...], entity_id: EntityId { ... } }".
std::string debug_string(const Guid& guid);

}  // namespace zorvane::types

template <>
struct std::hash<zorvane::types::Guid> {
  std::size_t operator()(const zorvane::types::Guid& guid) const noexcept;
};
