/*
 * Builds, prints and hashes the 4-byte ids that name entities within a participant. An id made
 * through `create` first passes the check against reserved ids, which looks at the kind, then at
 * the key. The printing and hashing work on any id, including a builtin constant that was never
 * checked.
 */
#include "types/entity_id.hpp"

#include <fmt/format.h>

#include "common/siphash.hpp"
#include "fatal.hpp"
#include "serialize/byte_order.hpp"

namespace zorvane::types {

namespace {

// The builtin ids that application endpoints may not take.
bool is_reserved(const EntityKey& key, std::uint8_t kind) {
  // Kinds below 0xC0 return before the key is looked at, so with them even the key {0, 0, 0} is
  // accepted.
  if (kind < 0xC0) return false;
  if (key[0] == 0xFF) return true;
  if (key[0] != 0x00) return false;
  const bool announcer_or_detector = kind == 0xC3 || kind == 0xC4;
  const bool writer_kind = kind == 0xC2 || kind == 0xC7;
  // Key and kind decide together: 0x0008 is refused with kind 0xC2 but passes with 0xC7.
  switch (serialize::load_value<std::uint16_t>(key.data() + 1, serialize::needs_swap(false))) {
    case 0x0201:
    case 0x0300:
    case 0x0301:
      return announcer_or_detector;
    case 0x0001:
    case 0x0005:
    case 0x0006:
    case 0x0007:
      return writer_kind;
    case 0x0008:
      return kind == 0xC2;
    default:
      return false;
  }
}

}  // namespace

EntityId EntityId::create(const EntityKey& key, EntityKind kind) {
  if (is_reserved(key, kind.value)) zorvane::fatal("Attempt to create a reserved EntityId");
  return EntityId{key, kind};
}

std::string to_string(const EntityId& id) {
  return fmt::format("{:02x}{:02x}{:02x}{:02x}", id.entity_key[0], id.entity_key[1],
                     id.entity_key[2], id.entity_kind.value);
}

std::string debug_string(EntityKind kind) { return fmt::format("EntityKind({})", kind.value); }

std::string debug_string(const EntityId& id) {
  return fmt::format("EntityId {{ entity_key: [{}], entity_kind: {} }}",
                     fmt::join(id.entity_key, ", "), debug_string(id.entity_kind));
}

}  // namespace zorvane::types

std::size_t std::hash<zorvane::types::EntityId>::operator()(
    const zorvane::types::EntityId& id) const noexcept {
  // The same four bytes that operator== compares, so equal ids hash alike.
  const std::uint8_t bytes[4] = {id.entity_key[0], id.entity_key[1], id.entity_key[2],
                                 id.entity_kind.value};
  return zorvane::common::table_hash(bytes);
}
