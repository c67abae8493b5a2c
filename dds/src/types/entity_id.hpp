#pragma once

#include <array>
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace zorvane::types {

// The kind byte of an entity id; 0xC0 and above are the builtin kinds.
struct EntityKind {
  std::uint8_t value = 0;

  friend bool operator==(const EntityKind&, const EntityKind&) = default;
  friend std::strong_ordering operator<=>(const EntityKind&, const EntityKind&) = default;
};

using EntityKey = std::array<std::uint8_t, 3>;

// The 4-byte id of an entity within its participant: the key, then the kind, in memory and on
// the wire. Written as one number the key bytes are the high-order ones (0x000003c2). A plain
// aggregate, so builtin ids can be constants; ids for application endpoints come from
// `create`, which refuses the reserved ones.
struct EntityId {
  EntityKey entity_key{};
  EntityKind entity_kind{};

  static constexpr std::string_view type_name() { return "EntityId"; }

  // The id (key, kind). A reserved (builtin) id is a programming error and ends the process.
  static EntityId create(const EntityKey& key, EntityKind kind);

  // One 4-byte compare rather than four byte compares.
  friend constexpr bool operator==(const EntityId& a, const EntityId& b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
  }
  friend std::strong_ordering operator<=>(const EntityId&, const EntityId&) = default;
};
static_assert(sizeof(EntityId) == 4 && std::has_unique_object_representations_v<EntityId>);

// Display form for log texts: eight lower-case hex digits, key bytes first ("000003c2").
std::string to_string(const EntityId& id);

// Diagnostic forms: "EntityKind(194)", "EntityId { entity_key: [0, 0, 3], entity_kind:
// EntityKind(194) }".
std::string debug_string(EntityKind kind);
std::string debug_string(const EntityId& id);

}  // namespace zorvane::types

template <>
struct std::hash<zorvane::types::EntityId> {
  std::size_t operator()(const zorvane::types::EntityId& id) const noexcept;
};
