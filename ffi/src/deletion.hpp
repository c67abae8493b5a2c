#pragma once

// The delete call of an entity handle, one mechanism for every entity kind.

#include <cstdint>

#include "cells.hpp"
#include "entry.hpp"

namespace zorvane::ffi {

// NULL answers 100 without a message. The entity is deleted with `remove` and, once that
// succeeded, the cell's counted handle is released and the cell freed; on failure the handle
// stays valid. An entity already deleted (through another handle of it, or with its parent's
// delete_contained_entities) has nothing left to delete: its handle is released with 0, so
// that every handle can be given back.
template <class CellType, class Handle, class Remove>
std::int32_t delete_handle(Handle* handle, Remove&& remove) {
  return entry([&]() -> std::int32_t {
    if (handle == nullptr) return ZorvaneNullPointer;
    auto* cell = open<CellType>(handle);
    if (cell == nullptr) return ZorvaneBadParameter;
    const auto& entity = entity_of(cell->value);
    if (!entity->is_deleted()) {
      if (auto removed = remove(entity); !removed) return error_to_return_code(removed.error());
    }
    entity->release_handle();
    free_cell(cell);
    return ZorvaneOk;
  });
}

}  // namespace zorvane::ffi
