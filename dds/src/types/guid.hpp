#pragma once

#include <array>
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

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
  // The GUID record of the C API: the same 16 bytes, prefix first, which is this record's own
  // layout (no padding, asserted below). Inline: every handle of a writer or reader and every
  // hash of a GUID goes through it.
  std::array<std::uint8_t, 16> to_c_guid() const;

  // Compared as two words: the defaulted comparison calls memcmp for the prefix, on every
  // lookup of a matched endpoint. Read by memcpy rather than a cast of the whole record, which
  // g++ left as a call of its own.
  friend constexpr bool operator==(const Guid& a, const Guid& b) {
    using Words = std::array<std::uint64_t, 2>;
    Words x{};
    Words y{};
    if (std::is_constant_evaluated()) {
      x = std::bit_cast<Words>(a);
      y = std::bit_cast<Words>(b);
    } else {
      std::memcpy(x.data(), &a, sizeof x);
      std::memcpy(y.data(), &b, sizeof y);
    }
    return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
  }
  friend std::strong_ordering operator<=>(const Guid&, const Guid&) = default;
};
static_assert(sizeof(Guid) == 16 && std::has_unique_object_representations_v<Guid>);

inline std::array<std::uint8_t, 16> Guid::to_c_guid() const {
  return std::bit_cast<std::array<std::uint8_t, 16>>(*this);
}

// Diagnostic form: "Guid { prefix: [1, 240, ...], entity_id: EntityId { ... } }".
std::string debug_string(const Guid& guid);

}  // namespace zorvane::types

template <>
struct std::hash<zorvane::types::Guid> {
  std::size_t operator()(const zorvane::types::Guid& guid) const noexcept;
};
