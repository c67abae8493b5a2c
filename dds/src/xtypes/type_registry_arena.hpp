#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "xtypes/equivalence_hash_map.hpp"
#include "xtypes/type_identifier.hpp"

namespace zorvane::xtypes {

// Memory for the nodes of one registry's tables. Entries only accumulate, so a node is carved
// from a block the tables share and goes back only with the registry: a registration costs a
// block now and then instead of an allocation per table.
class TypeRegistryArena {
 public:
  void* allocate(std::size_t size, std::size_t align) {
    std::size_t at = (used_ + align - 1) & ~(align - 1);
    if (blocks_.empty() || at + size > block_size_) {
      // Small registries (a participant's few own types) stay small; large ones take few blocks.
      block_size_ = std::max(blocks_.empty() ? kFirstBlock : std::min(2 * block_size_, kMaxBlock),
                             size + align);
      blocks_.push_back(std::make_unique<std::byte[]>(block_size_));
      at = 0;
    }
    used_ = at + size;
    return blocks_.back().get() + at;
  }

 private:
  static constexpr std::size_t kFirstBlock = 1024;
  static constexpr std::size_t kMaxBlock = 64 * 1024;

  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::size_t block_size_ = 0;
  std::size_t used_ = 0;
};

// Single nodes from the arena, arrays (bucket tables, which a growth replaces) from the heap.
// A copy of a table allocates from the heap: only the registry's own tables share its arena.
template <class T>
class TypeRegistryAllocator {
 public:
  using value_type = T;
  using propagate_on_container_copy_assignment = std::false_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;

  TypeRegistryAllocator() = default;
  explicit TypeRegistryAllocator(std::shared_ptr<TypeRegistryArena> arena)
      : arena_(std::move(arena)) {}
  template <class U>
  TypeRegistryAllocator(const TypeRegistryAllocator<U>& other) : arena_(other.arena_) {}

  T* allocate(std::size_t n) {
    if (n == 1 && arena_) return static_cast<T*>(arena_->allocate(sizeof(T), alignof(T)));
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, std::size_t n) {
    if (n == 1 && arena_) return;
    std::allocator<T>().deallocate(p, n);
  }
  TypeRegistryAllocator select_on_container_copy_construction() const { return {}; }

  template <class U>
  bool operator==(const TypeRegistryAllocator<U>& other) const {
    return arena_ == other.arena_;
  }

 private:
  template <class U>
  friend class TypeRegistryAllocator;
  std::shared_ptr<TypeRegistryArena> arena_;
};

template <class K, class V, class Hash, class Equal = std::equal_to<>>
using TypeRegistryTable =
    std::unordered_map<K, V, Hash, Equal, TypeRegistryAllocator<std::pair<const K, V>>>;

template <class V>
using TypeRegistryHashMap =
    TypeRegistryTable<EquivalenceHash, V, EquivalenceHashHasher, EquivalenceHashEqual>;

}  // namespace zorvane::xtypes
